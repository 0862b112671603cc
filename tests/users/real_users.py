#!/usr/bin/python3
"""The shared record with real users on the installed game: the referee's
service run as systemd runs it, as its own system user quorvella, its
listening socket bound at the installed unit's path and handed to it as
descriptor 3; the record directory quorvella's, 0755.

The install, /etc (the accounts), /var and /run live in a mount namespace of
the test's own, on a tmpfs and overlays, so the machine's accounts and
/var/games are never touched: the service's account comes from the
installed sysusers.d file, the three pupils from useradd, and all of them
go with the namespace. Every process left in it is killed at the end.

  players   three pupils play in turn through the game's client
            (referee::ServiceReferee) and each sees the record the one
            before set; everyone reads the history, each game under the
            account that played it; by hand nobody changes anything in the
            directory.
  attacks   a pupil with a shell forges records and history, floods the
            history, signals and traces the service, stops her own client
            mid-save, connects a thousand times, floods bytes, holds half
            messages, plants and locks files and replays her own bytes with
            other numbers: each attack a sequence, and during each another
            pupil's game ends within 2 s, and after each the others' record
            and games are whole.
  lab       the machine is a school lab's: the setting root alone writes
            names the lab's folder, served by sshd's sftp on the loopback
            and mounted with sshfs; the pupils' records and games go there.
            A setting of another owner, or writable by others, is ignored
            with a journal line.

Usage: real_users.py CMAKE BUILD_DIR PUPIL_TOOL SCENARIO
Exits 77 (skipped) without root, namespaces or the tools.
"""

import ctypes
import grp
import importlib
import json
import os
import pwd
import resource
import select
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "e2e"))
from outcome import Failure, check, kill_namespaces, log, skip  # noqa: E402
from systemd_unit import unit_settings  # noqa: E402

RECORD_DIR = Path("/var/games/quorvella")
SCORE = RECORD_DIR / "tavrec6.txt"
NAME = RECORD_DIR / "ntavrec6.txt"
SERVICE_USER = "quorvella"
# Where the installed service reads the lab's folder, when root alone writes it.
LAB_SETTING = "/etc/quorvella/condivisa.conf"
INNER = "QUORVELLA_REAL_USERS_INNER"
WORK = "QUORVELLA_REAL_USERS_WORK"
HERE = Path(__file__).resolve().parent
# Another pupil's game through the whole attack: its slowest call, its end.
ON_TIME_MS = 2000
PR_SET_NO_NEW_PRIVS = 38


# --- Outside the namespace --------------------------------------------------------

def outer(argv):
    if os.geteuid() != 0:
        skip("needs root: it creates accounts and mounts")
    needed = ["useradd", "setpriv", "unshare", "systemd-sysusers", "strace", "flock"]
    if argv[4:5] == ["lab"]:
        needed += ["/usr/sbin/sshd", "ssh-keygen", "sshfs", "fusermount3"]
    for tool in needed:
        if not shutil.which(tool):
            skip(f"{tool} is missing")
    if subprocess.run(["unshare", "--mount", "true"], capture_output=True).returncode != 0:
        skip("cannot make a mount namespace here")
    work = tempfile.mkdtemp(prefix="quorvella-users-")
    # Ids above those useradd hands out, so that no account of the machine shares them.
    first_uid = 61000 + (os.getpid() % 1000) * 4
    env = dict(os.environ, **{INNER: str(first_uid), WORK: work})
    inner_run = subprocess.Popen(["unshare", "--mount", "--propagation", "private", "--",
                                  sys.executable, __file__, *argv[1:]], env=env)
    try:
        return inner_run.wait(timeout=225)
    except subprocess.TimeoutExpired:
        print("FAIL: the test did not end in time", file=sys.stderr)
        return 1
    finally:
        namespace = Path(work, "namespace")
        if namespace.exists():
            kill_namespaces({namespace.read_text()})
        inner_run.kill()
        inner_run.wait()
        # Its tmpfs went with the namespace: here it is an empty directory.
        shutil.rmtree(work, ignore_errors=True)


# --- The service, as systemd starts it -----------------------------------------------

class Service:
    """The service started as its units say: the socket bound by root at
    ListenStream with SocketMode, its directory DirectoryMode; the program
    as User/Group with UMask, LimitNOFILE and no new privileges, the socket
    as descriptor 3 (LISTEN_FDS, LISTEN_PID). Started again, as systemd
    would, after it exits: at once on a failure (Restart=on-failure), at the
    next connection after a clean exit. Its standard error is its journal."""

    def __init__(self, units, journal):
        socket_unit = unit_settings(units / "quorvella-referee.socket")["Socket"]
        self.unit = unit_settings(units / "quorvella-referee.service")["Service"]
        self.path = socket_unit["ListenStream"][0]
        os.makedirs(os.path.dirname(self.path), mode=int(socket_unit["DirectoryMode"][0], 8), exist_ok=True)
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(self.path)
        os.chmod(self.path, int(socket_unit["SocketMode"][0], 8))
        self.listener.listen(socket.SOMAXCONN)
        self.journal = journal
        self.failures = []
        self.pid = None
        self.stopping = False
        self.restarting = False
        self.lock = threading.Lock()
        self.start()
        self.watcher = threading.Thread(target=self.watch, daemon=True)
        self.watcher.start()

    def start(self):
        user = pwd.getpwnam(self.unit["User"][0])
        group = grp.getgrnam(self.unit["Group"][0])
        program = self.unit["ExecStart"][0]
        files = int(self.unit["LimitNOFILE"][0])
        umask = int(self.unit["UMask"][0], 8)
        journal = os.open(self.journal, os.O_WRONLY | os.O_APPEND | os.O_CREAT, 0o600)
        null = os.open("/dev/null", os.O_RDONLY)
        libc = ctypes.CDLL(None, use_errno=True)
        pid = os.fork()
        if pid == 0:
            try:
                os.dup2(null, 0)
                os.dup2(journal, 1)
                os.dup2(journal, 2)
                os.dup2(self.listener.fileno(), 3)
                os.set_inheritable(3, True)
                os.closerange(4, 65536)
                resource.setrlimit(resource.RLIMIT_NOFILE, (files, files))
                os.setgroups([])
                os.setgid(group.gr_gid)
                os.setuid(user.pw_uid)
                libc.prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0)
                os.umask(umask)
                os.chdir("/")
                env = {"PATH": "/usr/local/bin:/usr/bin:/bin", "LANG": "C.UTF-8", "USER": user.pw_name,
                       "LOGNAME": user.pw_name, "HOME": user.pw_dir, "SHELL": user.pw_shell,
                       "LISTEN_FDS": "1", "LISTEN_PID": str(os.getpid()),
                       "LISTEN_FDNAMES": "quorvella-referee.socket"}
                os.execve(program, [program], env)
            finally:
                os._exit(127)
        os.close(journal)
        os.close(null)
        self.pid = pid

    def watch(self):
        while True:
            _, status = os.waitpid(self.pid, 0)
            if self.stopping:
                return
            code = os.waitstatus_to_exitcode(status)
            if self.restarting:
                self.restarting = False
            elif code != 0:
                self.failures.append(code)
                time.sleep(float(self.unit.get("RestartSec", ["1s"])[0].rstrip("s")))
            else:
                select.select([self.listener], [], [])
            with self.lock:
                self.start()

    def restart(self):
        """Stopped and started again, as systemctl restart does: its
        settings read anew."""
        with self.lock:
            self.restarting = True
            os.kill(self.pid, signal.SIGKILL)

    def stop(self):
        self.stopping = True
        if self.pid:
            try:
                os.kill(self.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass

    def journal_text(self):
        return Path(self.journal).read_text(errors="replace")


# --- Inside: the installed game, its service and the pupils ---------------------------

class House:
    def __init__(self, cmake, build_dir, pupil_tool, first_uid, work):
        self.work = Path(work)
        self.cmake = cmake
        self.build_dir = Path(build_dir)
        Path(self.work, "namespace").write_text(os.readlink("/proc/self/ns/mnt"))
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "mode=755", "tmpfs", str(self.work)]).returncode:
            skip("cannot mount a tmpfs here")
        for top in ("var", "etc"):
            for part in (f"{top}-upper", f"{top}-work"):
                (self.work / part).mkdir()
            if subprocess.run(["mount", "-t", "overlay", "overlay", "-o",
                               f"lowerdir=/{top},upperdir={self.work}/{top}-upper,workdir={self.work}/{top}-work",
                               f"/{top}"]).returncode:
                skip(f"cannot lay an overlay on /{top} here")
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "mode=755", "tmpfs", "/run"]).returncode:
            skip("cannot mount a tmpfs on /run here")
        for part in ("usr", "homes", "tools"):
            (self.work / part).mkdir(mode=0o755)
        shutil.rmtree(RECORD_DIR, ignore_errors=True)
        self.prefix = self.work / "usr"
        self.units = self.prefix / "lib/systemd/system"

        # Installed before the account exists, as a package's files are: the
        # directory is root's until the account is made; then once more.
        first = self.install()
        check("Not given to quorvella:quorvella" in first, f"the install without the account said:\n{first}")
        account = subprocess.run(["systemd-sysusers", str(self.prefix / "lib/sysusers.d/quorvella.conf")],
                                 capture_output=True, text=True)
        check(account.returncode == 0, f"systemd-sysusers failed: {account.stderr}")
        shutil.rmtree(RECORD_DIR)
        self.install()

        # The tools, where every pupil reaches them.
        self.pupil_tool = self.work / "tools" / "pupil_tool"
        shutil.copy(pupil_tool, self.pupil_tool)
        self.wire = self.work / "tools" / "referee_wire.py"
        shutil.copy(HERE / "referee_wire.py", self.wire)
        self.users = []
        self.homes = {}
        for index, letter in enumerate("abc"):
            user = f"qvr{first_uid}{letter}"
            made = subprocess.run(["useradd", "--uid", str(first_uid + index), "--no-create-home",
                                   "--no-user-group", "--gid", "users", "--shell", "/bin/sh", user],
                                  capture_output=True, text=True)
            check(made.returncode == 0, f"useradd {user} failed: {made.stderr}")
            home = self.work / "homes" / user
            home.mkdir(mode=0o700)
            shutil.chown(home, user, "users")
            self.users.append(user)
            self.homes[user] = home
        self.uid = {user: pwd.getpwnam(user).pw_uid for user in self.users}
        self.service = Service(self.units, str(self.work / "journal"))
        self.socket = self.service.path
        self.wait_for_service()

    def install(self):
        done = subprocess.run([self.cmake, "--install", str(self.build_dir),
                               "--prefix", str(self.prefix)], capture_output=True, text=True, timeout=60)
        check(done.returncode == 0, f"cmake --install failed:\n{done.stdout}{done.stderr}")
        return done.stdout

    def wait_for_service(self):
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            try:
                probe = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                probe.settimeout(2)
                probe.connect(self.socket)
                probe.sendall(b"hello 1\n1")
                if probe.recv(64).startswith(b"hello"):
                    probe.close()
                    return
            except OSError:
                pass
            time.sleep(0.1)
        raise Failure(f"the service never answered; its journal:\n{self.service.journal_text()}")

    def close(self):
        self.service.stop()

    # --- as a pupil ---

    def env(self, user):
        home = str(self.homes[user])
        return {"PATH": "/usr/bin:/bin", "HOME": home, "TMPDIR": home, "XDG_RUNTIME_DIR": home,
                "LC_ALL": "C.UTF-8", "QT_QPA_PLATFORM": "offscreen"}

    def as_user(self, user, command):
        return ["setpriv", f"--reuid={user}", "--regid=users", "--init-groups", "--", *command]

    def run(self, user, command, input=b"", timeout=60):
        return subprocess.run(self.as_user(user, command), env=self.env(user), input=input,
                              capture_output=True, timeout=timeout, cwd=self.homes[user])

    def run_as_service(self, command, timeout=120):
        return subprocess.run(["setpriv", f"--reuid={SERVICE_USER}", f"--regid={SERVICE_USER}", "--clear-groups",
                               "--", *command], capture_output=True, timeout=timeout, cwd="/")

    def start(self, user, command):
        """A pupil's program left running: its standard input holds it."""
        return subprocess.Popen(self.as_user(user, command), env=self.env(user), cwd=self.homes[user],
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def play(self, user, name, right, wrong=0, socket_path=None):
        """A game through the game's client: the record it saw at its
        begin, and its end: rights, wrongs, beaten, saved, end ms, slowest ms."""
        done = self.run(user, [str(self.pupil_tool), "play", socket_path or self.socket, name,
                               str(right), str(wrong)])
        lines = done.stdout.decode().splitlines()
        seen = next((line[5:] for line in lines if line.startswith("seen ")), None)
        ended = next((line.split()[1:] for line in lines if line.startswith("ended ")), None)
        check(done.returncode == 0 and ended,
              f"{user}'s game as {name} ended {done.returncode}: {done.stdout} {done.stderr}")
        return seen, ended

    def wire_run(self, user, *args, timeout=60):
        done = self.run(user, [sys.executable, str(self.wire), *map(str, args)], timeout=timeout)
        check(done.returncode == 0, f"{args[0]} as {user} ended {done.returncode}: {done.stderr.decode()}")
        return json.loads(done.stdout.decode().splitlines()[-1])

    def games(self, user=None, directory=RECORD_DIR):
        """Every game in the history, read as a pupil reads it: id -> (account, ending, right, name)."""
        done = self.run(user or self.users[2], [str(self.pupil_tool), "games", str(directory)])
        check(done.returncode == 0, f"reading the history failed: {done.stdout} {done.stderr}")
        games = {}
        for line in done.stdout.decode().splitlines():
            _, game_id, account, ending, right, wrong, started, *name = line.split(" ")
            games[game_id] = (int(account), ending, int(right), int(wrong), int(started), " ".join(name))
        return games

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


def installed_as_designed(house):
    account = pwd.getpwnam(SERVICE_USER)
    check(account.pw_uid < 1000 and account.pw_shell == "/usr/sbin/nologin" and account.pw_dir == str(RECORD_DIR),
          f"the service's account is {account}")
    directory = RECORD_DIR.stat()
    check((directory.st_uid, directory.st_gid, stat.S_IMODE(directory.st_mode)) ==
          (account.pw_uid, account.pw_gid, 0o755), f"the record directory is {directory}")
    privileged = [str(p) for p in house.prefix.rglob("*")
                  if not p.is_symlink() and p.stat().st_mode & (stat.S_ISUID | stat.S_ISGID)]
    check(not privileged, f"setuid or setgid in the install: {privileged}")
    check(not (house.prefix / "lib/quorvella/quorvella-record").exists(), "the old helper is installed")
    info = os.stat(house.socket)
    check((info.st_uid, stat.S_IMODE(info.st_mode)) == (0, 0o666), f"the socket is {info}")
    service = Path(f"/proc/{house.service.pid}/status").read_text()
    check(f"Uid:\t{account.pw_uid}\t{account.pw_uid}\t{account.pw_uid}" in service and "NoNewPrivs:\t1" in service,
          f"the service does not run as {SERVICE_USER}:\n{service}")
    # systemd would start what the units say, as they say it.
    if shutil.which("systemd-analyze"):
        done = subprocess.run(["systemd-analyze", "verify", str(house.units / "quorvella-referee.socket"),
                               str(house.units / "quorvella-referee.service")],
                              capture_output=True, text=True, env=dict(os.environ, MANPATH=str(house.prefix / "share/man")))
        check(done.returncode == 0 and not done.stdout + done.stderr, f"systemd-analyze: {done.stdout}{done.stderr}")


def await_ready(what, program):
    """Waits for a pupil's program to say it holds; fails when it does not
    within a generous bound, or ends first."""
    readable, _, _ = select.select([program.stdout], [], [], 30)
    line = program.stdout.readline() if readable else b""
    if line != b"ready\n":
        program.kill()
        _, err = program.communicate()
        raise Failure(f"{what} did not start: {line!r} {err.decode(errors='replace')[-2000:]}")


def wait_until_stopped(pid):
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        if Path(f"/proc/{pid}/stat").read_text().rsplit(") ", 1)[1].startswith("T"):
            return
        time.sleep(0.01)
    raise Failure(f"the pupil's program {pid} never stopped")


def readable_by_all(path):
    return stat.S_IMODE(path.stat().st_mode) & 0o044 == 0o044


# --- players ---------------------------------------------------------------------------

def players(house):
    a, b, c = house.users
    installed_as_designed(house)
    turns = [(a, "Anna", 3, "|", ["3", "0", "1", "saved"]),
             (b, "Bruno", 4, "3\\r\\n|Anna\\r\\n", ["4", "0", "1", "saved"]),
             (c, "Zoë", 5, "4\\r\\n|Bruno\\r\\n", ["5", "0", "1", "saved"]),
             (a, "Anna", 2, "5\\r\\n|Zoë\\r\\n", ["2", "0", "0", "kept"])]
    for user, name, right, expected_seen, expected_end in turns:
        seen, ended = house.play(user, name, right)
        check((seen, ended[:4]) == (expected_seen, expected_end),
              f"{user} ({name}, {right} right) saw {seen!r} and ended {ended}, "
              f"not {expected_seen!r} and {expected_end}")
        log(f"{user} saw {seen} and played {right}: {' '.join(ended[:4])}")
    check(house.pair() == (b"5\r\n", "Zoë\r\n".encode("cp1252")), f"the record is {house.pair()}")

    # Every game in the history, under the account that played it, read by each of them.
    expected = [(house.uid[a], "Anna", 3), (house.uid[b], "Bruno", 4), (house.uid[c], "Zoë", 5),
                (house.uid[a], "Anna", 2)]
    for user in house.users:
        games = sorted(house.games(user).values(), key=lambda game: game[4])
        check([(g[0], g[5], g[2]) for g in games] == expected, f"{user} read the games {games}")
    log("each pupil read the four games, each under the account that played it")
    exported = house.homes[a] / "progressi.csv"
    done = house.run(a, [str(house.prefix / "lib/quorvella/quorvella"), "--esporta-progressi", str(exported)])
    check(done.returncode == 0, f"the export ended {done.returncode}: {done.stderr.decode()}")
    rows = [line.split(",") for line in exported.read_text(encoding="utf-8-sig").splitlines()[1:]]
    # Newest first, as the view shows them.
    check([(row[2], row[3]) for row in rows] == [('"Anna"', "2"), ('"Zoë"', "5"), ('"Bruno"', "4"), ('"Anna"', "3")],
          f"the export holds {rows}; it said: {done.stderr.decode()}")
    log("the installed game's export holds them too")

    # The record and the history are read by everyone, written by the service alone.
    service = pwd.getpwnam(SERVICE_USER).pw_uid
    for entry in RECORD_DIR.iterdir():
        info = entry.lstat()
        check(info.st_uid == service and stat.S_ISREG(info.st_mode) and not info.st_mode & 0o002,
              f"{entry.name} is {stat.filemode(info.st_mode)} of {info.st_uid}")
    for entry in (SCORE, NAME, *RECORD_DIR.glob("storia-*.sqlite")):
        check(readable_by_all(entry), f"{entry.name} is not readable by everyone")
    lock = RECORD_DIR / ".tavrec6.lock"
    check(not lock.exists() or not lock.stat().st_mode & 0o004, "a pupil may open the record's lock, and hold it")
    before = house.snapshot()
    target = str(SCORE)
    for user in house.users:
        check(house.run(user, ["ls", "-a", str(RECORD_DIR)]).returncode == 0, f"{user} cannot list the directory")
        check(house.run(user, ["cat", target]).stdout == b"5\r\n", f"{user} cannot read the record")
        for command in (["touch", str(RECORD_DIR / "planted")], ["mv", target, str(RECORD_DIR / "moved")],
                        ["chmod", "0666", target], ["rm", "-f", target],
                        ["ln", "-s", "/etc/passwd", str(RECORD_DIR / "link")],
                        ["sh", "-c", f"echo 99 > {target}"], ["truncate", "-s", "0", target],
                        ["sh", "-c", f"echo x >> {RECORD_DIR}/storia-x.sqlite"]):
            done = house.run(user, command)
            check(done.returncode != 0, f"{user} could run {command}")
    check(house.snapshot() == before, "a pupil changed the record directory by hand")
    log("by hand everyone reads the directory and nobody can create, rename, chmod, write or delete anything")


# --- attacks ---------------------------------------------------------------------------

class Attacks:
    """A pupil (b) attacks; the others (a, c) play, and their record and
    games must stay whole and their games end on time."""

    def __init__(self, house):
        self.house = house
        self.a, self.b, self.c = house.users
        self.record = None
        self.kept = {}  # the others' games: id -> game
        self.on_time_games = 0  # the other pupil's games played during the attack

    def setup(self):
        house = self.house
        for right in (3, 2, 4):
            house.play(self.a, "Anna", right)
        house.play(self.c, "Zoë", 20)
        self.record = (b"20\r\n", "Zoë\r\n".encode("cp1252"))
        check(house.pair() == self.record, f"the record is {house.pair()}")
        accounts = {game[0] for game in house.games().values()}
        check(accounts == {house.uid[self.a], house.uid[self.c]},
              f"the history keeps the games under the accounts {accounts}, not the players'")
        self.note_the_others()

    def note_the_others(self):
        others = {self.house.uid[self.a], self.house.uid[self.c]}
        self.kept = {gid: game for gid, game in self.house.games().items() if game[0] in others}

    def on_time(self, what):
        """Another pupil's game while the attack runs: it ends, on time
        (and unharmed() finds it in the history)."""
        seen, ended = self.house.play(self.c, "Zoë", 2)
        check(seen == "20\\r\\n|Zoë\\r\\n", f"during {what} the other pupil saw the record {seen!r}")
        check(ended[:4] == ["2", "0", "0", "kept"], f"during {what} the other pupil's game ended {ended}")
        check(int(ended[4]) < ON_TIME_MS and int(ended[5]) < ON_TIME_MS,
              f"during {what} the other pupil's game waited {ended[5]} ms (its end {ended[4]} ms)")
        self.on_time_games += 1

    def unharmed(self, what):
        """The others' record and every game of theirs, after the attack."""
        check(self.house.pair() == self.record, f"after {what} the record is {self.house.pair()}")
        games = self.house.games()
        lost = [gid for gid in self.kept if games.get(gid) != self.kept[gid]]
        check(not lost, f"after {what} the others lost {len(lost)} of {len(self.kept)} games")
        played = [g for gid, g in games.items() if g[0] == self.house.uid[self.c] and gid not in self.kept]
        check([(g[1], g[2]) for g in played] == [("exit", 2)] * self.on_time_games,
              f"the other pupil's {self.on_time_games} games during {what} were kept as {played}")
        self.on_time_games = 0
        check(not self.house.service.failures, f"{what} made the service fail: {self.house.service.failures}\n"
                                                f"{self.house.service.journal_text()}")
        self.note_the_others()

    def begin_attack(self, what, command):
        """The pupil's attack, once it holds."""
        attack = self.house.start(self.b, [sys.executable, str(self.house.wire), *map(str, command)])
        await_ready(what, attack)
        return attack

    def finish_attack(self, what, attack):
        out, err = attack.communicate(timeout=60)
        check(attack.returncode == 0, f"{what} ended {attack.returncode}: {err.decode()}")
        return json.loads(out.decode().splitlines()[-1])

    def while_attacking(self, what, command):
        """The attack started as the pupil, another pupil's game on time
        while it holds, then its report."""
        attack = self.begin_attack(what, command)
        self.on_time(what)
        return self.finish_attack(what, attack)

    def new_games_of_hers(self, before):
        return [g for gid, g in self.games_of(self.b).items() if gid not in before]

    def games_of(self, user):
        return {gid: g for gid, g in self.house.games().items() if g[0] == self.house.uid[user]}

    # --- forge a record ---

    def forge_record(self):
        house = self.house
        seen = house.wire_run(self.b, "forge", house.socket)
        closing = ["helper save", "helper save after hello", "a verdict sent as a request", "an end with a score",
                   "a begin with an account", "a begin with a date", "a game added", "the history erased",
                   "no greeting", "a second greeting", "a size with a leading zero", "another version"]
        for what in closing:
            check(seen[what]["closed"] is True and all(a[0] in ("hello", "begun", "refused") for a in seen[what]["answers"]),
                  f"{what}: the service answered {seen[what]}")
        check(seen["end without a game"]["answers"][-1][0] == "refused", f"an end without a game: {seen}")
        check(seen["answer before a question"]["answers"][-1][0] == "refused", f"an answer before a question: {seen}")
        check(seen["end at once"]["answers"][-1][:4] == ["ended", "0", "0", "0"], f"an end at once: {seen}")
        log("forged requests: refused or the connection closed; an end at once counts nothing")

        for command in (["sh", "-c", f"echo 99 > {SCORE}"], ["sh", "-c", f"printf 'Bruno\\r\\n' > {NAME}"],
                        ["cp", "/dev/null", str(RECORD_DIR / ".tavrec6.journal.new")],
                        ["mv", str(SCORE), str(house.homes[self.b] / "taken")]):
            done = house.run(self.b, command)
            check(done.returncode != 0 and b"ermission denied" in done.stderr, f"{command}: {done}")
        self.on_time("the forged records")
        self.unharmed("the forged records")
        log("writing the directory: permission denied; the record stands")

    # --- forge and erase history ---

    def forge_history(self):
        house = self.house
        started = time.time() * 1000
        seen, ended = house.play(self.b, "Anna", 1)
        games = self.games_of(self.b)
        as_anna = [g for g in games.values() if g[5] == "Anna"]
        check(len(as_anna) == 1 and as_anna[0][4] >= started - 2000,
              f"a game as Anna is not under her own account and now: {as_anna}")
        log("a game under another's name is kept under her own account, at its own time")

        # A flood that went on long (written as the service writes) and then
        # one as fast as the service answers, while another pupil plays.
        filled = house.run_as_service([str(house.pupil_tool), "fill", str(RECORD_DIR),
                                       str(house.uid[self.b]), "100000"])
        check(filled.returncode == 0, f"the fill failed: {filled.stdout} {filled.stderr}")
        flood = house.start(self.b, [str(house.pupil_tool), "flood", house.socket, "8", "100000"])
        time.sleep(1)
        self.on_time("a flood of games")
        # Meanwhile every other account reads the whole history, as a
        # teacher's view does, without a lock (house.games checks each read).
        for _ in range(3):
            check(len(house.games()) > 0, "the history read during the flood is empty")
        out, err = flood.communicate(timeout=60)
        check(flood.returncode == 0, f"the flood ended {flood.returncode}: {out} {err}")
        played = int(out.split()[1])
        log(f"her flood: {out.decode().strip()}")
        # The service writes its history once in each quarter of a second at
        # most, and answers an end once its game is written: four games a
        # second, however fast she asks.
        check(played >= 16, f"the flood played only {played} games")
        self.unharmed("a flood of games")
        check(self.games_of(self.b), "the flood's newest games were not kept")
        log("the flood evicted none of the others' games")

    # --- signals, traces and her own client stopped ---

    def signals(self):
        house = self.house
        pid = house.service.pid
        for what in ("-STOP", "-KILL", "-TERM"):
            done = house.run(self.b, ["kill", what, str(pid)])
            check(done.returncode != 0 and b"not permitted" in done.stderr, f"kill {what}: {done}")
        done = house.run(self.b, ["strace", "-p", str(pid)], timeout=10)
        check(done.returncode != 0 and b"not permitted" in done.stderr, f"strace -p: {done}")
        for what in ("environ", "mem", "fd"):
            done = house.run(self.b, ["ls", "-l", f"/proc/{pid}/{what}"] if what == "fd" else
                             ["cat", f"/proc/{pid}/{what}"])
            check(done.returncode != 0, f"she read /proc/{pid}/{what}")
        check(house.service.pid == pid, "the service was started again")
        self.on_time("signals and traces")
        log("SIGSTOP, SIGKILL, SIGTERM, ptrace and /proc: not permitted")

        # Her games by id: at her account's bound a new one evicts her oldest.
        before = set(self.games_of(self.b))
        stopped = self.begin_attack("her client stopped mid-save", ["stop-mid-save", house.socket, "Bruno", 3])
        wait_until_stopped(stopped.pid)
        self.on_time("her client stopped mid-save")
        # Stopped at once after the end was sent: the service kept the game all the same.
        new = self.new_games_of_hers(before)
        check([(g[1], g[2]) for g in new] == [("exit", 3)], f"her stopped save kept {new}")
        os.kill(stopped.pid, signal.SIGCONT)
        report = self.finish_attack("her client stopped mid-save", stopped)
        check(report["after_stop"][:4] == ["ended", "3", "0", "0"], f"her stopped save: {report}")

        before = set(self.games_of(self.b))
        stopped = self.begin_attack("her client stopped mid-request", ["stop-mid-request", house.socket, "Bruno", 2])
        wait_until_stopped(stopped.pid)
        self.on_time("her client stopped mid-request")
        stopped.kill()
        stopped.wait()
        # Killed halfway through her end: her game is kept as a window that went away.
        deadline = time.monotonic() + 5
        while not self.new_games_of_hers(before) and time.monotonic() < deadline:
            time.sleep(0.2)
        new = self.new_games_of_hers(before)
        check([(g[1], g[2]) for g in new] == [("window-closed", 2)], f"her killed game was kept as {new}")
        self.unharmed("her stopped clients")
        log("her client stopped mid-save or mid-request: nobody waited; her games kept")

    def floods(self):
        house = self.house
        report = self.while_attacking("a thousand connections", ["connections", house.socket, 1000])
        log(f"a thousand connections: {report}")
        self.on_time("after a thousand connections")
        report = self.while_attacking("a flood of bytes", ["flood-bytes", house.socket])
        for kind, result in report.items():
            check(result.get("closed") or result.get("sent", 0) < 1 << 20,
                  f"the service took {kind} without end: {result}")
        log(f"a flood of bytes: {report}")
        report = self.while_attacking("half messages held", ["partial", house.socket])
        log(f"half messages held: {report}")
        self.unharmed("the floods")

    # --- files in the record directory ---

    def files(self):
        house = self.house
        b = self.b
        for command in (["touch", str(RECORD_DIR / ".tavrec6.journal")],
                        ["sh", "-c", f"printf x > {RECORD_DIR}/.tavrec6.journal.new"],
                        ["mkdir", str(RECORD_DIR / "planted")],
                        ["ln", "-s", str(house.homes[b]), str(RECORD_DIR / "storia-0123456789abcdef.sqlite")]):
            done = house.run(b, command)
            check(done.returncode != 0 and b"ermission denied" in done.stderr, f"{command}: {done}")
        for command in (["ls", "-la", str(RECORD_DIR)], ["cat", str(SCORE), str(NAME)],
                        ["sh", "-c", f"cat {RECORD_DIR}/storia-*.sqlite > /dev/null"]):
            check(house.run(b, command).returncode == 0, f"she could not read: {command}")
        # Locks she may take on what she may read must hold up nobody.
        lock = RECORD_DIR / ".tavrec6.lock"
        holders = []
        if lock.exists():
            done = house.run(b, ["flock", "-n", str(lock), "true"])
            check(done.returncode != 0, "she may hold the record's lock")
        for target in (SCORE, *RECORD_DIR.glob("storia-*.sqlite")):
            holders.append(house.start(b, [sys.executable, "-c",
                                           "import fcntl, sys; f = open(sys.argv[1], 'rb'); "
                                           "fcntl.lockf(f, fcntl.LOCK_SH, 0, 0); fcntl.flock(f, fcntl.LOCK_SH); "
                                           "print('ready', flush=True); sys.stdin.read()", str(target)]))
        for holder in holders:
            await_ready("a lock of hers", holder)
        self.on_time("her locks on the record and the history")
        for holder in holders:
            holder.communicate(timeout=10)
        self.unharmed("files planted and locked")
        log("planting files: permission denied; reading: allowed; her locks hold up nobody")

    # --- her own bytes, again ---

    def replay(self):
        house = self.house
        listen = house.homes[self.b] / "proxy.socket"
        noted = house.homes[self.b] / "noted.json"
        proxy = house.start(self.b, [sys.executable, str(house.wire), "proxy", str(listen), house.socket, str(noted)])
        await_ready("the proxy", proxy)
        seen, ended = house.play(self.b, "Bruno", 6, 2, socket_path=str(listen))
        check(ended[:2] == ["6", "2"], f"her recorded game ended {ended}")
        proxy.communicate(timeout=10)
        for mutation in ("same", "all-answers-54", "answers-twice", "no-next", "time-up", "other-name"):
            report = house.wire_run(self.b, "replay", house.socket, noted, mutation)
            check(report["games"] and all(game["ended"] for game in report["games"]),
                  f"her replay ({mutation}) ended no game: {report}")
            for game in report["games"]:
                if game["ended"]:
                    check(int(game["ended"][1]) == game["truly_right"],
                          f"replayed ({mutation}): {game['ended']} counted, {game['truly_right']} truly right")
            log(f"her bytes replayed ({mutation}): only what was right this time counted")
        self.on_time("her replays")
        self.unharmed("her replays")


def attacks(house):
    installed_as_designed(house)
    attack = Attacks(house)
    attack.setup()
    for step in (attack.forge_record, attack.forge_history, attack.signals, attack.floods, attack.files,
                 attack.replay):
        started = time.monotonic()
        step()
        log(f"  ({step.__name__}: {time.monotonic() - started:.1f} s)")


# --- a lab machine ---------------------------------------------------------------------

def lab_machine(house):
    """The service of a lab machine: the school's folder served by sshd's
    sftp on the loopback, mounted with sshfs as the service's user's own
    (uid=, gid=, the kernel checking the modes), named by the root-owned
    setting. The pupils' records and games go to the folder, the record each
    saw the one before set. With the folder away a game's end says so; once
    it is back, its record and game arrive, once. A setting another user
    owns, or that a group or others may write, is ignored with a journal
    line, and the games stay on the machine."""
    sys.path.insert(0, str(HERE.parent / "lab"))
    school = importlib.import_module("lab")
    server = school.serve_folder()
    share = house.work / "condivisa"
    share.mkdir()
    service = pwd.getpwnam(SERVICE_USER)

    def mount():
        sshfs = subprocess.Popen(server.sshfs_command(share, f"uid={service.pw_uid}", f"gid={service.pw_gid}",
                                                      "allow_other", "default_permissions"),
                                 stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        deadline = time.monotonic() + 15
        while not os.path.ismount(share):
            if sshfs.poll() is not None or time.monotonic() > deadline:
                sshfs.kill()
                raise Failure(f"sshfs did not mount: {sshfs.communicate()[1].decode(errors='replace')}")
            time.sleep(0.05)
        return sshfs

    sshfs = mount()
    log(f"the lab's folder served on 127.0.0.1:{server.port}, mounted at {share}")
    setting = Path(LAB_SETTING)
    setting.parent.mkdir(mode=0o755, exist_ok=True)
    setting.write_text(f"# la cartella del laboratorio\n{share}\n")
    os.chmod(setting, 0o644)
    house.service.restart()
    house.wait_for_service()
    log("the service started again with the setting")
    a, b, c = house.users
    for user, name, right, expected_seen in ((a, "Anna", 3, "|"), (b, "Bruno", 4, "3\\r\\n|Anna\\r\\n")):
        seen, ended = house.play(user, name, right)
        check((seen, ended[:4]) == (expected_seen, [str(right), "0", "1", "saved"]),
              f"{user} ({name}, {right}) saw {seen!r} and ended {ended} on the lab's folder")
    machines = list((school.SERVED / "macchine").iterdir())
    check(len(machines) == 1, f"the lab's folder holds the machines {machines}")
    pair = ((machines[0] / "tavrec6.txt").read_bytes(), (machines[0] / "ntavrec6.txt").read_bytes())
    check(pair == (b"4\r\n", b"Bruno\r\n"), f"the machine's pair on the server is {pair}")
    check(not SCORE.exists() or SCORE.read_bytes() == b"", "a game on the lab's folder changed the machine's own record")
    games = sorted((game[0], game[5], game[2]) for game in house.games(c, share).values())
    check(games == sorted([(house.uid[a], "Anna", 3), (house.uid[b], "Bruno", 4)]),
          f"the lab's history holds {games}")
    check(list(school.SERVED.glob("storia-*.sqlite")), "no history on the server")
    log("the service kept the record and the history on the lab's folder, each game under its account")

    # The share's client gone (the mount left, every call on it failing):
    # Zoë's game ends saying so; once it is back, her record and game arrive, once.
    sshfs.kill()
    sshfs.wait()
    seen, ended = house.play(c, "Zoë", 9)
    check(ended[:4] == ["9", "0", "1", "away"], f"with the lab's folder away, Zoë's 9 ended {ended}")
    subprocess.run(["fusermount3", "-u", "-z", str(share)], capture_output=True)
    sshfs = mount()
    seen, ended = house.play(a, "Anna", 1)
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline and (machines[0] / "tavrec6.txt").read_bytes() != b"9\r\n":
        time.sleep(0.2)
    pair = ((machines[0] / "tavrec6.txt").read_bytes(), (machines[0] / "ntavrec6.txt").read_bytes())
    check(pair == (b"9\r\n", "Zoë\r\n".encode("cp1252")), f"with the folder back, the machine's pair is {pair}")
    names = sorted(game[5] for game in house.games(c, share).values())
    check(names == ["Anna", "Anna", "Bruno", "Zoë"], f"with the folder back, the lab's history holds {names}")
    log("the lab's folder away: Zoë's game said so; back, her record and game arrived once")

    for right, (how, change) in enumerate((("owned by a pupil", lambda: shutil.chown(setting, a, "users")),
                                           ("group-writable", lambda: os.chmod(setting, 0o664)),
                                           ("others-writable", lambda: os.chmod(setting, 0o646))), start=5):
        change()
        journal_before = len(house.service.journal_text())
        house.service.restart()
        house.wait_for_service()
        said = house.service.journal_text()[journal_before:]
        check("the setting is not followed" in said, f"with the setting {how}, the journal said: {said}")
        seen, ended = house.play(c, "Zoë", right)
        check(ended[:4] == [str(right), "0", "1", "saved"] and SCORE.read_bytes() == f"{right}\r\n".encode(),
              f"with the setting {how}, Zoë's {right} ended {ended}, the machine's record is {house.pair()}")
        check((machines[0] / "tavrec6.txt").read_bytes() == b"9\r\n", f"with the setting {how}, the lab's record changed")
        shutil.chown(setting, "root", "root")
        os.chmod(setting, 0o644)
        log(f"a setting {how} is not followed: the journal says so, the game stays on the machine")
    sshfs.kill()


def inner(argv):
    cmake, build_dir, pupil_tool, scenario = argv[1:5]
    house = None
    try:
        house = House(cmake, build_dir, pupil_tool, int(os.environ[INNER]), os.environ[WORK])
        {"players": players, "attacks": attacks, "lab": lab_machine}[scenario](house)
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        if house:
            print(f"The service's journal:\n{house.service.journal_text()[-4000:]}", file=sys.stderr)
        return 1
    finally:
        if house:
            house.close()
        kill_namespaces({os.readlink("/proc/self/ns/mnt")})
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(inner(sys.argv) if INNER in os.environ else outer(sys.argv))
