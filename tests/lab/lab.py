#!/usr/bin/python3
"""A school lab on a real file server: one folder served by OpenSSH's sftp on
the loopback, mounted with sshfs by several machines, each in a mount
namespace of its own with its own mount of the folder (at the same path),
its own /etc/machine-id and its own local state. A game's start reads the
record (record_tool show), its end saves it (record_tool save) and keeps
the game (history_tool add), each a process of the machine.

  rounds   every machine's game ends in the same second, twenty rounds: each
           end says "saved" or "kept", the record after each round is the
           round's best with its own holder whichever machine reads it, and
           every game of every machine is in the history once
  server   the server killed in the middle of a round's saves and started
           again: nothing announced as saved is lost, no game is counted
           twice, and the rounds after it go on as before
  hung     the server stops answering in the middle of a round: the ends
           say "away" in bounded time, and deliver once it answers again
  clones   two machines installed from one image (one machine id) play
           together with a third: no game lost or counted twice, the record
           the best
  away     a machine's share goes away in the middle of its game and comes
           back: the game ends, its record and game are delivered once
  readonly the server's folder turns read-only in the middle of a game and
           writable again: the same
  clock    a machine whose clock is in 2035: its record of a score stands
           against the same score saved after it, its games keep its time

Ten machines by default; QUORVELLA_LAB_MACHINES sets how many (1 to 25) and
QUORVELLA_LAB_ROUNDS how many rounds.

Everything lives in a mount and network namespace of the test's own (a
tmpfs for the work, overlays on /etc and /var for the server's account, the
machines' setting and their record directories), the machines in mount
namespaces below it; every process of
each is killed at the end, whatever happened, which takes their mounts and
the server with them.

Usage: lab.py RECORD_TOOL HISTORY_TOOL SCENARIO
Exits 77 (skipped) without root, namespaces, FUSE or the server's tools.
"""

import json
import os
import random
import select
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import time
import urllib.parse
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "e2e"))
from outcome import Failure, check, kill_namespaces, log, skip  # noqa: E402

INNER = "QUORVELLA_LAB_INNER"
WORK = "QUORVELLA_LAB_WORK"
SERVED = Path("/srv/lab")
SERVER_USER = "qvlabsrv"
SSHD = "/usr/sbin/sshd"
FAKETIME_LIBRARY = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"
# A machine's operation: a game's start, its end, a read of the record.
STEP_TIMEOUT = 60
# How long before the agreed second every game has reached its end.
BARRIER_LEAD = 1.0


def run(command, timeout=30, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, timeout=timeout, **kwargs)


def namespaces_file(work):
    return Path(work, "namespaces")


def note_namespace(work):
    with open(namespaces_file(work), "a") as noted:
        noted.write(os.readlink("/proc/self/ns/mnt") + "\n")


# --- Outside every namespace -------------------------------------------------------

def outer(argv):
    if os.geteuid() != 0:
        skip("needs root: it mounts, makes an account and runs a server")
    for tool in (SSHD, "ssh-keygen", "sshfs", "fusermount3", "unshare", "useradd", "ip"):
        if not shutil.which(tool):
            skip(f"{tool} is missing (scripts/install-deps installs it)")
    if not os.path.exists("/dev/fuse"):
        skip("no /dev/fuse here")
    if run(["unshare", "--mount", "--net", "true"]).returncode != 0:
        skip("cannot make a mount and network namespace here")
    work = tempfile.mkdtemp(prefix="quorvella-lab-")
    os.chmod(work, 0o755)
    env = dict(os.environ, **{INNER: "1", WORK: work})
    # A network namespace of its own too: its loopback carries the lab's
    # traffic alone.
    inner_run = subprocess.Popen(["unshare", "--mount", "--net", "--propagation", "private", "--",
                                  sys.executable, __file__, *argv[1:]], env=env)
    try:
        return inner_run.wait(timeout=280)
    except subprocess.TimeoutExpired:
        print("FAIL: the lab did not end in time", file=sys.stderr)
        return 1
    finally:
        noted = namespaces_file(work)
        if noted.exists():
            kill_namespaces(set(noted.read_text().split()))
        inner_run.kill()
        inner_run.wait()
        shutil.rmtree(work, ignore_errors=True)


# --- The file server ---------------------------------------------------------------

def free_port():
    """A port of the loopback nobody listens on now (the lab tests run side by side)."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Server:
    """sshd on the loopback, a host key of its own, one account that may
    only use sftp, kept in the one folder it serves (ChrootDirectory)."""

    def __init__(self, work):
        self.work = work
        work.mkdir(mode=0o755)
        self.port = free_port()
        for key in ("host", "client"):
            made = run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", str(work / f"{key}_key")])
            check(made.returncode == 0, f"ssh-keygen failed: {made.stderr}")
        shutil.copy(work / "client_key.pub", work / "authorized_keys")
        (work / "sshd_config").write_text(f"""\
Port {self.port}
ListenAddress 127.0.0.1
HostKey {work}/host_key
AuthorizedKeysFile {work}/authorized_keys
AllowUsers {SERVER_USER}
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
PidFile none
# A lab's machines all connect at once, and again at once after an outage.
MaxStartups 100
Subsystem sftp internal-sftp
ChrootDirectory {SERVED.parent}
ForceCommand internal-sftp
""")
        self.process = None
        self.start()

    def start(self):
        self.process = subprocess.Popen([SSHD, "-D", "-f", str(self.work / "sshd_config"),
                                         "-E", str(self.work / "sshd.log")])
        deadline = time.monotonic() + 10
        while "Server listening" not in self.log():
            check(time.monotonic() < deadline and self.process.poll() is None,
                  f"sshd did not start:\n{self.log()}")
            time.sleep(0.05)

    def signal_all(self, number):
        """The listener and every connection's process at once."""
        here = os.readlink("/proc/self/ns/mnt")
        for entry in Path("/proc").iterdir():
            try:
                if entry.name.isdigit() and os.readlink(entry / "exe") == SSHD and \
                        os.readlink(entry / "ns" / "mnt") == here:
                    os.kill(int(entry.name), number)
            except OSError:
                pass

    def kill(self):
        """As a server that loses its power."""
        self.signal_all(signal.SIGKILL)
        self.process.wait()
        # A start after this must find a new log line.
        os.rename(self.work / "sshd.log", self.work / f"sshd.{time.monotonic_ns()}.log")

    def log(self):
        try:
            return (self.work / "sshd.log").read_text(errors="replace")
        except FileNotFoundError:
            return ""

    def sshfs_command(self, mountpoint, *more_options):
        options = ",".join([*more_options,
            f"port={self.port}", f"IdentityFile={self.work}/client_key", "BatchMode=yes",
            "StrictHostKeyChecking=no", "UserKnownHostsFile=/dev/null", "LogLevel=ERROR",
            # Each open sees what other machines wrote, as NFS's close-to-open
            # gives: no stat kept from before (sshfs keeps them 20 s by default).
            "dir_cache=no", "attr_timeout=0", "entry_timeout=0",
            "idmap=user", "reconnect", "ServerAliveInterval=2", "ServerAliveCountMax=3", "ConnectTimeout=5",
        ])
        return ["sshfs", "-f", "-o", options, f"{SERVER_USER}@127.0.0.1:/{SERVED.name}", str(mountpoint)]

    def stop(self):
        if self.process and self.process.poll() is None:
            self.kill()


def serve_folder():
    """The file server of a namespace whose /etc and /run are its own: an
    account made for it, the folder it serves, sshd."""
    check(run(["mount", "-t", "tmpfs", "-o", "mode=755", "tmpfs", str(SERVED.parent)]).returncode == 0,
          f"cannot mount a tmpfs on {SERVED.parent}")
    os.makedirs("/run/sshd", mode=0o755, exist_ok=True)
    # Its home as sshd sees it in the folder it is kept in: the folder, whose
    # owner sshfs (idmap=user) shows as the machine's own user.
    made = run(["useradd", "--system", "--password", "*", "--no-create-home", "--home-dir", f"/{SERVED.name}",
                "--shell", "/usr/sbin/nologin", SERVER_USER])
    check(made.returncode == 0, f"useradd failed: {made.stderr}")
    SERVED.mkdir(mode=0o755)
    shutil.chown(SERVED, SERVER_USER, SERVER_USER)
    # Where sshd's strict modes take its keys: every directory up to it root's.
    return Server(Path("/run/lab-server"))


# --- One machine: an agent in its own mount namespace --------------------------------

def agent(argv):
    """Runs in a machine's namespace: mounts its machine id, its record
    directory and its share, then does what the lab asks, one JSON line
    each way."""
    index, machine_id, share, tools = argv[2], argv[3], Path(argv[4]), json.loads(argv[5])
    note_namespace(os.environ[WORK])
    home = share.parent / "machines" / index
    for part in ("home", "state", "tmp"):
        (home / part).mkdir(parents=True, exist_ok=True)
    (home / "machine-id").write_text(machine_id + "\n")
    for command in (["mount", "--bind", str(home / "machine-id"), "/etc/machine-id"],
                    ["mount", "-t", "tmpfs", "-o", "mode=755", "tmpfs", "/var/games"]):
        done = run(command)
        if done.returncode:
            reply({"fatal": f"{' '.join(command)}: {done.stderr}"})
            return 1
    env = {"PATH": "/usr/bin:/bin", "HOME": str(home / "home"), "XDG_STATE_HOME": str(home / "state"),
           "TMPDIR": str(home / "tmp"), "LC_ALL": "C.UTF-8"}
    if tools.get("clock"):
        # Its own clock off, the file server's times as the server gives them.
        env.update(LD_PRELOAD=FAKETIME_LIBRARY, FAKETIME=tools["clock"], FAKETIME_DONT_RESET="1", NO_FAKE_STAT="1")
    machine = Machine(share, tools, env)
    try:
        try:
            machine.mount()
        except RuntimeError as error:
            reply({"fatal": str(error)})
            return 1
        reply({"ready": True})
        for line in sys.stdin:
            request = json.loads(line)
            try:
                reply(getattr(machine, request.pop("op"))(**request))
            except Exception as error:  # told to the lab, which fails the test
                reply({"fatal": f"{type(error).__name__}: {error}"})
    finally:
        machine.close()
    return 0


def reply(answer):
    sys.stdout.write(json.dumps(answer) + "\n")
    sys.stdout.flush()


class Machine:
    def __init__(self, share, tools, env):
        self.share = share
        self.tools = tools
        self.sshfs_command = tools["sshfs"]
        self.env = env
        self.sshfs = None
        self.games = {}
        self.name = None

    def mount(self):
        self.sshfs = subprocess.Popen(self.sshfs_command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.PIPE)
        deadline = time.monotonic() + 15
        while not os.path.ismount(self.share):
            if self.sshfs.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError(f"sshfs did not mount: {self.sshfs.stderr.read().decode(errors='replace')}")
            time.sleep(0.05)
        return {}

    def away(self):
        """The share's client gone: the mount is left, every call on it fails."""
        self.sshfs.kill()
        self.sshfs.wait()
        return {}

    def back(self):
        run(["fusermount3", "-u", "-z", str(self.share)])
        return self.mount()

    def start(self, key, name, right):
        """A game's start: the record read as start-up reads it."""
        self.games[key] = (name, right)
        return self.tool("record_tool", ["show", self.folder()])

    def finish(self, key, at):
        """A game's end at the agreed time: its record saved when it beats
        the record, then the game kept in the history."""
        name, right = self.games.pop(key)
        time.sleep(max(0.0, at - time.time()))
        ended = time.time()
        saved = self.tool("record_tool", ["save", self.folder(), str(right), name])
        game = f"{self.machine_name()}-{random.getrandbits(128):032x}"
        kept = self.tool("history_tool", ["add", str(self.share), game, self.machine_name()])
        return dict(saved, ended=ended, game=game, history=kept["out"] + kept["err"])

    def folder(self):
        return str(self.share) + "/"

    def machine_name(self):
        """The name this machine writes under in the lab's folder: its tag,
        or another when a clone holds it."""
        if not self.name:
            claimed = self.tool("record_tool", ["name", self.folder()])
            if claimed["rc"] == 0:
                self.name = claimed["out"].strip()
        return self.name or self.tool("history_tool", ["tag"])["out"].strip()

    def tool(self, name, args):
        try:
            done = run([self.tools[name], *args], timeout=STEP_TIMEOUT, env=self.env, cwd=self.env["HOME"])
        except subprocess.TimeoutExpired:
            return {"rc": "timeout", "out": "", "err": f"{name} {args[0]} did not end in {STEP_TIMEOUT} s"}
        return {"rc": done.returncode, "out": done.stdout, "err": done.stderr}

    def close(self):
        if self.sshfs and self.sshfs.poll() is None:
            self.sshfs.kill()
        run(["fusermount3", "-u", "-z", str(self.share)])


class MachineHandle:
    """The lab's side of one machine's agent."""

    def __init__(self, index, machine_id, share, tools):
        self.index = index
        self.name = f"m{index:02d}"
        self.process = subprocess.Popen(
            ["unshare", "--mount", "--propagation", "private", "--", sys.executable, __file__, "machine",
             str(index), machine_id, str(share), json.dumps(tools)],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)

    def send(self, op, **request):
        self.process.stdin.write(json.dumps(dict(request, op=op)) + "\n")
        self.process.stdin.flush()

    def receive(self, timeout=STEP_TIMEOUT * 2):
        ready, _, _ = select.select([self.process.stdout], [], [], timeout)
        check(ready, f"machine {self.name} did not answer in {timeout} s")
        line = self.process.stdout.readline()
        check(line, f"machine {self.name} ended")
        answer = json.loads(line)
        check("fatal" not in answer, f"machine {self.name}: {answer.get('fatal')}")
        return answer

    def call(self, op, **request):
        self.send(op, **request)
        return self.receive()

    def close(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()


def all_of(machines, op, **request):
    """The same request to several machines at once, their answers in order."""
    for machine in machines:
        machine.send(op, **request)
    return [machine.receive() for machine in machines]


# --- The lab ------------------------------------------------------------------------------

def decoded(line):
    return urllib.parse.unquote(line).rstrip("\r\n")


class Ended:
    """What a game's end printed: its save's word ("saved", "kept", "busy",
    "away") or error, and whether its history kept it."""

    def __init__(self, name, right, answer):
        self.name = name
        self.right = right
        self.answer = answer
        lines = answer["out"].splitlines()
        self.word = lines[1] if lines[:1] == ["ready"] and len(lines) > 1 and lines[1] != "error" else None
        self.game = answer.get("game")
        self.kept = answer.get("history", "").splitlines()[1:2] == ["kept"]

    def __repr__(self):
        return f"{self.name} ({self.right}): rc {self.answer['rc']}, {self.answer['out'].strip()!r} " \
               f"{self.answer['err'].strip()[-300:]!r}, history {self.answer.get('history', '').strip()!r}"


class Lab:
    def __init__(self):
        self.server = None
        self.machines = []

    def setup(self, record_tool, history_tool, base, machines, machine_ids=None, clocks=None):
        note_namespace(base)
        work = self.work = base / "t"
        work.mkdir()
        for command in (["mount", "-t", "tmpfs", "-o", "mode=755", "tmpfs", str(work)],
                        ["mount", "-t", "tmpfs", "-o", "mode=755", "tmpfs", "/run"]):
            if run(command).returncode:
                skip(f"cannot mount {command[-1]} here")
        check(run(["ip", "link", "set", "lo", "up"]).returncode == 0, "cannot bring the loopback up")
        for top in ("etc", "var"):
            for part in (f"{top}-upper", f"{top}-work"):
                (work / part).mkdir()
            if run(["mount", "-t", "overlay", "overlay", "-o",
                    f"lowerdir=/{top},upperdir={work}/{top}-upper,workdir={work}/{top}-work", f"/{top}"]).returncode:
                skip(f"cannot lay an overlay on /{top} here")
        os.makedirs("/var/games", exist_ok=True)
        self.server = serve_folder()
        self.share = work / "share"
        self.share.mkdir()
        # Every machine's setting, root's alone, names the folder (the same
        # /etc for all: the same path on each).
        setting = Path("/etc/quorvella/condivisa.conf")
        setting.parent.mkdir(mode=0o755, exist_ok=True)
        setting.write_text(f"{self.share}\n")
        os.chmod(setting, 0o644)
        tools = {"history_tool": history_tool, "record_tool": record_tool,
                 "sshfs": self.server.sshfs_command(self.share)}
        machine_ids = machine_ids or [f"{random.getrandbits(128):032x}" for _ in range(machines)]
        clocks = clocks or {}
        self.machines = [MachineHandle(i, machine_ids[i], self.share, dict(tools, clock=clocks.get(i)))
                         for i in range(machines)]
        for machine in self.machines:
            machine.receive(timeout=30)
        # The administrator makes the folder the lab's, once, from a machine.
        made = self.machines[0].call("tool", name="record_tool", args=["make-lab", str(self.share) + "/"])
        check(made["rc"] == 0, f"the lab folder could not be made: {made}")
        self.saved = []      # (score, holder) of every end that said "saved"
        self.attempted = {}  # score -> holder of every game that beat the record it saw
        self.played = []     # the id of every game the history said it kept
        self.ends = {}       # each game's end by its id
        log(f"{machines} machines on sftp at 127.0.0.1:{self.server.port}, each its own sshfs mount")

    def close(self):
        for machine in self.machines:
            machine.close()
        if self.server:
            self.server.stop()

    # --- games ---

    def start(self, machine, key, name, right):
        machine.send("start", key=key, name=name, right=right)

    def games(self, players, during=None, expect_words=("saved", "kept"), spread=0.0, history_kept=True):
        """Each (machine, name, right) begins its game; then all end in the
        same second, one after another over spread seconds. during(at) runs
        once the ends are asked for."""
        for key, (machine, name, right) in enumerate(players):
            self.start(machine, str(key), name, right)
        for machine, _, _ in players:
            machine.receive()
        at = time.time() + BARRIER_LEAD
        for key, (machine, _, _) in enumerate(players):
            machine.send("finish", key=str(key), at=at + spread * key / len(players))
        if during:
            during(at)
        ends = [Ended(name, right, machine.receive()) for machine, name, right in players]
        seconds = {int(end.answer["ended"]) for end in ends if "ended" in end.answer}
        check(len(seconds) <= 2, f"the games did not end together: {seconds}")
        for end in ends:
            self.attempted[end.right] = end.name
            if end.word == "saved":
                self.saved.append((end.right, end.name))
            if end.kept:
                self.played.append(end.game)
            self.ends[end.game] = end
        if expect_words:
            wrong = [end for end in ends if end.word not in expect_words or (history_kept and not end.kept)]
            check(not wrong, f"{len(wrong)} of {len(ends)} ends did not say {' or '.join(expect_words)}"
                               f"{' and keep the game' if history_kept else ''}: {wrong[:3]}")
        return ends

    def round(self, number, machines=None, **kwargs):
        """Every machine's game of one round, each with its own score, the
        best one a machine drawn at random; scores rise round by round."""
        machines = machines or self.machines
        places = random.sample(range(len(machines)), len(machines))
        players = [(machine, f"Niccolò {machine.name} r{number:02d}", len(machines) * number + place + 1)
                   for machine, place in zip(machines, places)]
        return self.games(players, **kwargs)

    # --- what every machine sees ---

    def record(self, machine):
        answer = machine.call("tool", name="record_tool", args=["show", str(self.share) + "/"])
        lines = answer["out"].splitlines()
        check(answer["rc"] == 0 and lines[:1] == ["record"], f"show on {machine.name}: {answer}")
        return (decoded(lines[1]), decoded(lines[2]))

    def best_saved(self):
        return max(self.saved, default=(0, ""))

    def check_record(self, when, machine=None):
        """The record as a machine reads it is the best announced as saved
        (or a better one whose end could not tell, if any), and its holder."""
        machine = machine or random.choice(self.machines)
        score, holder = self.record(machine)
        best = self.best_saved()
        check(score.isdigit(), f"{when}: {machine.name} reads a record of {score!r}")
        check((int(score), holder) == best or (int(score) > best[0] and self.attempted.get(int(score)) == holder),
              f"{when}: {machine.name} reads {score}/{holder}, the best saved is {best[0]}/{best[1]}; the end "
              f"of that score: {next((end for end in self.ends.values() if str(end.right) == score), None)}")
        return int(score), holder

    def check_delivered(self, ends, when):
        """Once every machine has started again, the record is the best of
        the ends that said "saved" or "away": those kept on a machine have
        reached the folder."""
        best = max((end.right, end.name) for end in ends if end.word in ("saved", "away"))
        self.saved.append(best)
        shown = self.record(random.choice(self.machines))
        check(shown == (str(best[0]), best[1]), f"{when}, every machine started again: the record is {shown}, "
                                                f"not {best[0]}/{best[1]}")

    def history(self, machine=None):
        """Every game of the lab's history as a machine reads it."""
        machine = machine or random.choice(self.machines)
        answer = machine.call("tool", name="history_tool", args=["show", str(self.share)])
        check(answer["rc"] == 0, f"the history on {machine.name}: {answer}")
        found = json.loads(answer["out"])
        check(not found["problems"], f"the history on {machine.name}: {found['problems']}")
        return found["games"]

    def check_history(self, when):
        ids = [game["id"] for game in self.history()]
        twice = sorted({game for game in ids if ids.count(game) > 1})
        lost = sorted(set(self.played) - set(ids))
        check(not twice and not lost, f"{when}: {len(lost)} games lost, {len(twice)} counted twice "
                                      f"of {len(self.played)}; the first lost: "
                                      f"{self.ends.get(lost[0]) if lost else None}")

    def shared_files(self):
        return sorted(f"{path.name} {stat.filemode(path.lstat().st_mode)} {path.lstat().st_size}"
                      for path in SERVED.iterdir())


# --- The scenarios --------------------------------------------------------------------

def machines_wanted(default=10):
    count = int(os.environ.get("QUORVELLA_LAB_MACHINES", default))
    check(1 <= count <= 25, "QUORVELLA_LAB_MACHINES is from 1 to 25")
    return count


def rounds(lab):
    count = int(os.environ.get("QUORVELLA_LAB_ROUNDS", 20))
    for number in range(1, count + 1):
        lab.round(number)
        best = lab.check_record(f"after round {number}")
        check(best == max(lab.attempted.items()), f"round {number}: the record is {best}, its best was "
                                                  f"{max(lab.attempted.items())}")
    lab.check_history(f"after {count} rounds")
    log(f"{count} rounds of {len(lab.machines)} games ending together: each round's best the record, "
        f"{len(lab.played)} games in the history once each")


def written_since(moment):
    """The folders on the server with a file written since moment."""
    folders = set()
    for path in SERVED.rglob("*"):
        try:
            if path.is_file() and path.stat().st_mtime >= moment:
                folders.add(path.parent)
        except FileNotFoundError:  # a temporary renamed meanwhile
            pass
    return folders


def server(lab):
    for number in (1, 2):
        lab.round(number)
    lab.check_record("before the server goes")

    def outage(at):
        # Killed once the saves of three machines have written on the server:
        # some done, some halfway, some not begun.
        time.sleep(max(0.0, at - time.time()))
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline and len(written_since(at)) < 3:
            time.sleep(0.001)
        lab.server.kill()
        time.sleep(1.0)
        lab.server.start()

    # An end the server's loss interrupts says "away", the record kept on its
    # machine; none may hang or fail. The history's writes on the share fail
    # as they may, and the failure is told.
    ends = lab.round(3, during=outage, expect_words=("saved", "kept", "away"), spread=0.3, history_kept=False)
    told = [end.word or " ".join(end.answer["out"].split()[1:]) for end in ends]
    log("the server killed in the middle of the saves, started again; the ends said: "
        + ", ".join(f"{told.count(word)} {word}" for word in sorted(set(told))))
    for machine in lab.machines:
        lab.check_record(f"after the outage, on {machine.name}", machine)
    lab.check_delivered(ends, "after the outage")
    # Every machine starts its next game, ends it, and its games kept
    # meanwhile are delivered, once.
    for number in (4, 5):
        lab.round(number)
        lab.check_record(f"round {number} after the outage")
    lab.check_history("after the outage")
    log(f"nothing announced lost, nothing counted twice: {len(lab.played)} games")


def hung(lab):
    """The server stops answering, its connections open (a file server
    that hangs): every end still comes in bounded time and says "away";
    once it answers again, the next games deliver."""
    for number in (1, 2):
        lab.round(number)
    lab.server.signal_all(signal.SIGSTOP)
    try:
        started = time.monotonic()
        ends = lab.round(3, expect_words=("away",), history_kept=False)
        log(f"the server hung: {len(ends)} ends said away in {time.monotonic() - started:.1f} s")
    finally:
        lab.server.signal_all(signal.SIGCONT)
    for machine in lab.machines:
        lab.record(machine)
    lab.check_delivered(ends, "after the server hung")
    for number in (4, 5):
        lab.round(number)
        lab.check_record(f"round {number} after the server hung")
    lab.check_history("after the server hung")
    log("the server answering again: the kept records delivered, nothing counted twice")


def clones(lab):
    for number in range(1, 7):
        lab.round(number)
        lab.check_record(f"clones, round {number}")
    lab.check_history("with two clones")
    log(f"two machines of one machine id and a third: {len(lab.played)} games once each; "
        f"on the server: {lab.shared_files()}")


def unreachable(lab, away, back, what, others_reach=True):
    """The first machine's game goes on while its share is unreachable; the
    others play on (and reach it or not). Its end says "away"; once the
    share is back its next games deliver what it kept, once."""
    first, others = lab.machines[0], lab.machines[1:]
    lab.round(1)
    lab.start(first, "held", "Anna la prima", 1000)
    first.receive()
    away(first)
    lab.round(2, machines=others, expect_words=("saved", "kept") if others_reach else ("away",),
              history_kept=others_reach)
    first.send("finish", key="held", at=time.time())
    end = Ended("Anna la prima", 1000, first.receive())
    check(end.word == "away", f"a game ended with its share {what} did not say so: {end}")
    log(f"its share {what}, the game's end said: {end.answer['out'].split()} {end.answer['err'].strip()[-200:]}")
    # The history tool writes the share alone: a game it could not keep there
    # is told as not kept, and is not asked for later.
    if end.kept:
        lab.played.append(end.game)
        lab.ends[end.game] = end
    lab.attempted[end.right] = end.name
    back(first)
    # What the record was meant to be: the held game's 1000, once it arrives.
    lab.saved.append((end.right, end.name))
    lab.round(3)
    for machine in lab.machines:
        check(lab.record(machine) == ("1000", "Anna la prima"),
              f"with its share back, {machine.name} reads {lab.record(machine)}, not the record kept meanwhile")
    lab.round(4)
    lab.check_history(f"the share {what} and back")
    log(f"the share {what} and back: the game and its record delivered once")


def away(lab):
    unreachable(lab, lambda machine: machine.call("away"), lambda machine: machine.call("back"), "away")


def readonly(lab):
    """The administrator takes every write bit off the folder and all in it,
    then puts each back as it was."""
    modes = {}

    def freeze(machine):
        for path in [SERVED, *SERVED.rglob("*")]:
            modes[path] = path.lstat().st_mode
            os.chmod(path, modes[path] & ~0o222, follow_symlinks=False)

    def thaw(machine):
        for path, mode in modes.items():
            os.chmod(path, mode, follow_symlinks=False)

    unreachable(lab, freeze, thaw, "read-only", others_reach=False)


def clock(lab):
    late, first = lab.machines[-1], lab.machines[0]
    steps = [(late, "Carla del 2035", 40), (first, "Anna", 40), (first, "Anna", 41), (late, "Carla del 2035", 41)]
    holders = ["Carla del 2035", "Carla del 2035", "Anna", "Anna"]
    for (machine, name, right), holder in zip(steps, holders):
        lab.games([(machine, name, right)])
        score, shown = lab.check_record(f"{name} ends {right}")
        check((score, shown) == (right, holder), f"after {name}'s {right}, the record is {score}/{shown}")
    games = {game["id"]: game for game in lab.history()}
    for game in lab.played:
        end = lab.ends[game]
        year, doubtful = int(games[game]["started"][:4]), games[game]["clockDoubtful"]
        want = (2035, True) if end.name == "Carla del 2035" else (time.gmtime().tm_year, False)
        check((year, doubtful) == want, f"{end.name}'s game: begun in {year}, doubtful {doubtful}, not {want}")
    log("a machine in 2035: the same score after it does not take its record; its games keep its time, "
        "marked as of a clock not to trust")


SCENARIOS = {
    "rounds": (rounds, {}),
    "server": (server, {}),
    "hung": (hung, {"machines": 3}),
    "clones": (clones, {"clones": True}),
    "away": (away, {"machines": 3}),
    "readonly": (readonly, {"machines": 3}),
    "clock": (clock, {"machines": 3, "clock": "@2035-03-01 10:00:00"}),
}


def inner(argv):
    record_tool, history_tool = (os.path.abspath(tool) for tool in argv[1:3])
    scenario = argv[3]
    play, setup = SCENARIOS[scenario]
    work = Path(os.environ[WORK])
    count = setup.get("machines") or machines_wanted()
    ids = [f"{random.getrandbits(128):032x}" for _ in range(count)]
    if setup.get("clones"):
        ids[1] = ids[0]
    clocks = {count - 1: setup["clock"]} if "clock" in setup else None
    lab = Lab()
    started = time.monotonic()
    try:
        lab.setup(record_tool, history_tool, work, count, ids, clocks)
        play(lab)
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        if lab.server:
            print(f"On the server: {lab.shared_files()}\nsshd's log:\n{lab.server.log()[-2000:]}", file=sys.stderr)
        return 1
    finally:
        lab.close()
        noted = namespaces_file(work)
        if noted.exists():
            kill_namespaces(set(noted.read_text().split()))
    print(f"PASS ({time.monotonic() - started:.1f} s)")
    return 0


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "machine":
        sys.exit(agent(sys.argv))
    sys.exit(inner(sys.argv) if INNER in os.environ else outer(sys.argv))
