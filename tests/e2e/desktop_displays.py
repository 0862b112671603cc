#!/usr/bin/python3
"""The test desktops take their X displays so that no other X server on the
machine can break them: with other programs' Xvfb servers holding the
lowest display numbers, and another one started on the very number the
desktop's Xvfb has just taken (as a program that chose that number itself
starts it), the desktop still comes up with its window manager, on a
display whose sockets lead to its own server.

Every wait is bounded; the whole test gives up after DEADLINE_S seconds.

Usage: desktop_displays.py
"""

import atexit
import os
import socket
import subprocess
import sys

from desktop.displays import Desktop
from desktop.processes import read_line, run, with_processes
from desktop.steps import Failure, log, run_test

DEADLINE_S = 60
OTHER_SERVERS = 3


class CrowdedDesktop(Desktop):
    """A desktop whose first display is raced by another program's X server."""

    def __init__(self, processes, work):
        self.raced = []
        super().__init__(processes, work)

    def display_taken(self, number):
        if self.raced:
            return
        self.raced.append(number)
        # No lock file stops a server started as root with -nolock: it
        # binds the path of the display's socket anew, and fails on the rest.
        other = subprocess.run(["Xvfb", f":{number}", "-nolock", "-nolisten", "tcp"],
                               capture_output=True, text=True, timeout=10)
        log(f"another Xvfb on :{number} ended with status {other.returncode}")
        # An X server of another network namespace (a container's), which
        # sees neither this one's abstract socket nor its lock, takes the path.
        path = f"/tmp/.X11-unix/X{number}"
        os.unlink(path)
        self.stolen = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.stolen.bind(path)
        self.stolen.listen(4)
        atexit.register(lambda: os.unlink(path) if os.path.exists(path) else None)


def other_servers(processes, count):
    """Other programs' Xvfb servers on the lowest free display numbers."""
    numbers = []
    for index in range(count):
        read_end, write_end = os.pipe()
        processes.start(f"other-xvfb-{index}", ["Xvfb", "-displayfd", str(write_end),
                                                "-nolisten", "tcp"],
                        {"PATH": "/usr/bin:/bin"}, pass_fds=(write_end,))
        os.close(write_end)
        numbers.append(read_line(read_end, "another Xvfb's display number"))
    return numbers


def displays_test(work):
    """Other servers on the lowest numbers, a race for the desktop's first."""
    def body(processes):
        numbers = other_servers(processes, OTHER_SERVERS)
        log(f"other programs' Xvfb servers on displays {numbers}")
        desktop = CrowdedDesktop(processes, work)
        if desktop.env["DISPLAY"][1:] in numbers:
            raise Failure(f"the desktop took {desktop.env['DISPLAY']}, another program's display")
        if not desktop.display_is_ours():
            raise Failure(f"the sockets of {desktop.env['DISPLAY']} lead to another server")
        if "window id" not in run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], desktop.env):
            raise Failure("no window manager on the desktop's display")
        desktop.stolen.close()
        log(f"the desktop came up on {desktop.env['DISPLAY']} after a race on :{desktop.raced[0]}")

    with_processes(work, body)


def main():
    return run_test(displays_test, DEADLINE_S, "test desktops on a crowded machine")


if __name__ == "__main__":
    sys.exit(main())
