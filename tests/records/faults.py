#!/usr/bin/env python3
"""Faults injected into every system call of one real save of the record.

One save of 60/Bruno over the record 50/Anna is traced first; the system
calls it makes between its "ready" and its verdict, each occurrence counted,
are the table. Then, for each occurrence N of each call, a fresh save is run
with that call failing (EIO; for write also a write of nothing), and again
with the process killed at it (SIGKILL). After each, a fresh reader (record_tool
show, which finishes or undoes a pending commit as start-up does) must see the
whole old pair or the whole new one (first with the lock held elsewhere, so
that it can finish nothing, then free to), the files must then hold what it showed,
and the save's own report must tell the truth: "saved" only with the new pair,
an error only with the old.

The window's own saves get the same at every rename, ended by Exit and by the
time-up goodbye: game_tool plays 3 right answers as Bruno over 2/Anna.

Usage: faults.py RECORD_TOOL GAME_TOOL
"""

import collections
import concurrent.futures
import fcntl
import os
import re
import shutil
import subprocess
import sys
import tempfile
import urllib.parse

TOOL, GAME_TOOL = sys.argv[1], sys.argv[2]
GAME_ENV = dict(os.environ, QT_QPA_PLATFORM="offscreen")


class Save:
    """One way of saving 'new' over 'old' that prints "ready" and then its verdict."""

    def __init__(self, label, old, new, command, env=None, calls=None):
        self.label, self.old, self.new, self.env, self.calls = label, old, new, env, calls
        self.command = command


SAVES = [
    Save("record_tool save", ("50\r\n", "Anna\r\n"), ("60\r\n", "Bruno\r\n"),
         lambda d: [TOOL, "save", d + "/", "60", "Bruno"]),
    Save("window, Exit", ("2\r\n", "Anna\r\n"), ("3\r\n", "Bruno\r\n"),
         lambda d: [GAME_TOOL, d + "/", "exit"], GAME_ENV, {"renameat"}),
    Save("window, time up", ("2\r\n", "Anna\r\n"), ("3\r\n", "Bruno\r\n"),
         lambda d: [GAME_TOOL, d + "/", "timeup"], GAME_ENV, {"renameat"}),
]
SCORE, NAME, COMMIT, LOCK = "tavrec6.txt", "ntavrec6.txt", ".tavrec6.commit", ".tavrec6.lock"
# The allocator's, the thread library's and the exit's calls are not the save's own.
NOT_THE_SAVES = {"mmap", "munmap", "mprotect", "mremap", "brk", "madvise", "futex", "rt_sigaction",
                 "rt_sigprocmask", "exit_group", "getpid", "gettid", "sched_yield"}
LIMIT_SECONDS = 20


def fresh_record(base, save):
    directory = tempfile.mkdtemp(dir=base)
    for name, text in zip((SCORE, NAME), save.old):
        with open(os.path.join(directory, name), "w", newline="") as f:
            f.write(text)
    return directory


def on_disk(directory):
    texts = []
    for name in (SCORE, NAME):
        try:
            with open(os.path.join(directory, name), newline="") as f:
                texts.append(f.read())
        except OSError as error:
            texts.append(f"<{error.strerror}>")
    return tuple(texts)


def syscall_table(base, save):
    """(name, N) for every call the save makes, N counted from the start of its thread."""
    directory = fresh_record(base, save)
    trace = os.path.join(base, "trace")
    subprocess.run(["strace", "-f", "-qq", "-o", trace] + save.command(directory), env=save.env,
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=LIMIT_SECONDS)
    calls = []
    main_pid = None
    for line in open(trace, errors="replace"):
        match = re.match(r"(\d+)\s+(\w+)\(", line)
        if not match:
            continue
        main_pid = main_pid or match.group(1)
        if match.group(1) == main_pid:
            calls.append((match.group(2), line))
    start = next(i for i, (name, line) in enumerate(calls) if name == "write" and '"ready\\n"' in line)
    end = next(i for i, (name, line) in enumerate(calls) if name == "write" and '"saved\\n"' in line)
    before = collections.Counter(name for name, _ in calls[:start + 1])
    during = collections.Counter(name for name, _ in calls[start + 1:end])
    if on_disk(directory) != save.new:
        sys.exit(f"faults: the traced {save.label} did not store the record: {on_disk(directory)}")
    wanted = [name for name in sorted(during) if name not in NOT_THE_SAVES and (not save.calls or name in save.calls)]
    return [(name, before[name] + k) for name in wanted for k in range(1, during[name] + 1)], during


def read_record(directory):
    """The pair a fresh start-up shows, or a failure."""
    try:
        reader = subprocess.run([TOOL, "show", directory + "/"], capture_output=True, timeout=LIMIT_SECONDS)
    except subprocess.TimeoutExpired:
        return None, "the reader hung"
    lines = reader.stdout.decode().split("\n")
    if reader.returncode != 0 or lines[0] != "record":
        return None, f"the reader failed: {reader.stdout!r} {reader.stderr!r}"
    return (urllib.parse.unquote(lines[1]), urllib.parse.unquote(lines[2])), None


def attack(base, save, name, when, fault):
    directory = fresh_record(base, save)
    injection = {"error": f"error=EIO", "nothing written": "retval=0", "kill": "signal=SIGKILL"}[fault]
    try:
        run = subprocess.run(["strace", "-f", "-qq", "-o", "/dev/null", "-e", f"trace={name}",
                              "-e", f"inject={name}:{injection}:when={when}"] + save.command(directory),
                             env=save.env, capture_output=True, timeout=LIMIT_SECONDS)
    except subprocess.TimeoutExpired:
        return False, "the save hung"
    said = run.stdout.decode(errors="replace").split("\n")
    reported = "saved" if "saved" in said else "error" if "error" in said else "nothing"
    problems = []
    # A reader that cannot take the lock (another copy holds it) finishes
    # nothing, but must still show a whole pair.
    lock_path = os.path.join(directory, LOCK)
    if os.path.exists(lock_path):
        with open(lock_path, "r+") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            shown, failure = read_record(directory)
        if failure or shown not in (save.old, save.new):
            problems.append(f"with the lock held elsewhere: {failure or repr(shown)}")
    shown, failure = read_record(directory)
    if failure:
        return False, failure
    left = on_disk(directory)
    if shown not in (save.old, save.new):
        problems.append(f"shown {shown!r}")
    if left != shown:
        problems.append(f"files hold {left!r} after the reader showed {shown!r}")
    if os.path.exists(os.path.join(directory, COMMIT)):
        problems.append("a commit is still pending after the reader")
    if reported == "saved" and shown != save.new:
        problems.append("reported saved without the new record")
    if reported == "error" and shown != save.old:
        problems.append("reported an error with the old record replaced")
    if fault != "kill" and reported == "nothing":
        problems.append(f"no verdict, exit {run.returncode}")
    shutil.rmtree(directory, ignore_errors=True)
    return not problems, "; ".join(problems) or reported


def main():
    base = tempfile.mkdtemp(prefix="quorvella-faults-")
    try:
        attacks = []
        counts = {}
        for save in SAVES:
            table, during = syscall_table(base, save)
            counts[save.label] = during
            for name, when in table:
                attacks.append((save, name, when, "error"))
                if name == "write":
                    attacks.append((save, name, when, "nothing written"))
                attacks.append((save, name, when, "kill"))
        workers = max(2, min(8, os.cpu_count() or 2))
        with concurrent.futures.ThreadPoolExecutor(workers) as pool:
            results = list(pool.map(lambda a: attack(base, *a), attacks))
    finally:
        shutil.rmtree(base, ignore_errors=True)

    print("save               system call   calls in one save   attacks   held")
    tried = collections.Counter()
    held_count = collections.Counter()
    failures = []
    for (save, name, when, fault), (held, detail) in zip(attacks, results):
        tried[(save.label, name)] += 1
        held_count[(save.label, name)] += held
        if not held:
            failures.append(f"{save.label}: {name} #{when} {fault}: {detail}")
    for label, name in tried:
        print(f"{label:<18} {name:<13} {counts[label][name]:>17} {tried[(label, name)]:>9} "
              f"{held_count[(label, name)]:>6}")
    verdicts = collections.Counter((fault, detail) for (_, _, _, fault), (held, detail) in zip(attacks, results)
                                   if held)
    print("verdicts:", ", ".join(f"{fault} -> {said}: {count}" for (fault, said), count in sorted(verdicts.items())))
    print(f"total: {len(attacks)} attacks, {len(attacks) - len(failures)} held")
    # An injection that never fires would prove nothing.
    if not verdicts[("error", "error")] or not verdicts[("kill", "nothing")]:
        failures.append("no injected fault took effect: is strace working here?")
    for failure in failures:
        print("BROKE:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
