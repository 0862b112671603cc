#!/usr/bin/env python3
"""Sequences of faults injected into real saves and recoveries of the record.

Three operations are attacked, each from a record directory of its own:
  save      record_tool save 60 Bruno over the record 50/Anna
  startup   record_tool show over 50/Anna with a committed journal of 60/Bruno
            pending (the start-up's recovery)
  resave    record_tool save 70 Carla over that same pending journal (a
            save's own recovery, then its own commit)
The system calls each makes (counted in a clean traced run) are the table.

Parts "save", "startup", "resave": for every call N of the operation and
every fault (EIO; EIO from then on, at every later call of the same kind, the
disk gone; ENOSPC; SIGKILL) the operation runs faulted; then a start-up
recovery runs with a fault of its own (drawn from a fixed seed over the
recovery's calls and the same faults; three draws, each its own sequence);
then a clean one. "startup" and "resave" are themselves the recoveries
faulted at every call.

Part "powercut": a power cut loses what no fsync made durable, unlike a kill.
From an strace of the real, clean run, every state the disk may hold after a
crash at each point is built (the ALICE model: writes and directory changes
after the last fsync that covers them may each be lost, in any combination,
applied in program order), materialised in a directory, recovered by a
faulted start-up (three draws, as above), then by a clean one.

Part "window": the window's own save (game_tool, Exit and time-up) with EIO
and SIGKILL at each rename and each fsync, then a clean recovery.

After every step a reader that cannot take the lock (another copy holds it)
must show a whole pair of the sequence, never going back from a committed
pair to an older one; after the clean recovery the files must hold what it
showed, with nothing pending; "saved" only with the operation's new pair
left, an error only with the pair committed before it.

Usage: faults.py save|startup|resave|powercut|window RECORD_TOOL GAME_TOOL
(disks.py runs the same sequences on real file systems.)
"""

import collections
import fcntl
import hashlib
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import urllib.parse
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "harness"))
import syscall_faults  # noqa: E402

TOOL, GAME_TOOL = "record_tool", "game_tool"  # set by configure()
GAME_ENV = dict(os.environ, QT_QPA_PLATFORM="offscreen")
SCORE, NAME, LOCK = "tavrec6.txt", "ntavrec6.txt", ".tavrec6.lock"
JOURNAL, PREVIOUS_COMMIT = ".tavrec6.journal", ".tavrec6.commit"
LIMIT_SECONDS = 30
SEED = 18
# How many faulted recoveries (drawn from SEED) follow each first fault, one a sequence.
RECOVERY_SAMPLES = 3
# Nor are Qt's start-up's and the sanitizer's calls the record's.
NOT_THE_RECORDS = syscall_faults.RUNTIME_CALLS | {
    "clock_nanosleep", "prlimit64", "rseq", "set_robust_list", "statx", "ioctl", "sysinfo", "readlink", "getcwd",
    "uname", "poll", "pipe2", "eventfd2", "prctl", "clone3", "newuname", "access", "faccessat2", "lseek",
    "getdents64", "geteuid", "getegid", "getuid", "getgid", "getgroups", "fcntl"}
FAULTS = {"EIO": "error=EIO", "EIO from then on": "error=EIO", "ENOSPC": "error=ENOSPC",
          "SIGKILL": "signal=SIGKILL"}

OLD, PENDING, OWN = ("50\r\n", "Anna\r\n"), ("60\r\n", "Bruno\r\n"), ("70\r\n", "Carla\r\n")
WINDOW_OLD, WINDOW_NEW = ("2\r\n", "Anna\r\n"), ("3\r\n", "Bruno\r\n")


def journal_of(pair):
    score, name = (text.encode("cp1252") for text in pair)
    body = b"quorvella journal 1\n" + b"%d\n" % len(score) + score + b"%d\n" % len(name) + name
    return body + hashlib.sha256(body).hexdigest().encode() + b"\n"


class Operation:
    """What runs, over which files, and which pairs may be seen."""

    def __init__(self, label, files, command, before, after, env=None, calls=None, verdict="ready"):
        self.label, self.files, self.command = label, files, command
        self.before, self.after = before, after  # committed before it; what it commits (None: nothing)
        self.env, self.calls, self.verdict = env, calls, verdict

    def order(self):
        """The pairs in the order they may follow one another."""
        return [OLD] + [p for p in (self.before, self.after) if p and p != OLD]


def record_files(old, pending=None):
    files = {SCORE: old[0].encode(), NAME: old[1].encode()}
    if pending:
        files[JOURNAL] = journal_of(pending)
    return files


OPERATIONS = {
    "save": Operation("save", record_files(OLD), lambda d: [TOOL, "save", d + "/", "60", "Bruno"], OLD, PENDING),
    "startup": Operation("startup", record_files(OLD, PENDING), lambda d: [TOOL, "show", d + "/"], PENDING, None,
                         verdict=None),
    "resave": Operation("resave", record_files(OLD, PENDING), lambda d: [TOOL, "save", d + "/", "70", "Carla"],
                        PENDING, OWN),
}
WINDOW_OPERATIONS = [
    Operation(f"window, {way}", record_files(WINDOW_OLD), lambda d, way=way: [GAME_TOOL, d + "/", way],
              WINDOW_OLD, WINDOW_NEW, GAME_ENV, {"renameat", "fsync"})
    for way in ("exit", "timeup")
]


def materialise(base, files):
    directory = tempfile.mkdtemp(dir=base)
    for name, data in files.items():
        with open(os.path.join(directory, name), "wb") as f:
            f.write(data)
    return directory


def on_disk(directory):
    texts = []
    for name in (SCORE, NAME):
        try:
            with open(os.path.join(directory, name), newline="", encoding="cp1252") as f:
                texts.append(f.read())
        except OSError as error:
            texts.append(f"<{error.strerror}>")
    return tuple(texts)


def traced(base, operation, extra=()):
    """The main thread's calls of one clean traced run, and its directory."""
    directory = materialise(base, operation.files)
    calls = syscall_faults.traced_calls(operation.command(directory), directory + ".trace", LIMIT_SECONDS,
                                        extra, operation.env)
    return calls, directory


def syscall_table(base, operation):
    """(name, N) for every call the operation makes once it starts on the record."""
    calls, directory = traced(base, operation)
    if operation.verdict:
        start = next(i for i, (name, line) in enumerate(calls) if name == "writev" and '"ready' in line)
    else:
        start = next(i for i, (name, line) in enumerate(calls) if os.path.basename(directory) in line) - 1
    expected = operation.after or operation.before
    if on_disk(directory) != expected:
        sys.exit(f"faults: the traced {operation.label} left {on_disk(directory)}, not {expected}")
    # A sanitised build checks memory by writing to a pipe of its own.
    pipes = set()

    def left_out(name, line):
        if name in ("pipe", "pipe2") and "[" in line:
            pipes.update(re.findall(r"\d+", line.split("[", 1)[1].split("]", 1)[0]))
        closed = re.match(r"\d+\s+close\((\d+)\)", line)
        if closed:
            pipes.discard(closed.group(1))
        written = re.match(r"\d+\s+write\((\d+),", line)
        # What the tool prints on its standard output and error is not the record's.
        return (name in NOT_THE_RECORDS or bool(re.match(r"\d+\s+\w+\([12][,)]", line))
                or bool(written and written.group(1) in pipes)
                or bool(operation.calls) and name not in operation.calls)

    return syscall_faults.occurrences(calls, start, left_out=left_out)


def injected(name, when, fault):
    return syscall_faults.injected(name, when, FAULTS[fault], fault == "EIO from then on")


def run(command, env=None, injection=None):
    try:
        result = subprocess.run(syscall_faults.under_strace(command, injection) if injection else command,
                                env=env, capture_output=True, timeout=LIMIT_SECONDS)
    except subprocess.TimeoutExpired:
        return None
    return result.stdout.decode(errors="replace").split("\n")


def shown_by(lines):
    if lines and lines[0] == "record" and len(lines) >= 3:
        return urllib.parse.unquote(lines[1]), urllib.parse.unquote(lines[2])
    return None


class Sequence:
    """The checks kept along one sequence of steps."""

    def __init__(self, operation, directory):
        self.operation, self.directory = operation, directory
        self.order = operation.order()
        self.highest = 0  # the latest pair a reader showed
        self.problems = []

    def saw(self, step, pair):
        if pair not in self.order:
            self.problems.append(f"{step}: shown {pair!r}")
            return
        rank = self.order.index(pair)
        if rank < self.highest:
            self.problems.append(f"{step}: shown {pair!r} after {self.order[self.highest]!r}")
        self.highest = max(self.highest, rank)

    def read_while_locked(self, step):
        lock_path = os.path.join(self.directory, LOCK)
        with open(lock_path, "a+") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            lines = run([TOOL, "show", self.directory + "/"])
            # Unlocked by hand: a process forked meanwhile by another thread shares the descriptor.
            fcntl.flock(lock, fcntl.LOCK_UN)
        pair = shown_by(lines)
        if pair is None:
            self.problems.append(f"{step}: a reader with the lock taken failed: {lines!r}")
        else:
            self.saw(step + ", lock taken elsewhere", pair)

    def recover(self, fault=None):
        step = f"recovery faulted at {fault}" if fault else "clean recovery"
        lines = run([TOOL, "show", self.directory + "/"], injection=injected(*fault) if fault else None)
        if lines is None:
            self.problems.append(f"{step}: hung")
            return None
        pair = shown_by(lines)
        if pair is not None:
            self.saw(step, pair)
        elif not fault:
            self.problems.append(f"{step}: failed: {lines!r}")
        self.read_while_locked(step)
        return pair

    def finish(self, said):
        final = self.recover()
        left = on_disk(self.directory)
        if final is not None and left != final:
            self.problems.append(f"files hold {left!r} after the recovery showed {final!r}")
        for pending in (JOURNAL, PREVIOUS_COMMIT):
            if os.path.exists(os.path.join(self.directory, pending)):
                self.problems.append(f"{pending} still pending after a clean recovery")
        if said == "saved" and final != self.operation.after:
            self.problems.append(f"said saved, left {final!r}")
        if said == "error" and final != self.operation.before:
            self.problems.append(f"said error, left {final!r}")
        if self.operation.after is None and final != self.operation.before:
            self.problems.append(f"a start-up left {final!r}, not the committed {self.operation.before!r}")
        return not self.problems


def recovery_fault(rng, recovery_table):
    name, when = rng.choice(recovery_table)
    return name, when, rng.choice(sorted(FAULTS))


def verdict_of(lines):
    if lines is None:
        return "hung"
    for word in ("saved", "error", "kept", "busy"):
        if word in lines:
            return word
    return "record" if shown_by(lines) else "nothing"


def attack(base, operation, name, when, fault, recovery_table, sample=0):
    directory = materialise(base, operation.files)
    sequence = Sequence(operation, directory)
    rng = random.Random(f"{SEED}-{operation.label}-{name}-{when}-{fault}-{sample}")
    said = verdict_of(run(operation.command(directory), operation.env, injected(name, when, fault)))
    if said == "hung":
        return False, "the operation hung", said
    if said == "nothing" and fault != "SIGKILL":
        sequence.problems.append("no verdict")
    sequence.read_while_locked(f"after {said}")
    sequence.recover(recovery_fault(rng, recovery_table))
    held = sequence.finish(said)
    shutil.rmtree(directory, ignore_errors=True)
    return held, "; ".join(sequence.problems), said


# ---- The crash-state model ---------------------------------------------------

STRING = r'"((?:[^"\\]|\\.)*)"'


def unescape(text):
    return re.sub(rb"\\x([0-9a-f]{2})", lambda m: bytes([int(m.group(1), 16)]), text.encode())


def text(escaped):
    return unescape(escaped).decode(errors="replace")


class Disk:
    """What a traced run did to the record directory, in order, with what each fsync made durable."""

    def __init__(self, files):
        self.contents = {}  # inode -> initial bytes
        self.names = {}  # name -> inode, as durable before the run
        for name, data in files.items():
            self.names[name] = self.new_inode(data)
        self.events = []  # ("dir", op) | ("data", inode, op) | ("sync", inode) | ("dirsync",) | ("told",)

    def new_inode(self, data=b""):
        inode = len(self.contents)
        self.contents[inode] = data
        return inode

    @classmethod
    def from_trace(cls, files, calls, directory):
        disk = cls(files)
        live = dict(disk.names)
        fds, offsets = {}, {}
        for name, line in calls:
            result = re.search(r"\) = (-?\d+)", line)
            first = re.match(r"\d+\s+\w+\((\d+)", line)
            if not result or int(result.group(1)) < 0:
                continue
            fd = int(first.group(1)) if first else None
            paths = [text(p) for p in re.findall(r"<([^>]*)>", line)]
            strings = [text(s) for s in re.findall(STRING, line)]
            if name == "openat":
                target = re.search(r"= \d+<([^>]*)>", line)
                if not target or os.path.dirname(text(target.group(1))) != directory:
                    continue
                entry = os.path.basename(text(target.group(1)))
                if "O_CREAT" in line and ("O_EXCL" in line or entry not in live):
                    live[entry] = disk.new_inode()
                    disk.events.append(("dir", ("create", entry, live[entry])))
                fd = int(result.group(1))
                fds[fd], offsets[fd] = live[entry], 0
                if "O_TRUNC" in line:
                    disk.events.append(("data", live[entry], ("truncate", 0)))
            elif name == "writev" and re.search(r"writev\(1\b", line) and any("saved" in s for s in strings):
                disk.events.append(("told",))
            elif name == "write":
                if fd in fds:
                    data = unescape(re.search(STRING, line).group(1))[:int(result.group(1))]
                    disk.events.append(("data", fds[fd], ("write", offsets[fd], data)))
                    offsets[fd] += len(data)
            elif name == "ftruncate":
                if fd in fds:
                    length = int(re.search(r", (\d+)\)", line).group(1))
                    disk.events.append(("data", fds[fd], ("truncate", length)))
            elif name in ("fsync", "fdatasync"):
                if fd in fds:
                    disk.events.append(("sync", fds[fd]))
                elif paths and paths[0] == directory:
                    disk.events.append(("dirsync",))
            elif name == "renameat" and paths and paths[0] == directory:
                source, target = strings[:2]
                if source in live:
                    live[target] = live.pop(source)
                    disk.events.append(("dir", ("rename", source, target)))
            elif name == "unlinkat" and paths and paths[0] == directory:
                entry = strings[0]
                live.pop(entry, None)
                disk.events.append(("dir", ("unlink", entry)))
            elif name == "close":
                fds.pop(fd, None)
        return disk

    def crash_states(self, limit_per_point=64):
        """Every (told, files) the disk may hold after a crash after each event."""
        states = set()
        for point in range(len(self.events) + 1):
            done = self.events[:point]
            told = any(e[0] == "told" for e in done)
            last_dirsync = max((i for i, e in enumerate(done) if e[0] == "dirsync"), default=-1)
            dir_ops = [(i, e[1]) for i, e in enumerate(done) if e[0] == "dir"]
            durable_ops = [op for i, op in dir_ops if i < last_dirsync]
            volatile_ops = [op for i, op in dir_ops if i > last_dirsync]
            data = collections.defaultdict(list)  # inode -> [(op, durable)]
            for i, e in enumerate(done):
                if e[0] == "data":
                    synced = any(x == ("sync", e[1]) for x in done[i + 1:])
                    data[e[1]].append((e[2], synced))
            unsynced = sorted(inode for inode, ops in data.items() if any(not d for _, d in ops))
            choices = 1 << (len(volatile_ops) + len(unsynced))
            for mask in range(min(choices, limit_per_point)):
                kept_ops = [op for k, op in enumerate(volatile_ops) if mask >> k & 1]
                lost_data = {inode for k, inode in enumerate(unsynced) if mask >> (len(volatile_ops) + k) & 1}
                files = self.apply(durable_ops + kept_ops, data, lost_data)
                if files is not None:
                    states.add((told, tuple(sorted(files.items()))))
        return sorted(states)

    def apply(self, ops, data, lost_data):
        names = dict(self.names)
        for op in ops:
            if op[0] == "create":
                if op[1] in names:
                    return None
                names[op[1]] = op[2]
            elif op[0] == "rename":
                if op[1] not in names:
                    return None
                names[op[2]] = names.pop(op[1])
            elif op[0] == "unlink":
                names.pop(op[1], None)
        files = {}
        for name, inode in names.items():
            content = bytearray(self.contents[inode])
            for op, durable in data.get(inode, []):
                if inode in lost_data and not durable:
                    continue
                if op[0] == "write":
                    offset, chunk = op[1], op[2]
                    content[offset:offset + len(chunk)] = chunk
                else:
                    del content[op[1]:]
            files[name] = bytes(content)
        return files


def power_cut(base, operation, told, files, recovery_table, index, sample=0):
    directory = materialise(base, dict(files))
    sequence = Sequence(operation, directory)
    rng = random.Random(f"{SEED}-{operation.label}-cut-{index}-{sample}")
    sequence.read_while_locked("after the power cut")
    sequence.recover(recovery_fault(rng, recovery_table))
    held = sequence.finish("saved" if told else "nothing")
    shutil.rmtree(directory, ignore_errors=True)
    return held, "; ".join(sequence.problems), "told" if told else "untold"


TRACED_CALLS = "openat,write,writev,ftruncate,fsync,fdatasync,renameat,unlinkat,close"


def configure(tool, game_tool):
    global TOOL, GAME_TOOL
    TOOL, GAME_TOOL = tool, game_tool


def report(attacks, results, title_call="call"):
    """Prints the table of sequences tried and held; returns the failures."""
    tried, held = collections.Counter(), collections.Counter()
    verdicts = collections.Counter()
    failures = []
    for (label, call, fault), (ok, detail, said) in zip(attacks, results):
        key = (label, call.split(" ")[0], fault)
        tried[key] += 1
        held[key] += ok
        verdicts[(fault, said)] += 1
        if not ok:
            failures.append(f"{label}: {call} {fault} (said {said}): {detail}")
    print(f"{'operation':<18} {title_call:<12} {'fault':<17} sequences  held")
    for key in sorted(tried):
        print(f"{key[0]:<18} {key[1]:<12} {key[2]:<17} {tried[key]:>9} {held[key]:>5}")
    print("verdicts:", ", ".join(f"{fault} -> {said}: {n}" for (fault, said), n in sorted(verdicts.items())))
    print(f"total: {len(attacks)} sequences tried, {len(attacks) - len(failures)} held")
    return failures, verdicts


def sanitised(program):
    """Whether the program runs under AddressSanitizer, whose own checks write to a pipe."""
    linked = subprocess.run(["ldd", program], capture_output=True, text=True).stdout
    return "libasan" in linked


def syscall_jobs(base, operations, faults, recovery_table, samples=1):
    """Each call x fault, followed by samples faulted recoveries (one a sequence)."""
    attacks, jobs = [], []
    # Every later write failing would fail the sanitizer's own writes, not the record's.
    skipped = ("write", "EIO from then on") if sanitised(TOOL) else None
    if skipped:
        # Slower by far: one faulted recovery a first fault is enough to find what it finds.
        samples = 1
        print("faults: a sanitised build: write with EIO from then on left out, one faulted recovery each")
    for operation in operations:
        for name, when in syscall_table(base, operation):
            for fault in faults:
                if (name, fault) == skipped:
                    continue
                for sample in range(samples):
                    attacks.append((operation.label, f"{name} #{when}", fault))
                    jobs.append((attack, (base, operation, name, when, fault, recovery_table, sample)))
    return attacks, jobs


def main():
    part = sys.argv[1]
    configure(sys.argv[2], sys.argv[3])
    base = tempfile.mkdtemp(prefix="quorvella-faults-")
    attacks, jobs = [], []
    try:
        recovery_table = syscall_table(base, OPERATIONS["startup"])
        if part in OPERATIONS:
            attacks, jobs = syscall_jobs(base, [OPERATIONS[part]], FAULTS, recovery_table, RECOVERY_SAMPLES)
        elif part == "window":
            attacks, jobs = syscall_jobs(base, WINDOW_OPERATIONS, ("EIO", "SIGKILL"), recovery_table)
        elif part == "powercut":
            for operation in OPERATIONS.values():
                calls, directory = traced(base, operation, ["-y", "-xx", "-s", "65536", "-e",
                                                             f"trace={TRACED_CALLS}"])
                disk = Disk.from_trace(operation.files, calls, os.path.realpath(directory))
                for index, (told, files) in enumerate(disk.crash_states()):
                    for sample in range(RECOVERY_SAMPLES):
                        attacks.append((operation.label, f"crash-state {index}", "power cut"))
                        jobs.append((power_cut, (base, operation, told, files, recovery_table, index, sample)))
        else:
            sys.exit(f"faults: unknown part {part}")
        results = syscall_faults.run_all(jobs)
    finally:
        shutil.rmtree(base, ignore_errors=True)

    failures, verdicts = report(attacks, results)
    # An injection that never takes effect would prove nothing.
    if part != "powercut" and not syscall_faults.took_effect(verdicts, ("EIO", "error"), ("SIGKILL", "nothing")):
        failures.append(syscall_faults.NO_INJECTION_MESSAGE)
    if part == "powercut" and not any(said == "told" for (_, said) in verdicts):
        failures.append("no crash state after the verdict: the trace was not read")
    for failure in failures:
        print("BROKE:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
