#!/usr/bin/env python3
"""A lab's shared record folder (QUORVELLA_RECORD_DIR) written by several
real users, one of them hostile.

Three users made for the run with useradd (and removed, whatever happens),
all of group users, play through record_tool in a folder of that group:
  sticky  mode 1775: Mallory plants a well-formed journal of 99999/Hacker,
          then the score's temporary. Anna's and Bruno's start-ups show the
          files' record; Anna's save stops naming each planted file, the
          record standing; once the administrator removes them it stores.
  group   mode 2775, not sticky: the start-ups leave a planted journal
          alone and show the files; Bruno's save removes it and stores.
  lock    mode 2775: Anna's save of 80 is held up by strace just after its
          commit; Mallory removes the lock file; Bruno saves 90, making a new
          one. When Anna's save goes on, 90/Bruno stays, for every reader.

Usage: shared_folder.py RECORD_TOOL
Exits 77 (skipped) without root, useradd, setpriv or strace.
"""

import os
import pwd
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "harness"))
import faults  # noqa: E402
import syscall_faults  # noqa: E402

TOOL = sys.argv[1]
GROUP = "users"
ANOTHER_USERS_FILE = "è di un altro utente e non si può togliere"
problems = []


def check(condition, what):
    if not condition:
        problems.append(what)
        print("BROKE:", what)


def as_user(user, command):
    return ["setpriv", f"--reuid={user}", f"--regid={GROUP}", "--init-groups", "--", *command]


def run_as(user, command, data=None):
    done = subprocess.run(as_user(user, command), input=data, capture_output=True, timeout=30)
    return done.stdout.decode(errors="replace").split("\n")


def record_of(pair):
    return ["record"] + [urllib.parse.quote(text) for text in pair]


class Folder:
    """One shared folder and its users."""

    def __init__(self, base, name, mode, users):
        self.path = os.path.join(base, name)
        os.mkdir(self.path)
        shutil.chown(self.path, "root", GROUP)
        os.chmod(self.path, mode)
        self.anna, self.bruno, self.mallory = users

    def file(self, name):
        return os.path.join(self.path, name)

    def save(self, user, score, name):
        return run_as(user, [TOOL, "save", self.path + "/", score, name])

    def show(self, user):
        return run_as(user, [TOOL, "show", self.path + "/"])[:3]

    def plant(self, name, data):
        """Mallory's own file, written as she would."""
        run_as(self.mallory, ["sh", "-c", f"cat > '{self.file(name)}'"], data)
        check(os.stat(self.file(name)).st_uid == pwd.getpwnam(self.mallory).pw_uid, f"{name} was not planted")


HACKER = ("99999\r\n", "Hacker\r\n")


def sticky(base, users):
    folder = Folder(base, "sticky", 0o1775, users)
    anna = ("50\r\n", "Anna\r\n")
    check(folder.save(folder.anna, "50", "Anna")[:2] == ["ready", "saved"], "sticky: Anna's first save")
    for planted in (faults.JOURNAL, ".tavrec6.txt.new"):
        folder.plant(planted, faults.journal_of(HACKER))
        for reader in (folder.anna, folder.bruno):
            check(folder.show(reader) == record_of(anna), f"sticky, {planted} planted: {reader} saw {folder.show(reader)}")
        said = folder.save(folder.anna, "60", "Anna")
        check(said[:4] == ["ready", "error", folder.file(planted), ANOTHER_USERS_FILE],
              f"sticky, {planted} planted: Anna's save said {said!r}")
        check(faults.on_disk(folder.path) == anna, f"sticky, {planted} planted: left {faults.on_disk(folder.path)!r}")
        check(planted == faults.JOURNAL or not os.path.exists(folder.file(faults.JOURNAL)),
              f"sticky, {planted} planted: a journal was committed that could not be finished")
        os.unlink(folder.file(planted))  # as the administrator, who is told which file
    said = folder.save(folder.anna, "60", "Anna")
    check(said[:2] == ["ready", "saved"] and faults.on_disk(folder.path) == ("60\r\n", "Anna\r\n"),
          f"sticky, the planted files removed: Anna's save said {said!r}, left {faults.on_disk(folder.path)!r}")


def group_writable(base, users):
    folder = Folder(base, "group", 0o2775, users)
    check(folder.save(folder.anna, "50", "Anna")[:2] == ["ready", "saved"], "group: Anna's first save")
    folder.plant(faults.JOURNAL, faults.journal_of(HACKER))
    for reader in (folder.anna, folder.bruno):
        check(folder.show(reader) == record_of(("50\r\n", "Anna\r\n")), f"group: {reader} saw {folder.show(reader)}")
    said = folder.save(folder.bruno, "60", "Bruno")
    check(said[:2] == ["ready", "saved"] and faults.on_disk(folder.path) == ("60\r\n", "Bruno\r\n"),
          f"group: Bruno's save over the planted journal said {said!r}, left {faults.on_disk(folder.path)!r}")
    check(not os.path.exists(folder.file(faults.JOURNAL)), "group: the planted journal is still there")


def lost_lock(base, users):
    folder = Folder(base, "lock", 0o2775, users)
    check(folder.save(folder.bruno, "60", "Bruno")[:2] == ["ready", "saved"], "lock: Bruno's first save")
    # Anna's save held up just after the rename that commits its journal.
    anna_saves = as_user(folder.anna, [TOOL, "save", folder.path + "/", "80", "Anna"])
    delayed = syscall_faults.injected("renameat", 1, "delay_exit=3000000")
    held = subprocess.Popen(syscall_faults.under_strace(anna_saves, delayed), stdout=subprocess.PIPE, text=True)
    for _ in range(300):
        if os.path.exists(folder.file(faults.JOURNAL)):
            break
        time.sleep(0.005)
    time.sleep(0.3)
    run_as(folder.mallory, ["rm", "-f", folder.file(faults.LOCK)])
    check(not os.path.exists(folder.file(faults.LOCK)), "group: Mallory could not remove the lock file")
    said = folder.save(folder.bruno, "90", "Bruno")
    check(said[:2] == ["ready", "saved"], f"lock: Bruno's save of 90 said {said!r}")
    # Otherwise Anna's save was over before Bruno's began, and nothing here was tried.
    check(held.poll() is None, "lock: Anna's save was not held up through Bruno's")
    anna_said = held.communicate(timeout=30)[0].split("\n")
    check(anna_said[:2] == ["ready", "saved"], f"lock: Anna's save that lost its lock said {anna_said!r}")
    bruno = ("90\r\n", "Bruno\r\n")
    check(faults.on_disk(folder.path) == bruno, f"lock: Anna's 80 was put over 90: {faults.on_disk(folder.path)!r}")
    for reader in folder.anna, folder.bruno, folder.mallory:
        check(folder.show(reader) == record_of(bruno), f"lock: {reader} saw {folder.show(reader)}")


def main():
    if os.geteuid() != 0:
        print("shared_folder: needs root, to make users")
        return 77
    for needed in ("useradd", "userdel", "setpriv", "strace"):
        if not shutil.which(needed):
            print(f"shared_folder: {needed} is missing")
            return 77
    tag = os.getpid() % 100000
    users = [f"qvf{tag}{who}" for who in ("anna", "bruno", "mallory")]
    made = []
    base = tempfile.mkdtemp(prefix="quorvella-shared-folder-")
    os.chmod(base, 0o755)
    try:
        for user in users:
            subprocess.run(["useradd", "--no-create-home", "--no-user-group", "--gid", GROUP,
                            "--shell", "/usr/sbin/nologin", user], check=True)
            made.append(user)
        for part in (sticky, group_writable, lost_lock):
            part(base, users)
    finally:
        for user in made:
            uid = pwd.getpwnam(user).pw_uid
            for entry in os.listdir("/proc"):
                try:
                    if entry.isdigit() and os.stat(f"/proc/{entry}").st_uid == uid:
                        os.kill(int(entry), signal.SIGKILL)
                except OSError:
                    pass
            subprocess.run(["userdel", user], capture_output=True)
        shutil.rmtree(base, ignore_errors=True)
    print(f"shared_folder: a sticky folder, a group-writable one, a lock lost after a commit: {len(problems)} broke")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
