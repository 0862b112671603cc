#!/usr/bin/env python3
"""The record on real file systems, and other copies of the game racing it.

Parts, each a test of its own:
  ext4      a loop-mounted ext4: two saves in a row, then the fault sequences
            of faults.py (EIO and SIGKILL at every call of a save)
  exfat     the same on exFAT through FUSE, as Debian mounts a USB stick
            (no hard links, no permissions)
  full      a tmpfs with no page free (the save fails, the old pair stays),
            then with one (the journal fits, the files do not: "saved", the
            readers show it, the next start-up finishes it)
  inodes    the same with a tmpfs out of inodes
  readonly  a tmpfs remounted read-only after start-up, then rw again; and
            read-only while a committed journal is pending
  races     readers and savers over a pending journal; a start-up's recovery
            racing a save; the lock file removed or replaced mid-save, and
            removed after a save's commit or during a start-up's recovery
  junk      300,000 stray files beside the record: a start-up and a save
            (the window's too) make the same calls on the record as beside
            none, none of them a listing; the times are printed

Mounting needs root; without it those parts are skipped (exit 77).
Usage: disks.py PART RECORD_TOOL GAME_TOOL
"""

import collections
import contextlib
import fcntl
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "harness"))
import faults  # noqa: E402
import syscall_faults  # noqa: E402

PART, TOOL, GAME_TOOL = sys.argv[1], sys.argv[2], sys.argv[3]
faults.configure(TOOL, GAME_TOOL)
SKIP = 77
OLD, PENDING, OWN = faults.OLD, faults.PENDING, faults.OWN
problems = []


def check(condition, what):
    if not condition:
        problems.append(what)
        print("BROKE:", what)


def sh(*command, **kwargs):
    return subprocess.run(list(command), check=True, capture_output=True, **kwargs)


def tool(*args, injection=None, env=None):
    lines = faults.run([TOOL] + list(args), env=env, injection=injection)
    return lines or []


def shown(directory):
    return faults.shown_by(tool("show", directory + "/"))


class CannotMount(Exception):
    """The machine cannot give the test the file system it needs (no loop devices, no FUSE)."""


@contextlib.contextmanager
def mounted(kind, size_mb=16, options=""):
    """A fresh file system of that kind on a mount point of its own, removed afterwards."""
    work = tempfile.mkdtemp(prefix="quorvella-disk-")
    point = os.path.join(work, "mnt")
    os.mkdir(point)
    device = None
    try:
        try:
            if kind == "tmpfs":
                sh("mount", "-t", "tmpfs", "-o", options or "size=1m", "quorvella-test", point)
            else:
                image = os.path.join(work, "image")
                with open(image, "wb") as f:
                    f.truncate(size_mb << 20)
                sh({"ext4": "mkfs.ext4", "exfat": "mkfs.exfat"}[kind], *(["-q", "-F"] if kind == "ext4" else []),
                   image)
                device = sh("losetup", "-f", "--show", image).stdout.decode().strip()
                sh("mount", device, point) if kind == "ext4" else sh("mount.exfat-fuse", device, point)
        except subprocess.CalledProcessError as error:
            raise CannotMount(f"{' '.join(error.cmd)}: {error.stderr.decode(errors='replace').strip()}") from error
        yield point
    finally:
        for _ in range(50):
            if subprocess.run(["umount", point], capture_output=True).returncode == 0 or not os.path.ismount(point):
                break
            time.sleep(0.1)
        if device:
            subprocess.run(["losetup", "-d", device], capture_output=True)
        shutil.rmtree(work, ignore_errors=True)


def record_dir(point, files, name="records"):
    directory = os.path.join(point, name)
    os.mkdir(directory)
    for entry, data in files.items():
        with open(os.path.join(directory, entry), "wb") as f:
            f.write(data)
    return directory


def save_twice_then_sequences(kind):
    with mounted(kind, 64 if kind == "ext4" else 32) as point:
        directory = record_dir(point, faults.record_files(OLD))
        for score, name in (("60", "Bruno"), ("70", "Carla")):
            lines = tool("save", directory + "/", score, name)
            check(lines[:2] == ["ready", "saved"], f"{kind}: save of {score}: {lines!r}")
            check(faults.on_disk(directory) == (score + "\r\n", name + "\r\n"),
                  f"{kind}: after the save of {score}: {faults.on_disk(directory)!r}")
        base = os.path.join(point, "sequences")
        os.mkdir(base)
        recovery_table = faults.syscall_table(base, faults.OPERATIONS["startup"])
        attacks, jobs = faults.syscall_jobs(base, [faults.OPERATIONS["save"]], ("EIO", "SIGKILL"), recovery_table)
        failures, _ = faults.report(attacks, syscall_faults.run_all(jobs))
        for failure in failures:
            check(False, f"{kind}: {failure}")


def fill(point, what, room):
    """Fills the pages or the inodes of the file system, then frees room of them."""
    made = []
    if what == "full":
        filler = os.path.join(point, "filler")
        fd = os.open(filler, os.O_CREAT | os.O_WRONLY)
        made.append(filler)
        try:
            while True:
                os.write(fd, b"\0" * 4096)
        except OSError:
            pass
        os.ftruncate(fd, max(0, os.fstat(fd).st_size - 4096 * room))
        os.close(fd)
        return made
    try:
        while True:
            path = os.path.join(point, f"inode-{len(made)}")
            os.close(os.open(path, os.O_CREAT | os.O_WRONLY))
            made.append(path)
    except OSError:
        pass
    for path in made[len(made) - room:] if room else []:
        os.unlink(path)
    return made


def full_disk(what):
    """No room at all: refused, old pair; room for the journal only: saved, finished later."""
    options = "size=256k" if what == "full" else "size=4m,nr_inodes=64"
    for room in (0, 1):
        with mounted("tmpfs", options=options) as point:
            # The lock file is there from an earlier save.
            directory = record_dir(point, dict(faults.record_files(OLD), **{faults.LOCK: b""}))
            check(shown(directory) == OLD, f"{what}: start-up")
            leftovers = fill(point, what, room)
            result = subprocess.run([TOOL, "save", directory + "/", "60", "Bruno"], capture_output=True, text=True)
            said = result.stdout.split("\n")
            label = f"{what}, room for {room} more"
            if room == 0:
                check(said[:2] == ["ready", "error"], f"{label}: said {said!r}")
                check(shown(directory) == OLD, f"{label}: the old pair is not whole")
            else:
                check(said[:2] == ["ready", "saved"], f"{label}: said {said!r}")
                check(result.stderr.count("\n") == 1, f"{label}: not one line on stderr: {result.stderr!r}")
                check(os.path.exists(os.path.join(directory, faults.JOURNAL)), f"{label}: no journal pending")
                check(shown(directory) == PENDING, f"{label}: the readers do not show the stored pair")
            for path in leftovers:
                with contextlib.suppress(FileNotFoundError):
                    os.unlink(path)
            final = shown(directory)
            check(final == (PENDING if room else OLD), f"{label}: after the disk has room again: {final!r}")
            check(faults.on_disk(directory) == final and not os.path.exists(os.path.join(directory, faults.JOURNAL)),
                  f"{label}: not finished: {faults.on_disk(directory)!r}")
            print(f"{label}: said {said[1]}, then {final!r}")


def read_only():
    with mounted("tmpfs") as point:
        directory = record_dir(point, faults.record_files(OLD))
        check(shown(directory) == OLD, "read-only: start-up")
        sh("mount", "-o", "remount,ro", point)
        said = tool("save", directory + "/", "60", "Bruno")
        check(said[:2] == ["ready", "error"], f"read-only mid-game: said {said!r}")
        sh("mount", "-o", "remount,rw", point)
        check(shown(directory) == OLD, "read-only mid-game: the old pair is not whole")
        print(f"read-only mid-game: said {said[1:]}")

        # Read-only with a committed journal pending: the start-up refuses
        # (nothing can be stored), a save refuses before anything of its own;
        # once writable the journal is finished.
        with open(os.path.join(directory, faults.JOURNAL), "wb") as f:
            f.write(faults.journal_of(PENDING))
        sh("mount", "-o", "remount,ro", point)
        startup = subprocess.run([TOOL, "show", directory + "/"], capture_output=True, text=True)
        check(startup.stdout.split("\n")[2:3] == ["Read-only file system"],
              f"read-only, journal pending: the start-up said {startup.stdout!r}")
        said = tool("save", directory + "/", "70", "Carla")
        check(said[:2] == ["ready", "error"], f"read-only, journal pending: a save said {said!r}")
        sh("mount", "-o", "remount,rw", point)
        check(shown(directory) == PENDING and faults.on_disk(directory) == PENDING,
              f"read-only, journal pending: not finished once writable: {faults.on_disk(directory)!r}")
        print(f"read-only, journal pending: start-up said {startup.stdout.split()[1:]}; a save said {said[1:]}")


def races():
    base = tempfile.mkdtemp(prefix="quorvella-races-")
    try:
        # Readers and savers over a pending journal: nobody ever sees the old
        # pair again, nor a mixed one; the highest score that was not busy stays.
        for round_ in range(5):
            directory = record_dir(base, faults.record_files(OLD, PENDING), f"pending-{round_}")
            savers = [subprocess.Popen([TOOL, "save", directory + "/", str(61 + i), f"Copia {61 + i}"],
                                       stdout=subprocess.PIPE, text=True) for i in range(8)]
            readers = [subprocess.Popen([TOOL, "show", directory + "/"], stdout=subprocess.PIPE, text=True)
                       for _ in range(16)]
            allowed = {PENDING} | {(f"{61 + i}\r\n", f"Copia {61 + i}\r\n") for i in range(8)}
            for reader in readers:
                pair = faults.shown_by(reader.communicate()[0].split("\n"))
                check(pair in allowed, f"pending journal, round {round_}: a reader showed {pair!r}")
            verdicts = [s.communicate()[0].split("\n")[1] for s in savers]
            highest = max(61 + i for i, v in enumerate(verdicts) if v != "busy")
            check(shown(directory) == (f"{highest}\r\n", f"Copia {highest}\r\n"),
                  f"pending journal, round {round_}: left {faults.on_disk(directory)!r}, verdicts {verdicts}")

        # A start-up's recovery racing a save over the same pending journal.
        for round_ in range(20):
            directory = record_dir(base, faults.record_files(OLD, PENDING), f"recovery-{round_}")
            save = subprocess.Popen([TOOL, "save", directory + "/", "70", "Carla"], stdout=subprocess.PIPE, text=True)
            startup = subprocess.Popen([TOOL, "show", directory + "/"], stdout=subprocess.PIPE, text=True)
            pair = faults.shown_by(startup.communicate()[0].split("\n"))
            check(pair in (PENDING, OWN), f"recovery racing a save: the start-up showed {pair!r}")
            check(save.communicate()[0].split("\n")[1] == "saved", "recovery racing a save: not saved")
            check(shown(directory) == OWN, f"recovery racing a save: left {faults.on_disk(directory)!r}")

        # The lock file removed while a save holds it (its flock returns late),
        # and a second save started meanwhile: the first must see that its lock
        # is gone, lock again, and read the record again.
        directory = record_dir(base, faults.record_files(OLD), "removed")
        first = subprocess.Popen(syscall_faults.under_strace([TOOL, "save", directory + "/", "80", "Primo"],
                                                             syscall_faults.injected("flock", 1, "delay_exit=1000000")),
                                 stdout=subprocess.PIPE, text=True)
        lock = os.path.join(directory, faults.LOCK)
        for _ in range(100):
            if os.path.exists(lock):
                break
            time.sleep(0.01)
        time.sleep(0.2)
        os.unlink(lock)
        second = tool("save", directory + "/", "90", "Secondo")
        said = first.communicate()[0].split("\n")
        check(second[1] == "saved", f"lock file removed: the second save said {second!r}")
        check(said[1] == "kept", f"lock file removed: the first save said {said!r}, not kept")
        check(shown(directory) == ("90\r\n", "Secondo\r\n"), f"lock file removed: left {faults.on_disk(directory)!r}")

        # A save waiting on a lock file that is replaced before it gets it
        # (its flock starts late): it locks the new one, held here, and waits.
        directory = record_dir(base, faults.record_files(OLD), "replaced")
        lock = os.path.join(directory, faults.LOCK)
        delayed = syscall_faults.injected("flock", 1, "delay_enter=800000")
        waiter = subprocess.Popen(syscall_faults.under_strace([TOOL, "save", directory + "/", "60", "Bruno"], delayed),
                                  stdout=subprocess.PIPE, text=True)
        for _ in range(100):
            if os.path.exists(lock):
                break
            time.sleep(0.01)
        os.unlink(lock)
        with open(lock, "a+") as held:
            fcntl.flock(held, fcntl.LOCK_EX)
            time.sleep(1.5)
            check(waiter.poll() is None and faults.on_disk(directory) == OLD,
                  "lock file replaced: the save went on without the lock that its name gives")
            fcntl.flock(held, fcntl.LOCK_UN)
        said = waiter.communicate(timeout=30)[0].split("\n")
        check(said[1] == "saved" and faults.on_disk(directory) == PENDING, f"lock file replaced: said {said!r}")

        lost_lock_after_commit(base)
        print("races: pending journal 5 rounds x 24 copies, recovery against a save 20 rounds, "
              "lock file removed, lock file replaced, lock file removed after a commit and during a recovery")
    finally:
        shutil.rmtree(base, ignore_errors=True)


def lost_lock_after_commit(base):
    """A copy that lost its lock after its commit, or while it finishes a
    journal, puts nothing over the newer record another copy committed.

    strace holds the first up for 3 s at a moment of its own: a save just
    after the rename that commits its journal of 80; a start-up finishing a
    pending journal of 80, just after it freed the name of the score's
    temporary. Meanwhile its lock file is removed and a save of 90 makes a new
    one, takes it, finishes the journal of 80 and stores 90 whole. Then the
    first goes on: it must see that it no longer holds the lock, and stop."""
    primo, secondo = ("80\r\n", "Primo\r\n"), ("90\r\n", "Secondo\r\n")
    # What runs, over what, held up where, and the name that shows it is held up.
    held_up = (("a save", ["save", "80", "Primo"], faults.record_files(OLD),
                syscall_faults.injected("renameat", 1, "delay_exit=3000000"), faults.JOURNAL),
               ("a start-up", ["show"], faults.record_files(OLD, primo),
                ["-P", ".tavrec6.txt.new", *syscall_faults.injected("unlinkat", 1, "delay_exit=3000000")],
                faults.LOCK))
    for label, command, files, injection, sign in held_up:
        directory = record_dir(base, files, "lost-" + command[0])
        first = subprocess.Popen(syscall_faults.under_strace([TOOL, command[0], directory + "/", *command[1:]],
                                                             injection), stdout=subprocess.PIPE, text=True)
        for _ in range(300):
            if os.path.exists(os.path.join(directory, sign)):
                break
            time.sleep(0.005)
        time.sleep(0.3)
        os.unlink(os.path.join(directory, faults.LOCK))
        second = tool("save", directory + "/", "90", "Secondo")
        # Otherwise the first was over before the second began, and nothing here was tried.
        check(first.poll() is None, f"{label} that lost its lock: it was not held up through the second save")
        said = first.communicate(timeout=30)[0].split("\n")
        check(second[:2] == ["ready", "saved"], f"{label} that lost its lock: the second save said {second!r}")
        check("saved" in said or "record" in said, f"{label} that lost its lock said {said!r}")
        check(faults.on_disk(directory) == secondo and shown(directory) == secondo,
              f"{label} that lost its lock put {faults.on_disk(directory)!r} over 90/Secondo")


def record_calls(trace, directory):
    """The traced calls that name the record directory or a file in it. A call
    another thread's line cut in two is counted once, by its first part (the
    name and the arguments); the part that resumes it is left out."""
    return [line.split("(", 1)[0].split()[-1] for line in open(trace) if "resumed>" not in line and (
            directory + "/" in line or line.rstrip().endswith(f"<{directory}>") or f"<{directory}>," in line)]


def junk():
    """No step of a start-up or a save does more with 300,000 stray files beside the record."""
    base = tempfile.mkdtemp(prefix="quorvella-junk-")
    try:
        directory = record_dir(base, faults.record_files(faults.WINDOW_OLD))
        clean = record_dir(base, faults.record_files(faults.WINDOW_OLD), "clean")
        started = time.monotonic()
        for i in range(300000):
            # Among them the previous version's temporaries and backups.
            prefix = (".tavrec6.txt.new-", ".ntavrec6.txt.new-", ".tavrec6.txt.old-", "stray-")[i % 4]
            os.close(os.open(os.path.join(directory, f"{prefix}{i:x}"), os.O_CREAT | os.O_WRONLY, 0o644))
        print(f"junk: 300,000 files made in {time.monotonic() - started:.1f} s")
        steps = (("window save", lambda d: [GAME_TOOL, d + "/", "exit"]),
                 ("start-up", lambda d: [TOOL, "show", d + "/"]),
                 ("save", lambda d: [TOOL, "save", d + "/", "60", "Bruno"]))
        for label, command in steps:
            env = faults.GAME_ENV if command(directory)[0] == GAME_TOOL else None
            started = time.monotonic()
            result = subprocess.run(command(directory), env=env, check=True, capture_output=True, text=True)
            took = time.monotonic() - started
            if env:
                print("junk:", result.stderr.strip().splitlines()[-1])
            print(f"junk: {label} {took * 1000:.0f} ms with 300,000 files beside the record (the process whole)")
        check(faults.on_disk(directory) == ("60\r\n", "Bruno\r\n"), f"junk: left {faults.on_disk(directory)!r}")

        # Again, traced, beside a directory without the junk: the same calls on the record in both.
        for entry, data in faults.record_files(faults.WINDOW_OLD).items():
            with open(os.path.join(directory, entry), "wb") as f:
                f.write(data)
        os.unlink(os.path.join(directory, faults.LOCK))
        for label, command in steps:
            env = faults.GAME_ENV if command(directory)[0] == GAME_TOOL else None
            calls = []
            for where in (directory, clean):
                trace = os.path.join(base, "trace")
                subprocess.run(["strace", "-f", "-qq", "-y", "-o", trace] + command(where), env=env,
                               check=True, capture_output=True)
                calls.append(sorted(record_calls(trace, where)))  # threads interleave their lines
            check("getdents64" not in calls[0], f"junk: the {label} lists the record directory")
            more = collections.Counter(calls[0]) - collections.Counter(calls[1])
            fewer = collections.Counter(calls[1]) - collections.Counter(calls[0])
            check(calls[0] == calls[1], f"junk: the {label} makes other calls beside the junk: "
                                        f"{dict(more)} more, {dict(fewer)} fewer")
            print(f"junk: {label}: {len(calls[0])} calls on the record, as without the junk")
    finally:
        shutil.rmtree(base, ignore_errors=True)


def main():
    needs_root = PART in ("ext4", "exfat", "full", "inodes", "readonly")
    if needs_root and os.geteuid() != 0:
        print(f"disks: {PART} needs root, to mount")
        return SKIP
    if PART == "exfat" and not shutil.which("mount.exfat-fuse"):
        print("disks: exfat-fuse is not installed")
        return SKIP
    if PART == "exfat" and not os.path.exists("/dev/fuse"):
        print("disks: no /dev/fuse here")
        return SKIP
    try:
        {"ext4": lambda: save_twice_then_sequences("ext4"), "exfat": lambda: save_twice_then_sequences("exfat"),
         "full": lambda: full_disk("full"), "inodes": lambda: full_disk("inodes"), "readonly": read_only,
         "races": races, "junk": junk}[PART]()
    except CannotMount as reason:
        print(f"disks: {PART} cannot mount here: {reason}")
        return SKIP
    print(f"disks {PART}: {len(problems)} broke")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
