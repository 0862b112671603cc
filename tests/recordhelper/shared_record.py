#!/usr/bin/python3
"""The shared record with real users, none of them in group games, on the
installed game: its helper root:games 2755 and its record directory
root:games 2770, as `cmake --install` makes them.

The install and the record directory live in a mount namespace of the test's
own, on a tmpfs and an overlay of /var, so the machine's /var/games is never
touched. The users are created with useradd under names of this run and
removed afterwards, whatever happens.

  players   three users play in turn through the game's window and each sees
            the record the previous one set; by hand none can list, create,
            rename, chmod or delete anything in the directory, though one
            owns the record files; a hostile environment, planted files and
            arguments change nothing.
  attacks   closed and odd standard descriptors, huge and malformed input,
            file-size and open-file limits, SIGKILL at each file step of a
            save and SIGSTOP in the middle of one: the others get the busy
            box, and every reader sees one whole pair, never a mixed one.

Usage: shared_record.py CMAKE BUILD_DIR PLAYER_TOOL SCENARIO
Exits 77 (skipped) without root, namespaces or the tools.
"""

import grp
import os
import pwd
import resource
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
from pathlib import Path

RECORD_DIR = Path("/var/games/quorvella")
SCORE = RECORD_DIR / "tavrec6.txt"
NAME = RECORD_DIR / "ntavrec6.txt"
INNER = "QUORVELLA_SHARED_RECORD_INNER"
WORK = "QUORVELLA_SHARED_RECORD_WORK"
BUSY = "busy"


class Failure(Exception):
    pass


def log(text):
    print(text, flush=True)


def check(condition, what):
    if not condition:
        raise Failure(what)


def skip(why):
    print(f"SKIP: {why}")
    sys.exit(77)


# --- Outside the namespace: the users, created and always removed ----------

def kill_processes_of(uid):
    """Every process still running as a user of this run (a helper stopped
    on purpose, a game that hung), by its id."""
    for entry in Path("/proc").iterdir():
        try:
            if entry.name.isdigit() and entry.stat().st_uid == uid:
                os.kill(int(entry.name), signal.SIGKILL)
        except OSError:
            pass


def outer(argv):
    if os.geteuid() != 0:
        skip("needs root: it creates users and mounts")
    for tool in ("useradd", "userdel", "setpriv", "unshare", "strace"):
        if not shutil.which(tool):
            skip(f"{tool} is missing")
    if subprocess.run(["unshare", "--mount", "true"], capture_output=True).returncode != 0:
        skip("cannot make a mount namespace here")
    tag = f"{os.getpid() % 100000}{argv[4][0]}"
    users = [f"qvr{tag}{letter}" for letter in "abc"]
    made = []
    work = tempfile.mkdtemp(prefix="quorvella-shared-")
    try:
        for user in users:
            subprocess.run(["useradd", "--no-create-home", "--no-user-group", "--gid", "users",
                            "--shell", "/usr/sbin/nologin", user], check=True)
            made.append(user)
        env = dict(os.environ, **{INNER: " ".join(users), WORK: work})
        return subprocess.run(["unshare", "--mount", "--propagation", "private", "--",
                               sys.executable, __file__, *argv[1:]], env=env, timeout=170).returncode
    finally:
        for user in made:
            kill_processes_of(pwd.getpwnam(user).pw_uid)
            subprocess.run(["userdel", user], capture_output=True)
        # Its tmpfs went with the namespace: here it is an empty directory.
        shutil.rmtree(work, ignore_errors=True)


# --- Inside: the installed game and its users ----------------------------------

class House:
    """The installed game in a private tmpfs, /var overlaid, and the users."""

    def __init__(self, cmake, build_dir, player_tool, users, work):
        self.work = Path(work)
        os.chmod(self.work, 0o755)
        # A tmpfs mounted here honours setgid (no nosuid), and so does the overlay.
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "mode=755", "tmpfs", str(self.work)]).returncode:
            skip("cannot mount a tmpfs here")
        for part in ("upper", "overlay-work", "usr", "homes"):
            (self.work / part).mkdir()
        os.chmod(self.work / "homes", 0o755)
        if subprocess.run(["mount", "-t", "overlay", "overlay", "-o",
                           f"lowerdir=/var,upperdir={self.work}/upper,workdir={self.work}/overlay-work",
                           "/var"]).returncode:
            skip("cannot lay an overlay on /var here")
        shutil.rmtree("/var/games/quorvella", ignore_errors=True)
        done = subprocess.run([cmake, "--install", str(build_dir), "--prefix", str(self.work / "usr")],
                              capture_output=True, text=True, timeout=60)
        check(done.returncode == 0, f"cmake --install failed:\n{done.stdout}{done.stderr}")
        self.program_dir = self.work / "usr/lib/quorvella"
        self.helper = self.program_dir / "quorvella-record"
        # The player tool is the build's: copied where every user reaches it.
        self.player_tool = self.work / "player_tool"
        shutil.copy(player_tool, self.player_tool)
        self.users = users
        self.homes = {}
        for user in users:
            home = self.work / "homes" / user
            home.mkdir(mode=0o700)
            shutil.chown(home, user, "users")
            self.homes[user] = home
        self.stopped = []

    def close(self):
        for pid in self.stopped:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass

    def env(self, user, **extra):
        home = str(self.homes[user])
        return dict({"PATH": "/usr/bin:/bin", "HOME": home, "XDG_RUNTIME_DIR": home,
                     "TMPDIR": home, "QT_QPA_PLATFORM": "offscreen", "LC_ALL": "C.UTF-8"}, **extra)

    def as_user(self, user, command):
        return ["setpriv", f"--reuid={user}", "--regid=users", "--init-groups", "--", *command]

    def run(self, user, command, env=None, input=b"", timeout=30, **kwargs):
        return subprocess.run(self.as_user(user, command), env=env or self.env(user), input=input,
                              capture_output=True, timeout=timeout, cwd=self.homes[user], **kwargs)

    def play(self, user, name, right):
        """A game in the window: the record it showed at the start and how the save ended."""
        done = self.run(user, [str(self.player_tool), str(self.program_dir), name, str(right)])
        lines = done.stdout.decode().splitlines()
        seen = next((line[5:] for line in lines if line.startswith("seen ")), None)
        check(lines, f"{user}'s game said nothing ({done.returncode}): {done.stderr.decode()}")
        return seen, lines[-1]

    def helper_run(self, user, command, input=b"", env=None, **kwargs):
        return self.run(user, [str(self.helper), *command], env=env or {"PATH": "/usr/bin:/bin"},
                        input=input, **kwargs)

    def pair(self):
        return SCORE.read_bytes(), NAME.read_bytes()

    def snapshot(self):
        """Every entry of the record directory: name, owner, mode and bytes."""
        entries = {}
        for entry in sorted(RECORD_DIR.iterdir()):
            info = entry.lstat()
            data = entry.read_bytes() if stat.S_ISREG(info.st_mode) else None
            entries[entry.name] = (info.st_uid, info.st_gid, stat.S_IMODE(info.st_mode), data)
        info = RECORD_DIR.stat()
        return (info.st_uid, info.st_gid, stat.S_IMODE(info.st_mode)), entries


def save_request(score, name):
    holder = name.encode()
    return f"save {len(score)} {len(holder)}\n".encode() + score.encode() + holder


def installed_as_designed(house):
    games = grp.getgrnam("games").gr_gid
    directory = RECORD_DIR.stat()
    check((directory.st_uid, directory.st_gid, stat.S_IMODE(directory.st_mode)) == (0, games, 0o2770),
          f"the record directory is {directory}")
    helper = house.helper.stat()
    check((helper.st_uid, helper.st_gid, stat.S_IMODE(helper.st_mode)) == (0, games, 0o2755),
          f"the helper is {helper}")
    for user in house.users:
        check(games not in os.getgrouplist(user, pwd.getpwnam(user).pw_gid), f"{user} is in games")


# --- players --------------------------------------------------------------------

def players(house):
    a, b, c = house.users
    installed_as_designed(house)
    turns = [(a, "Anna", 3, "|", "saved"),
             (b, "Bruno", 4, "3\\r\\n|Anna\\r\\n", "saved"),
             (c, "Zoë", 5, "4\\r\\n|Bruno\\r\\n", "saved"),
             (a, "Anna", 2, "5\\r\\n|Zoë\\r\\n", "kept")]
    for user, name, right, expected_seen, expected_end in turns:
        seen, end = house.play(user, name, right)
        check((seen, end) == (expected_seen, expected_end),
              f"{user} ({name}, {right} right) saw {seen!r} and ended {end!r}, "
              f"not {expected_seen!r} and {expected_end!r}")
        log(f"{user} saw {seen} and played {right}: {end}")
    check(house.pair() == (b"5\r\n", "Zoë\r\n".encode("cp1252")), f"the record is {house.pair()}")
    # Every game is in the history, which each of them reads through the helper.
    for user in house.users:
        exported = house.homes[user] / "progressi.csv"
        done = house.run(user, [str(house.program_dir / "quorvella"), "--esporta-progressi", str(exported)])
        check(done.returncode == 0, f"{user}'s export ended {done.returncode}: {done.stderr.decode()}")
        rows = [line.split(",") for line in exported.read_text(encoding="utf-8-sig").splitlines()[1:]]
        games = [(row[2], row[3]) for row in rows]
        check(games == [('"Anna"', "3"), ('"Bruno"', "4"), ('"Zoë"', "5"), ('"Anna"', "2")],
              f"{user} exported {games}")
    log("each player exported the four games through the helper")
    before = house.snapshot()
    # The trap of a setgid program: the record files belong to the players who saved.
    owners = {entry[0] for entry in before[1].values()}
    check(owners & {pwd.getpwnam(u).pw_uid for u in house.users},
          f"no record file is owned by a player: {before}")

    # By hand, each of them, even the owner of the record files.
    target = str(SCORE)
    for user in house.users:
        for command in (["ls", str(RECORD_DIR)], ["cat", target], ["touch", str(RECORD_DIR / "planted")],
                        ["mv", target, str(RECORD_DIR / "moved")], ["chmod", "0666", target],
                        ["rm", "-f", target], ["ln", "-s", "/etc/passwd", str(RECORD_DIR / "link")],
                        ["sh", "-c", f"echo 99 > {target}"], ["truncate", "-s", "0", target]):
            done = house.run(user, command)
            check(done.returncode != 0, f"{user} could run {command}")
    check(house.snapshot() == before, "a player changed the record directory by hand")
    log("by hand nobody could list, create, rename, chmod, write or delete anything")

    # A hostile environment, planted files and arguments.
    hostile = house.homes[b]
    marker = hostile / "preloaded"
    library = hostile / "evil.so"
    source = hostile / "evil.c"
    # It notes every program that loads it: setpriv does, the helper must not.
    source.write_text('#include <stdio.h>\n#include <unistd.h>\n'
                      '__attribute__((constructor)) static void f(void) { char exe[4096] = {0};'
                      ' readlink("/proc/self/exe", exe, sizeof exe - 1);'
                      f' FILE *m = fopen("{marker}", "a"); if (m) {{ fprintf(m, "%s\\n", exe); fclose(m); }} }}\n')
    subprocess.run(["cc", "-shared", "-fPIC", "-o", str(library), str(source)], check=True)
    plugins = hostile / "plugins" / "platforms"
    plugins.mkdir(parents=True)
    shutil.copy(library, plugins / "libqoffscreen.so")
    (hostile / "tavrec6.txt").write_bytes(b"999\r\n")
    (hostile / "ntavrec6.txt").write_bytes(b"Planted\r\n")
    for path in hostile.rglob("*"):
        shutil.chown(path, b, "users")
    evil = {"PATH": f"{hostile}:/usr/bin:/bin", "LD_PRELOAD": str(library), "LD_LIBRARY_PATH": str(hostile),
            "QT_PLUGIN_PATH": str(hostile / "plugins"), "QT_QPA_PLATFORM_PLUGIN_PATH": str(plugins),
            "LANG": "it_IT.UTF-8", "LC_ALL": "it_IT.UTF-8", "TMPDIR": str(hostile), "HOME": str(hostile),
            "XDG_STATE_HOME": str(hostile), "QT_LOGGING_RULES": "*=true", "GCONV_PATH": str(hostile)}
    planted = sorted(hostile.rglob("*"))
    plain = house.helper_run(b, ["load"])
    check(plain.returncode == 0, f"load failed: {plain.stdout} {plain.stderr}")
    loaded = house.helper_run(b, ["load"], env=evil)
    check((loaded.returncode, loaded.stdout) == (0, plain.stdout),
          f"a hostile environment changed the load: {loaded}")
    refused = house.helper_run(b, ["load"], env=dict(evil, QUORVELLA_RECORD_DIR=str(hostile)))
    check(refused.returncode == 2 and refused.stdout == b"",
          f"QUORVELLA_RECORD_DIR was not refused: {refused}")
    for arguments in (["load", str(hostile)], ["save", "--dir", str(hostile)], ["--help"], []):
        done = house.helper_run(b, arguments, input=save_request("77", "Arg"), env=evil)
        check(done.returncode == 2, f"the arguments {arguments} were not refused: {done}")
    saved = house.helper_run(b, ["save"], input=save_request("6", "Bruno"), env=evil)
    check((saved.returncode, saved.stdout) == (0, b"saved\n"), f"a hostile environment broke the save: {saved}")
    loaders = marker.read_text().split() if marker.exists() else []
    check(str(house.helper) not in loaders and loaders, f"the programs that loaded the library: {loaders}")
    check(house.pair() == (b"6\r\n", b"Bruno\r\n"), f"the record is {house.pair()}")
    check(sorted(hostile.rglob("*")) == sorted(planted + [marker]),
          f"the helper wrote into the user's own directory: {sorted(hostile.rglob('*'))}")
    log("a hostile environment, planted files and arguments changed nothing")


# --- attacks --------------------------------------------------------------------

def attacks(house):
    a, b, c = house.users
    installed_as_designed(house)
    check(house.helper_run(a, ["save"], input=save_request("10", "Anna")).returncode == 0, "first save")
    pairs = {(b"10\r\n", b"Anna\r\n")}

    def whole():
        """The pair a fresh reader sees is one of the pairs ever stored."""
        done = house.helper_run(c, ["load"])
        check(done.returncode == 0, f"the load after the attack failed: {done}")
        head, _, body = done.stdout.partition(b"\n")
        sizes = [int(n) for n in head.split()[1:]]
        seen = (body[:sizes[0]], body[sizes[0]:])
        check(seen in pairs and house.pair() in pairs, f"a mixed record: {seen}, files {house.pair()}")
        return seen

    def closed(*fds):
        return lambda: [os.close(fd) for fd in fds]

    # Standard descriptors closed or odd: the record is stored, or nothing happens.
    done = house.helper_run(b, ["load"], preexec_fn=closed(0, 1, 2))
    check(done.returncode == 0, f"load with no standard descriptors: {done.returncode}")
    done = house.helper_run(b, ["save"], input=save_request("11", "Bruno"), preexec_fn=closed(1, 2))
    check(done.returncode == 0, f"save with no standard output: {done.returncode}")
    pairs.add((b"11\r\n", b"Bruno\r\n"))
    check(whole() == (b"11\r\n", b"Bruno\r\n"), "the save without output was not stored")
    home = os.open(house.homes[b], os.O_RDONLY | os.O_DIRECTORY)
    try:
        done = subprocess.run(house.as_user(b, [str(house.helper), "save"]), stdin=home, capture_output=True,
                              env={"PATH": "/usr/bin:/bin"}, timeout=30)
    finally:
        os.close(home)
    check(done.returncode == 3, f"a directory as input gave {done.returncode}")
    log("closed and odd standard descriptors: stored or refused, never torn")

    # Huge and malformed input.
    for request in (b"1" * (50 << 20), b"save 2 4\n12Anna trailing", b"save 5 4\n1e999Anna",
                    b"save 2 3\n12\xff\xfe\xfd", b"\0" * 100):
        done = house.helper_run(b, ["save"], input=request, timeout=60)
        check(done.returncode == 3, f"the input {request[:20]!r}... gave {done.returncode}")
    check(whole() == (b"11\r\n", b"Bruno\r\n"), "bad input changed the record")
    log("huge and malformed input refused")

    # Limits set before the helper starts.
    for limit, value in ((resource.RLIMIT_FSIZE, 0), (resource.RLIMIT_NOFILE, 3)):
        def limited(limit=limit, value=value):
            resource.setrlimit(limit, (value, value))
        done = house.helper_run(b, ["save"], input=save_request("12", "Limit"), preexec_fn=limited)
        check(done.returncode > 0, f"the limit {limit}={value} gave {done.returncode}")
        check(whole() == (b"11\r\n", b"Bruno\r\n"), f"the limit {limit} changed the record")
    log("file-size and open-file limits: the save fails whole")

    # SIGKILL at each call of each file step of a save, in turn, until a save
    # gets past that step's last call.
    score = 20
    kills = 0
    for step in ("write", "fsync", "fdatasync", "rename", "renameat", "renameat2", "unlinkat",
                 "ftruncate", "flock"):
        for when in range(1, 40):
            score += 1
            pairs.add((f"{score}\r\n".encode(), f"Kill {step} {when}\r\n".encode()))
            done = subprocess.run(["strace", "-f", "-qq", "-o", "/dev/null",
                                   "-e", f"inject={step}:signal=SIGKILL:when={when}",
                                   *house.as_user(b, [str(house.helper), "save"])],
                                  input=save_request(str(score), f"Kill {step} {when}"), capture_output=True,
                                  env={"PATH": "/usr/bin:/bin"}, timeout=30)
            whole()
            if done.returncode == 0:
                break
            check(done.returncode in (-9, 137), f"the save under strace ended {done.returncode}: {done.stderr}")
            kills += 1
        else:
            raise Failure(f"every save was killed at {step}: the sweep never got past it")
        # Stored under strace too: the helper kept its privilege there, so the kills hit its saves.
        check(house.pair() == (f"{score}\r\n".encode(), f"Kill {step} {when}\r\n".encode()),
              f"the save that got through left {house.pair()}")
    check(kills >= 5, f"only {kills} kills: the sweep missed the save")
    log(f"SIGKILL at each of {kills} file steps: always a whole pair")

    # SIGSTOP in the middle of a save: the others get the busy box; then it is
    # killed, and nothing is lost or mixed.
    score += 1
    pairs.add((f"{score}\r\n".encode(), b"Stopped\r\n"))
    stopper = subprocess.Popen(["strace", "-f", "-qq", "-o", "/dev/null",
                                "-e", "inject=fsync:signal=SIGSTOP:when=1",
                                *house.as_user(a, [str(house.helper), "save"])],
                               stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               env={"PATH": "/usr/bin:/bin"})
    house.stopped.append(stopper.pid)
    stopper.stdin.write(save_request(str(score), "Stopped"))
    stopper.stdin.close()
    helper_pid = None
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline and helper_pid is None:
        for pid in Path("/proc").iterdir():
            try:
                if pid.name.isdigit() and (pid / "comm").read_text().strip() == "quorvella-recor" \
                        and "T" in (pid / "stat").read_text().split(") ")[1].split()[0].upper():
                    helper_pid = int(pid.name)
            except OSError:
                pass
        time.sleep(0.01)
    check(helper_pid, "the helper never stopped in its save")
    house.stopped.append(helper_pid)
    seen, end = house.play(b, "Bruno", score + 5)
    check(end == BUSY, f"with a save stopped mid-way another player's game ended {end!r}")
    os.kill(helper_pid, signal.SIGKILL)
    stopper.wait(timeout=10)
    whole()
    seen, end = house.play(c, "Zoë", score + 6)
    check(end == "saved", f"after the stopped save was killed the next save ended {end!r}")
    check(house.pair() == (f"{score + 6}\r\n".encode(), "Zoë\r\n".encode("cp1252")),
          f"the record is {house.pair()}")
    log("SIGSTOP mid-save: the busy box for the others; killed, nothing lost")


def inner(argv):
    cmake, build_dir, player_tool, scenario = argv[1:5]
    house = House(cmake, build_dir, player_tool, os.environ[INNER].split(), os.environ[WORK])
    try:
        {"players": players, "attacks": attacks}[scenario](house)
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        return 1
    finally:
        house.close()
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(inner(sys.argv) if INNER in os.environ else outer(sys.argv))
