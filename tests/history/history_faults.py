#!/usr/bin/env python3
"""Faults injected into every system call of one real write of the history.

One write of a game (history_tool add) over a history that already holds
another, and over a file of the previous version (the fixture, which the
write makes version 2), is traced first; the system calls it makes between its "ready" and
its verdict, each occurrence counted, are the table. Then, for each
occurrence N of each call, a fresh write runs with that call failing (EIO)
and, separately, with the process killed at it (SIGKILL). After each, a
fresh reader (history_tool show) must find the older game whole and the new
one at most once and whole; "kept" only with the new game there, "error"
only without it. A second write of the same game then leaves it exactly once.

Usage: history_faults.py HISTORY_TOOL VERSION_1_FIXTURE
"""

import collections
import json
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "harness"))
import syscall_faults  # noqa: E402

TOOL, FIXTURE = sys.argv[1], sys.argv[2]
# Ids of this machine: a file gives only the games whose id begins with its tag.
TAG = subprocess.run([TOOL, "tag"], capture_output=True, text=True, check=True, timeout=20).stdout.strip()
NEW = f"{TAG}-{'f' * 32}"
# The games already there before the write, by the file it starts from.
OLDER = {"version 2": [f"{TAG}-{'0' * 32}"], "version 1": [f"{TAG}-{n:032}" for n in (1, 2)]}
# Nor are pipe2 and write the write's own: only AddressSanitizer makes them
# here (it probes memory through a pipe of its own); SQLite writes with pwrite64.
NOT_THE_WRITES = syscall_faults.RUNTIME_CALLS | {"pipe2", "write"}
LIMIT_SECONDS = 20
WHOLE = {"player": "Niccolò", "right": 5, "wrong": 3, "total": 8, "ending": "exit", "newRecord": True,
         "wrongAnswers": [[7, "41"], [8, "46"], [3, ""]]}


def tool(*args, check=True):
    done = subprocess.run([TOOL, *args], capture_output=True, text=True, timeout=LIMIT_SECONDS)
    if check and done.returncode != 0:
        raise RuntimeError(f"history_tool {' '.join(args)}: {done.stderr}")
    return done


def fresh_history(base, start):
    directory = tempfile.mkdtemp(dir=base)
    if start == "version 1":
        # The fixture's games, another machine's, made this machine's.
        target = os.path.join(directory, f"storia-{TAG}.sqlite")
        shutil.copyfile(FIXTURE, target)
        db = sqlite3.connect(target)
        with db:
            db.execute("UPDATE game SET id = ? || substr(id, 17)", (TAG,))
        db.close()
    else:
        tool("add", directory, *OLDER[start])
    return directory


def games_in(directory):
    shown = json.loads(tool("show", directory).stdout)
    return shown["games"], shown["problems"]


def syscall_table(base, start):
    directory = fresh_history(base, start)
    calls = syscall_faults.traced_calls([TOOL, "add", directory, NEW], os.path.join(base, "trace"), LIMIT_SECONDS)
    start = next(i for i, (name, line) in enumerate(calls) if name == "write" and '"ready\\n"' in line)
    end = next(i for i, (name, line) in enumerate(calls) if name == "write" and '"kept\\n"' in line)
    during = collections.Counter(name for name, _ in calls[start + 1:end])
    return syscall_faults.occurrences(calls, start, end, lambda name, line: name in NOT_THE_WRITES), during


def attack(base, start, name, when, fault):
    directory = fresh_history(base, start)
    injection = syscall_faults.injected(name, when, {"error": "error=EIO", "kill": "signal=SIGKILL"}[fault])
    try:
        run = subprocess.run(syscall_faults.under_strace([TOOL, "add", directory, NEW], injection),
                             capture_output=True, text=True, timeout=LIMIT_SECONDS)
    except subprocess.TimeoutExpired:
        return False, "the write hung"
    said = run.stdout.split("\n")
    reported = "kept" if "kept" in said else "error" if "error" in said else "nothing"
    problems = []
    games, unreadable = games_in(directory)
    if unreadable:
        problems.append(f"the reader failed: {unreadable}")
    by_id = collections.Counter(g["id"] for g in games)
    for g in games:
        if {k: g[k] for k in WHOLE} != WHOLE:
            problems.append(f"a torn game: {g}")
    for older in OLDER[start]:
        if by_id[older] != 1:
            problems.append(f"the older game {older} {by_id[older]} times")
    if by_id[NEW] > 1:
        problems.append(f"the new game {by_id['new']} times")
    if reported == "kept" and by_id[NEW] != 1:
        problems.append("reported kept without the game")
    if reported == "error" and by_id[NEW] != 0:
        problems.append("reported an error with the game kept")
    if fault != "kill" and reported == "nothing":
        problems.append(f"no verdict, exit {run.returncode}")
    # The game's retry, or the next game, finds a file it can write.
    tool("add", directory, NEW, check=False)
    again = collections.Counter(g["id"] for g in games_in(directory)[0])
    if again[NEW] != 1 or any(again[older] != 1 for older in OLDER[start]):
        problems.append(f"after a second write: {dict(again)}")
    shutil.rmtree(directory, ignore_errors=True)
    return not problems, "; ".join(problems) or reported


def main():
    base = tempfile.mkdtemp(prefix="quorvella-history-faults-")
    try:
        attacks, during = [], {}
        for start in OLDER:
            table, during[start] = syscall_table(base, start)
            attacks += [(start, name, when, fault) for name, when in table for fault in ("error", "kill")]
        results = syscall_faults.run_all([(attack, (base, *a)) for a in attacks])
    finally:
        shutil.rmtree(base, ignore_errors=True)

    failures = [f"{start}: {name} #{when} {fault}: {detail}"
                for (start, name, when, fault), (held, detail) in zip(attacks, results) if not held]
    verdicts = collections.Counter((fault, detail) for (_, _, _, fault), (held, detail) in zip(attacks, results)
                                   if held)
    for start, calls in during.items():
        print(f"calls of one write over {start}:", ", ".join(f"{name} {n}" for name, n in sorted(calls.items())))
    print("verdicts:", ", ".join(f"{fault} -> {said}: {n}" for (fault, said), n in sorted(verdicts.items())))
    print(f"total: {len(attacks)} attacks, {len(attacks) - len(failures)} held")
    if not syscall_faults.took_effect(verdicts, ("error", "error"), ("kill", "nothing")):
        failures.append(syscall_faults.NO_INJECTION_MESSAGE)
    for failure in failures:
        print("BROKE:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
