"""An X display (Xvfb), Weston or KWin, with a window manager and a D-Bus
session bus of its own; keys and clicks through xdotool."""

import atexit
import fcntl
import os
import re
import shutil
import socket
import struct
import subprocess
import tempfile
import time
from pathlib import Path

from desktop.pictures import Picture
from desktop.processes import read_line, run
from desktop.steps import STEP_TIMEOUT_S, Failure, log, wait_until

PROBE_S = 2


class DisplayLost(Failure):
    """A program could not open the X display it was given."""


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
