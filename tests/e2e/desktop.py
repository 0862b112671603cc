"""What the end-to-end tests need to drive the installed game on a real
desktop as a person does: processes that are all ended by their ids, an X
display (Xvfb) with a window manager and a D-Bus session bus of its own,
keys and clicks through xdotool, the game's window read through the
accessibility interface (AT-SPI), and bounded waits.

Every wait is bounded by STEP_TIMEOUT_S unless told otherwise.
"""

import atexit
import ctypes
import fcntl
import os
import re
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402 (the version comes first)

STEP_TIMEOUT_S = 15
POLL_S = 0.05
PROBE_S = 2

PR_SET_PDEATHSIG = 1
PR_SET_CHILD_SUBREAPER = 36

LIBC = ctypes.CDLL(None, use_errno=True)

MAIN_CAPTION = "Gioca con la Quorvella"
MINIMISED_CAPTION = "Giocare con la tavola pitagorica"
RECORD_ANNOUNCEMENT = "Ok! Ho registrato il tuo record: C A M P I O N E"


class Failure(Exception):
    pass


class DisplayLost(Failure):
    """A program could not open the X display it was given."""


def log(message):
    print(f"[{time.monotonic() - STARTED:6.2f}s] {message}", flush=True)


STARTED = time.monotonic()


def wait_until(what, probe, timeout=STEP_TIMEOUT_S, describe=None):
    """Polls probe() until it returns something true, which it returns."""
    end = time.monotonic() + timeout
    while True:
        result = probe()
        if result:
            return result
        if time.monotonic() >= end:
            detail = f"\n{describe()}" if describe else ""
            raise Failure(f"timed out after {timeout} s waiting for {what}{detail}")
        time.sleep(POLL_S)


# ---- Processes ----------------------------------------------------------------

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


# ---- The X display ------------------------------------------------------------

OPENBOX = ("openbox", "--sm-disable")


class Desktop:
    """Xvfb with a window manager and a D-Bus session bus, in env. The
    window manager is a command; it is ready once it names itself on the
    root window (_NET_SUPPORTING_WM_CHECK)."""

    SIZE = (1280, 1024)
    # Whether a key held with xdotool reaches the game repeated, as the X
    # server repeats a key a person holds down.
    holds_keys = True

    def __init__(self, processes, work, window_manager=OPENBOX):
        self.processes = processes
        self.work = work
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": str(work / "home"),
            "XDG_RUNTIME_DIR": str(work / "runtime"),
            "XDG_CONFIG_HOME": str(work / "home" / ".config"),
            "XDG_CACHE_HOME": str(work / "home" / ".cache"),
            "XDG_STATE_HOME": str(work / "home" / ".local" / "state"),
            "LANG": "C.UTF-8",
        }
        (work / "home").mkdir()
        (work / "runtime").mkdir(mode=0o700)
        self.server = None  # the X server, where the test starts its own

        # A window manager that cannot open the display it was given (another
        # X server starting at the same moment took it away) gets a new
        # display, bus and start, twice at most.
        for attempt in range(1, 4):
            started = len(processes.started)
            self.start_display()
            bus = processes.start("dbus", ["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                           f"--address=unix:dir={work / 'runtime'}",
                                           "--print-address=1"],
                                  self.env, stdout=subprocess.PIPE)
            self.env["DBUS_SESSION_BUS_ADDRESS"] = read_line(bus.stdout.fileno(), "the bus address")
            bus.stdout.close()
            try:
                self.start_window_manager(window_manager)
                break
            except DisplayLost as lost:
                if attempt == 3:
                    raise
                log(f"{lost} (try {attempt}): a new display")
                for process in reversed(processes.started[started:]):
                    processes.end(process)
        # The test reads the screen over the same bus and display.
        for name in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS"):
            os.environ[name] = self.env[name]

    def start_display(self):
        # Xvfb servers that start at the same moment and try the same display
        # number can leave the winner's socket taken away by the loser: the
        # tests beside this one start theirs in turn, and a display that no
        # client can open is given up for another.
        with open(Path(tempfile.gettempdir()) / "quorvella-xvfb-start.lock", "w") as turn:
            fcntl.flock(turn, fcntl.LOCK_EX)
            self._start_xvfb()

    def _start_xvfb(self):
        given_up = []
        for attempt in range(1, 4):
            read_end, write_end = os.pipe()
            width, height = self.SIZE
            server = self.processes.start("xvfb", ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                                   f"{width}x{height}x24", "-nolisten", "tcp"],
                                          self.env, pass_fds=(write_end,))
            os.close(write_end)
            number = read_line(read_end, "Xvfb's display number")
            os.close(read_end)
            self.env["DISPLAY"] = ":" + number
            self.server = server
            self.display_taken(number)
            try:
                # Xvfb tells its number once it listens: its sockets are there.
                if not self.display_is_ours():
                    raise Failure("its sockets lead to another server")
                wait_until(f"a client on display {self.env['DISPLAY']}", lambda: subprocess.run(
                    ["xdpyinfo"], env=self.env, capture_output=True).returncode == 0, timeout=5)
            except Failure:
                # Kept until another is found, so that the next does not take the same number.
                log(f"display {self.env['DISPLAY']} is not ours or takes no client (try {attempt}): "
                    "another")
                given_up.append(server)
                continue
            for failed in given_up:
                self.processes.end(failed)
            log(f"Xvfb on display {self.env['DISPLAY']}")
            return
        raise Failure("three Xvfb servers in a row took no client")

    def display_taken(self, number):
        """Called once Xvfb has told its display number, before any client."""

    def display_is_ours(self):
        """Whether both sockets of the display, the abstract one that X
        clients try first and the one in /tmp/.X11-unix, lead to our
        server: another X server starting on the same number (another
        program's, which chose the number itself) takes the path away. A
        desktop whose X server another program starts (KWin's XWayland) is
        taken as it is."""
        if self.server is None:
            return True
        if self.server.poll() is not None:
            return False
        path = f"/tmp/.X11-unix/X{self.env['DISPLAY'][1:]}"
        for address in ("\0" + path, path):
            with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as probe:
                probe.settimeout(1)  # a socket that takes no connection is no server's
                try:
                    probe.connect(address)
                except OSError:
                    return False
                credentials = probe.getsockopt(socket.SOL_SOCKET, socket.SO_PEERCRED,
                                               struct.calcsize("3i"))
                if struct.unpack("3i", credentials)[0] != self.server.pid:
                    return False
        return True

    def start_window_manager(self, command):
        name = Path(command[0]).name
        self.wait_managing(name, self.processes.start(name, list(command), self.env))

    def wait_managing(self, name, manager):
        """Waits until the window manager, a process called name, manages
        this desktop's windows."""
        def ready():
            if manager.poll() is not None:
                said = self.processes.log_of(name)
                lost = (re.search(r"(?i)(unable to|can't|cannot|failed to) open (the )?(X )?display",
                                  said) or not self.display_is_ours())
                raise (DisplayLost if lost else Failure)(f"{name} ended with status {manager.returncode}:\n"
                                                         f"{said}")
            return "window id" in run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], self.env)

        wait_until(f"the window manager {name}", ready)
        # Naming itself comes early in a window manager's start-up; a window
        # mapped before it manages windows may stay unmanaged (openbox drops
        # the request), never focused. It is ready once it has managed a
        # probe window; a probe it missed is replaced by a new one.
        def probe_managed():
            found = run(["xdotool", "search", "--name", "^quorvella-probe$"], self.env,
                        check=False).split()
            return any("window state: Normal" in run(["xprop", "-id", w, "WM_STATE"], self.env,
                                                     check=False) for w in found)

        end = time.monotonic() + STEP_TIMEOUT_S
        while True:
            probe = self.processes.start("probe", ["xmessage", "-title", "quorvella-probe",
                                                   "-timeout", str(STEP_TIMEOUT_S), "probe"],
                                         self.env)
            try:
                wait_until(f"{name} to manage a window", probe_managed, timeout=PROBE_S)
                break
            except Failure:
                if time.monotonic() >= end:
                    raise
                log(f"{name} left the probe window unmanaged; another one")
            finally:
                self.processes.end(probe)
        log(f"{name} manages the display")

    def session_env(self):
        """What a program started in this desktop's session finds: the
        display, and no Qt platform chosen for it."""
        return dict(self.env, XDG_SESSION_TYPE="x11")

    def xdotool(self, *args):
        return run(["xdotool", *args], self.env)

    def type_text(self, text):
        self.xdotool("type", "--delay", "40", "--", text)

    def press(self, key):
        self.xdotool("key", key)

    def hold(self, key, seconds):
        self.xdotool("keydown", key)
        try:
            time.sleep(seconds)
        finally:
            self.xdotool("keyup", key)

    def click(self, x, y):
        # XTEST events reach the server in order, so the click lands where
        # the pointer went (--sync would wait for ever for a pointer already there).
        self.xdotool("mousemove", str(x), str(y), "click", "1")

    def window_of(self, pid, caption):
        # xdotool search fails while it finds nothing.
        found = wait_until(f"the X window {caption!r}", lambda: run(
            ["xdotool", "search", "--onlyvisible", "--pid", str(pid), "--name",
             f"^{re.escape(caption)}$"], self.env, check=False).split())
        return found[0]

    def window_facts(self, window):
        """The caption, the ICCCM state and the EWMH states of a window."""
        text = run(["xprop", "-id", window, "_NET_WM_NAME", "WM_STATE", "_NET_WM_STATE"], self.env)
        caption = re.search(r'_NET_WM_NAME\(UTF8_STRING\) = "(.*)"', text)
        state = re.search(r"window state: (\w+)", text)
        net = re.search(r"_NET_WM_STATE\(ATOM\) = (.*)", text)
        return {
            "caption": caption.group(1) if caption else None,
            "state": state.group(1) if state else None,
            "net": set(net.group(1).split(", ")) if net else set(),
        }

    def windows_of(self, pid):
        """What the X server and the window manager say of a program's
        windows, to explain a failed wait."""
        found = run(["xdotool", "search", "--pid", str(pid)], self.env, check=False).split()
        lines = [f"The X server's active window: {self.active_window():#x}"]
        for window in found:
            lines.append(f"window {int(window):#x}: " + " ".join(run(
                ["xprop", "-id", window, "WM_NAME", "WM_STATE", "_NET_WM_STATE",
                 "_NET_WM_USER_TIME", "WM_TRANSIENT_FOR"], self.env, check=False).split()))
        return "\n".join(lines)

    def active_window(self):
        text = run(["xprop", "-root", "_NET_ACTIVE_WINDOW"], self.env)
        found = re.search(r"window id # (0x[0-9a-f]+)", text)
        return int(found.group(1), 16) if found else 0

    def work_area(self):
        """The work area of the first desktop: x, y, width, height."""
        text = run(["xprop", "-root", "_NET_WORKAREA"], self.env)
        found = re.search(r"= (\d+), (\d+), (\d+), (\d+)", text)
        if not found:
            raise Failure(f"the window manager sets no work area: {text.strip()}")
        return tuple(int(n) for n in found.groups())

    def geometry_of(self, window):
        """The rectangle of a window's own contents on the screen: x, y,
        width, height."""
        info = run(["xwininfo", "-id", str(window)], self.env)

        def field(name):
            return int(re.search(rf"{name}:\s+(-?\d+)", info).group(1))

        return (field("Absolute upper-left X"), field("Absolute upper-left Y"),
                field("Width"), field("Height"))

    def frame_of(self, window):
        """The rectangle a window covers on the screen with its frame:
        x, y, width, height."""
        x, y, width, height = self.geometry_of(window)
        text = run(["xprop", "-id", str(window), "_NET_FRAME_EXTENTS"], self.env)
        found = re.search(r"= (\d+), (\d+), (\d+), (\d+)", text)
        left, right, top, bottom = (int(n) for n in found.groups()) if found else (0, 0, 0, 0)
        return x - left, y - top, width + left + right, height + top + bottom

    def icon_of(self, window):
        """The window's icon as the window manager reads it, None without one."""
        text = run(["xprop", "-id", str(window), "_NET_WM_ICON"], self.env, check=False)
        return text if "_NET_WM_ICON(CARDINAL) =" in text else None

    def screenshot(self):
        """The whole screen as a person sees it."""
        return self.window_picture("-root")

    def window_picture(self, *which):
        """A picture of the root window (-root) or of a window (-id ID)."""
        done = subprocess.run(["xwd", "-silent", *which], env=self.env, capture_output=True,
                              timeout=10)
        if done.returncode != 0:
            raise Failure(f"xwd failed: {done.stderr.decode(errors='replace').strip()}")
        return Picture.from_xwd(done.stdout)


class WestonDesktop(Desktop):
    """Weston, a Wayland compositor, in a window of its own on Xvfb (its
    x11 backend, which takes the X server's keyboard and pointer, so keys
    typed with xdotool reach its Wayland clients). Its output fills the X
    screen; with no panel, a maximised window covers the whole output, and
    wherever the background colour shows, no window is."""

    BACKGROUND = (0x20, 0x40, 0x60)
    SOCKET = "wayland-quorvella"
    # Weston's x11 backend takes the X server's key repeats for its own
    # clients' business; what a held key gives is tested on the X desktops.
    holds_keys = False

    def __init__(self, processes, work):
        super().__init__(processes, work, window_manager=None)

    def start_window_manager(self, command):
        config = self.work / "weston.ini"
        red, green, blue = self.BACKGROUND
        config.write_text(f"""[core]
shell=desktop-shell.so
idle-time=0

[shell]
background-color=0xff{red:02x}{green:02x}{blue:02x}
panel-position=none
locking=false
animation=none
close-animation=none
startup-animation=none
focus-animation=none

[input-method]
path=
""")
        width, height = self.SIZE
        self.processes.start("weston", ["weston", "--backend=x11-backend.so", f"--width={width}",
                                        f"--height={height}", "--use-pixman",
                                        f"--socket={self.SOCKET}", f"--config={config}"], self.env)
        wait_until("Weston's desktop on the screen", lambda: (
            self.screenshot().share(self.BACKGROUND) > 0.9))
        # Weston's x11 backend gives its clients the pointer only once the X
        # pointer has entered its window: a person's mouse has, xdotool's not.
        self.xdotool("mousemove", "0", "0", "mousemove", str(width // 2), str(height // 2))
        log("Weston shows its desktop")

    def session_env(self):
        """A Wayland-only session: no X display for the program."""
        env = dict(self.env, WAYLAND_DISPLAY=self.SOCKET, XDG_SESSION_TYPE="wayland")
        del env["DISPLAY"]
        return env


def reserve_x_display():
    """A free X display number, locked and listened on as an X server does
    it, and its two listening sockets (abstract and path): KWin's own search
    for a display races the Xvfb servers of the tests beside it, which see
    this one taken. The lock and the socket's path go when the test ends."""
    sockets_dir = Path("/tmp/.X11-unix")
    if not sockets_dir.exists():
        sockets_dir.mkdir(exist_ok=True)
        sockets_dir.chmod(0o1777)
    for number in range(20, 200):
        lock = Path(f"/tmp/.X{number}-lock")
        try:
            fd = os.open(lock, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o444)
        except FileExistsError:
            continue
        os.write(fd, f"{os.getpid():>10}\n".encode())
        os.close(fd)
        path = f"/tmp/.X11-unix/X{number}"
        sockets = []
        try:
            for address in ("\0" + path, path):
                listening = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                sockets.append(listening)
                listening.bind(address)
                listening.listen(64)
        except OSError:
            for listening in sockets:
                listening.close()
            lock.unlink()
            continue
        atexit.register(lambda: [Path(p).unlink(missing_ok=True) for p in (lock, path)])
        return number, sockets
    raise Failure("no free X display number")


class KWinDesktop(Desktop):
    """KWin, Plasma's compositor (kwin_wayland), on a virtual output, with
    the XWayland server it starts for X11 programs: an X program there is
    where Plasma users meet it. The test reserves the X display and hands
    KWin its sockets, as Plasma's start does; the first program KWin starts
    writes the name down once XWayland is up. With no panel, a maximised window covers the output.

    kwin_wayland is installed with a file capability (to raise its own
    limits) that a container may refuse to exec; a copy without it, still
    called kwin_wayland (its Qt platform plugin asks for that name), runs."""

    SOCKET = "wayland-quorvella"

    def __init__(self, processes, work):
        super().__init__(processes, work, window_manager=None)

    def start_display(self):
        pass  # KWin starts XWayland

    def start_window_manager(self, command):
        program = self.work / "kwin" / "kwin_wayland"
        program.parent.mkdir()
        shutil.copyfile("/usr/bin/kwin_wayland", program)
        program.chmod(0o755)
        display_file = self.work / "kwin" / "display"
        width, height = self.SIZE
        tell_display = f'printf %s "$DISPLAY" > {display_file}.new && mv {display_file}.new {display_file}'
        number, sockets = reserve_x_display()
        fds = [str(s.fileno()) for s in sockets]
        manager = self.processes.start("kwin", [
            str(program), "--virtual", "--xwayland", f"--socket={self.SOCKET}",
            *[f"--xwayland-fd={fd}" for fd in fds], f"--xwayland-display=:{number}",
            f"--width={width}", f"--height={height}", "--no-lockscreen",
            "--no-global-shortcuts", "--no-kactivities", f"sh -c '{tell_display}'"], self.env,
            pass_fds=[s.fileno() for s in sockets])
        for listening in sockets:
            listening.close()

        def display():
            if manager.poll() is not None:
                raise Failure(f"KWin ended with status {manager.returncode}:\n"
                              f"{self.processes.log_of('kwin')}")
            return display_file.exists() and display_file.read_text()

        self.env["DISPLAY"] = wait_until("KWin's XWayland display", display)
        log(f"KWin's XWayland on display {self.env['DISPLAY']}")
        self.wait_managing("KWin", manager)

    def work_area(self):
        # KWin on Wayland sets no _NET_WORKAREA; with no panel the work area is the output.
        return (0, 0, *self.SIZE)

    def screenshot(self):
        """The screen as a person sees it, put together from the X windows
        in their stacking order: a rootless XWayland has no picture of its
        root window. Where no X window is, black."""
        text = run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"], self.env)
        layers = []
        for window in reversed(re.findall(r"0x[0-9a-f]+", text)):  # the topmost first
            if self.window_facts(window)["state"] != "Normal":
                continue
            x, y, _, _ = self.geometry_of(window)
            layers.append((x, y, self.window_picture("-id", window)))

        def pixel(x, y):
            for left, top, picture in layers:
                if 0 <= x - left < picture.width and 0 <= y - top < picture.height:
                    return picture.pixel(x - left, y - top)
            return (0, 0, 0)

        return Picture(*self.SIZE, pixel)

    def session_env(self):
        """Plasma's Wayland session: X programs find XWayland's display."""
        return dict(self.env, WAYLAND_DISPLAY=self.SOCKET, XDG_SESSION_TYPE="wayland",
                    XDG_CURRENT_DESKTOP="KDE")


class Picture:
    """A screenshot: pixels as (red, green, blue)."""

    def __init__(self, width, height, pixel):
        self.width, self.height, self._pixel = width, height, pixel

    @classmethod
    def from_xwd(cls, data):
        # The X window dump: a header of 25 big-endian 32-bit fields, the
        # window's name, the colour map, then the rows of pixels.
        fields = struct.unpack(">25I", data[:100])
        header_size, _, _, depth, width, height = fields[:6]
        byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
        masks, ncolors = fields[14:17], fields[19]
        if depth != 24 or bits_per_pixel not in (24, 32):
            raise Failure(f"a screen of depth {depth}, {bits_per_pixel} bits a pixel")
        pixels = data[header_size + 12 * ncolors:]
        size = bits_per_pixel // 8
        order = "little" if byte_order == 0 else "big"
        shifts = [(m & -m).bit_length() - 1 for m in masks]

        def pixel(x, y):
            start = y * bytes_per_line + size * x
            value = int.from_bytes(pixels[start:start + size], order)
            return tuple((value & m) >> s for m, s in zip(masks, shifts))

        return cls(width, height, pixel)

    def pixel(self, x, y):
        return self._pixel(x, y)

    def bounds(self, colour, within):
        """The smallest rectangle holding every pixel of colour within the
        rectangle within: x, y, width, height; None where there is none."""
        left, top, width, height = within
        xs, ys = [], []
        for j in range(max(0, top), min(self.height, top + height)):
            for i in range(max(0, left), min(self.width, left + width)):
                if self._pixel(i, j) == colour:
                    xs.append(i)
                    ys.append(j)
        if not xs:
            return None
        return min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1

    def share(self, colour, step=8):
        """The part of the screen that shows colour, in a sample."""
        counts = self.colours(0, 0, self.width, self.height, step)
        return counts.get(colour, 0) / sum(counts.values())

    def colours(self, x, y, width, height, step=1):
        """How often each colour occurs in a rectangle."""
        counts = {}
        for j in range(y, y + height, step):
            for i in range(x, x + width, step):
                colour = self._pixel(i, j)
                counts[colour] = counts.get(colour, 0) + 1
        return counts


# ---- The screen, read through AT-SPI ------------------------------------------

class Node:
    def __init__(self, obj, role, name, description, states, parent):
        self.obj, self.role, self.name, self.description = obj, role, name, description
        self.states, self.parent = states, parent

    def text(self):
        try:
            return self.obj.get_text(0, -1)
        except GLib.Error:  # gone since the reading
            return None

    def centre(self):
        x, y, width, height = self.extents()
        return x + width // 2, y + height // 2

    def extents(self):
        """x, y, width, height on the screen."""
        box = self.obj.get_extents(Atspi.CoordType.SCREEN)  # window-relative ones are unreliable
        return box.x, box.y, box.width, box.height

    def __repr__(self):
        states = ",".join(sorted(self.states & {"focused", "active", "enabled"}))
        return f"{self.role} {self.name!r} {self.description!r} [{states}]"


class View:
    """One reading of the whole accessible tree of the game."""

    def __init__(self, nodes):
        self.nodes = nodes

    def labelled(self, description):
        # The window's labels carry their meaning in their description and,
        # in Qt 6.4, their caption as their name.
        for node in self.nodes:
            if node.role == "label" and node.description == description:
                return node.name
        return None

    def find(self, role, name=None, within=None):
        for node in self.nodes:
            if node.role == role and (name is None or node.name == name) \
                    and (within is None or self.inside(node, within)):
                return node
        return None

    def answer_box(self):
        # The answer box is named after the question it waits for.
        for node in self.nodes:
            if node.role == "text" and re.fullmatch(r"6 per [0-9]", node.name or ""):
                return node
        return None

    def next_button(self):
        # Nuovo calcolo is named for the ear after the verdict it stands beside:
        # the button on the window's surface (a tool bar to a reader) that is
        # neither Exit nor Command1.
        for node in self.nodes:
            if node.role == "push button" and node.name not in ("Exit", "Command1") \
                    and node.parent is not None and node.parent.role == "tool bar":
                return node
        return None

    @staticmethod
    def inside(node, ancestor):
        while node is not None:
            if node is ancestor:
                return True
            node = node.parent
        return False

    def box_with(self, role, text):
        """An active box (message box: "alert", input box: "dialog") showing text."""
        for box in self.nodes:
            if box.role == role and "active" in box.states \
                    and self.find("label", text, within=box):
                return box
        return None

    def __str__(self):
        return "\n".join(repr(node) for node in self.nodes)


class Screen:
    def __init__(self, pid):
        Atspi.set_timeout(3000, 15000)  # no D-Bus call may hang the test
        self.desktop = Atspi.get_desktop(0)
        self.desktop.set_cache_mask(Atspi.Cache.NONE)  # every reading comes fresh
        self.pid = pid
        self.app = None

    def _application(self):
        for i in range(self.desktop.get_child_count()):
            app = self.desktop.get_child_at_index(i)
            try:
                if app is not None and app.get_process_id() == self.pid:
                    return app
            except GLib.Error:  # an application that is going away
                continue
        return None

    def read(self):
        """The current view, or None while the game is not on the bus."""
        try:
            if self.app is None:
                self.app = self._application()
                if self.app is None:
                    return None
            self.app.clear_cache()
            nodes = []
            self._walk(self.app, None, nodes)
            return View(nodes)
        except GLib.Error:  # the tree changed under our feet: read again
            self.app = None
            return None

    def _walk(self, obj, parent, nodes):
        states = obj.get_state_set()
        names = {s.value_nick for s in Atspi.StateType.__enum_values__.values()
                 if states.contains(s)}
        node = Node(obj, obj.get_role_name(), obj.get_name(), obj.get_description(), names, parent)
        if parent is not None:
            nodes.append(node)
        for i in range(obj.get_child_count()):
            child = obj.get_child_at_index(i)
            if child is not None:
                self._walk(child, node, nodes)

    def wait(self, what, check, timeout=STEP_TIMEOUT_S):
        """Reads the screen until check(view) gives something true."""
        last = {}

        def probe():
            view = self.read()
            last["view"] = view
            return check(view) if view is not None else None

        return wait_until(what, probe, timeout,
                          describe=lambda: f"The game's window showed:\n{last.get('view')}")


# ---- Playing ------------------------------------------------------------------

COUNTERS = ("risposte esatte, il tuo punteggio. Questo è il tuo punteggio. Forza con il  record",
            "risposte errate", "risposte totali")


class Game:
    """One run of the installed game, driven as a person drives it."""

    def __init__(self, desktop, processes, program, records, env=None):
        """env is the environment of the session the game is started in;
        without one, the desktop's X display, chosen for Qt."""
        if env is None:
            env = dict(desktop.env, QT_QPA_PLATFORM="xcb")
        env = dict(env, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QUORVELLA_RECORD_DIR=str(records))
        self.desktop = desktop
        self.processes = processes
        self.log_name = f"game-{len(processes.started)}"
        self.process = processes.start(self.log_name, [str(program)], env,
                                       cwd=desktop.env["HOME"])
        self.screen = Screen(self.process.pid)
        self.window = None

    def check_running(self):
        if self.process.poll() is not None:
            raise Failure(f"the game ended with status {self.process.returncode}:\n"
                          f"{self.processes.log_of(self.log_name)}")

    def wait(self, what, check, timeout=STEP_TIMEOUT_S):
        def running_check(view):
            self.check_running()
            return check(view)
        try:
            return self.screen.wait(what, running_check, timeout)
        except Failure as failure:
            raise Failure(f"{failure}\n{self.desktop.windows_of(self.process.pid)}") from None

    def give_name(self, name):
        def prompt_ready(view):
            box = view.box_with("dialog", "Come ti chiami?")
            field = box and view.find("text", within=box)
            return field if field and "focused" in field.states else None

        self.wait("the name prompt with the caret in it", prompt_ready)
        self.desktop.type_text(name)
        self.wait(f"the name {name!r} in the prompt", lambda view: (
            (f := prompt_ready(view)) and f.text() == name))
        self.desktop.press("Return")
        log(f"typed the name {name!r}")

    def accept_box(self, text):
        """Reads a message box showing text and presses Enter on its OK."""
        def ready(view):
            box = view.box_with("alert", text)
            ok = box and view.find("push button", "OK", within=box)
            return ok if ok and "focused" in ok.states else None

        self.wait(f"the box {text!r}", ready)
        self.desktop.press("Return")
        log(f"pressed Enter at {text!r}")

    def question(self, expected_counters):
        """Waits for a question with the answer box empty and focused;
        returns its second factor."""
        def posed(view):
            frame = view.find("frame", None)
            field = view.answer_box()
            second = view.labelled("secondo fattore")
            if not (frame and "active" in frame.states and field and "focused" in field.states):
                return None
            if field.text() != "" or view.labelled("esito della risposta") != "":
                return None
            if view.labelled("primo fattore") != "6" or not re.fullmatch(r"[0-9]", second or ""):
                return None
            if self.counters(view) != expected_counters:
                return None
            return second

        second = int(self.wait(f"a question, counters {expected_counters}", posed))
        log(f"question: 6 x {second}")
        return second

    @staticmethod
    def counters(view):
        return tuple(view.labelled(c) for c in COUNTERS)

    def answer(self, text, verdict, counters):
        self.desktop.type_text(text)
        self.wait(f"{text!r} in the answer box", lambda view: (
            (f := view.answer_box()) and f.text() == text))
        self.desktop.press("Return")
        self.wait(f"the verdict {verdict!r} and counters {counters}", lambda view: (
            view.labelled("esito della risposta") == verdict
            and self.counters(view) == counters))
        log(f"answered {text}: {verdict!r}, counters {counters}")

    def record_line(self, view):
        return view.labelled("punteggio del record"), view.labelled("nome di chi ha il record")

    def press_exit(self):
        button = self.wait("the Exit button", lambda view: (
            (b := view.find("push button", "Exit")) and "showing" in b.states and b))
        x, y = button.centre()
        self.desktop.click(x, y)
        log(f"clicked Exit at {x},{y}")

    def ended(self, timeout=STEP_TIMEOUT_S):
        try:
            status = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure("the game did not end") from None
        if status != 0:
            raise Failure(f"the game ended with status {status}")


def start_game(desktop, processes, program, records, name):
    game = Game(desktop, processes, program, records)
    game.give_name(name)
    game.accept_box(f" {name} vediamo se sei un vero campione  ")
    return game


def record_files(records):
    """What the two record files hold."""
    return {f: (records / f).read_bytes() for f in ("tavrec6.txt", "ntavrec6.txt")}


# ---- Running a test -------------------------------------------------------------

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


def run_test(body, deadline, name):
    """The main of a test: body(work) in a temporary directory that goes
    after, within deadline seconds. Returns the exit status."""
    def on_deadline(signum, frame):
        raise Failure(f"the test took more than {deadline} s")

    signal.signal(signal.SIGALRM, on_deadline)
    signal.signal(signal.SIGTERM, lambda signum, frame: sys.exit("stopped"))
    signal.alarm(deadline)
    with tempfile.TemporaryDirectory(prefix="quorvella-e2e-") as work:
        try:
            body(Path(work))
        except (Failure, AssertionError) as failure:
            print(f"FAILED: {name}: {failure}", file=sys.stderr)
            return 1
    print(f"PASSED: {name}")
    return 0
