"""The processes of a test, all ended by their ids, and the commands it runs."""

import ctypes
import os
import select
import signal
import subprocess
import sys
import time

from desktop.steps import POLL_S, STEP_TIMEOUT_S, Failure

PR_SET_PDEATHSIG = 1
PR_SET_CHILD_SUBREAPER = 36

LIBC = ctypes.CDLL(None, use_errno=True)


def _die_with_the_test():
    # Should the test itself be killed, its children go with it.
    LIBC.prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def _children_of(pid):
    children = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == pid:
            children.append(int(entry))
    return children


class Processes:
    """The processes of the test. As a child subreaper the test inherits
    what they leave behind (the accessibility services that D-Bus starts)
    and ends those too, by their ids."""

    def __init__(self, logs):
        if LIBC.prctl(PR_SET_CHILD_SUBREAPER, 1) != 0:
            raise OSError(ctypes.get_errno(), "cannot become a child subreaper")
        self.logs = logs
        self.started = []

    def start(self, name, command, env, **kwargs):
        kwargs.setdefault("stdout", subprocess.DEVNULL)
        stderr = open(self.logs / f"{name}.log", "w")
        process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stderr=stderr,
                                   preexec_fn=_die_with_the_test, **kwargs)
        stderr.close()
        process.name = name
        self.started.append(process)
        return process

    def log_of(self, name):
        path = self.logs / f"{name}.log"
        return path.read_text(errors="replace") if path.exists() else ""

    def print_logs(self):
        for path in sorted(self.logs.glob("*.log")):
            text = path.read_text(errors="replace").strip()
            if text:
                print(f"--- {path.stem} said:\n{text[-3000:]}", file=sys.stderr)

    @staticmethod
    def end(process, grace=3):
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(grace)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()

    def end_all(self):
        for process in reversed(self.started):
            self.end(process)
        # Orphans come to us a moment after their parents end.
        for _ in range(20):
            orphans = _children_of(os.getpid())
            if not orphans:
                return
            for pid in orphans:
                _end_pid(pid)
        raise Failure(f"processes left behind: {_children_of(os.getpid())}")


def _end_pid(pid, grace=3):
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        pass
    end = time.monotonic() + grace
    while time.monotonic() < end:
        try:
            if os.waitpid(pid, os.WNOHANG)[0] == pid:
                return
        except ChildProcessError:
            return
        time.sleep(POLL_S)
    try:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
    except (ProcessLookupError, ChildProcessError):
        pass


def read_line(stream_fd, what, timeout=STEP_TIMEOUT_S):
    """One line that a starting process writes on stream_fd."""
    data = b""
    end = time.monotonic() + timeout
    while not data.endswith(b"\n"):
        left = end - time.monotonic()
        if left <= 0 or not select.select([stream_fd], [], [], left)[0]:
            raise Failure(f"timed out waiting for {what}")
        chunk = os.read(stream_fd, 256)
        if not chunk:
            raise Failure(f"{what}: the process ended first")
        data += chunk
    return data.decode().strip()


def run(command, env, check=True):
    try:
        done = subprocess.run(command, env=env, capture_output=True, text=True, timeout=10)
    except subprocess.TimeoutExpired:
        raise Failure(f"{' '.join(command)} did not return") from None
    if check and done.returncode != 0:
        raise Failure(f"{' '.join(command)} failed: {done.stderr.strip()}")
    return done.stdout


def with_processes(work, body):
    """Runs body(processes); whatever it started is ended after, and its
    logs are shown when it fails."""
    processes = Processes(work)
    try:
        return body(processes)
    except Failure:
        processes.print_logs()
        raise
    finally:
        signal.alarm(0)  # ending the processes is bounded by itself
        processes.end_all()
