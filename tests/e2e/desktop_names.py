#!/usr/bin/python3
"""The names the desktop shows for the installed game.

The game is started as its desktop entry says, on Weston as a Wayland
client, with a PulseAudio server of the test's own. It must give Weston
the app id that names its desktop entry (a compositor finds the icon by
it), and the sound server the name "Quorvella" (what a mixer lists), not
Qt's "QtPulseAudio:<pid>". A player who names the client herself keeps
her name.

Every wait is bounded; the whole test gives up after DEADLINE_S seconds.

Usage: desktop_names.py STAGED_ROOT APP_ID
"""

import argparse
import re
import subprocess
import sys
from pathlib import Path

import installed
from desktop.displays import WestonDesktop
from desktop.game import Game
from desktop.processes import run, with_processes
from desktop.steps import Failure, log, run_test, wait_until

DEADLINE_S = 60


class SoundServer:
    """PulseAudio with a null sink, on a socket of the test's own."""

    def __init__(self, processes, work):
        home = work / "pulse"
        home.mkdir(mode=0o700)
        socket = home / "native"
        self.env = {"PATH": "/usr/bin:/bin", "HOME": str(home), "XDG_RUNTIME_DIR": str(home)}
        processes.start("pulseaudio", [
            "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
            "--disable-shm=yes", "-L", "module-null-sink",
            "-L", f"module-native-protocol-unix socket={socket} auth-anonymous=1"], self.env)
        self.server = f"unix:{socket}"
        wait_until("the sound server", lambda: subprocess.run(
            ["pactl", "-s", self.server, "info"], env=self.env, capture_output=True).returncode == 0)

    def client_names(self):
        listing = run(["pactl", "-s", self.server, "list", "clients"], self.env)
        return re.findall(r'application\.name = "([^"]*)"', listing)


def app_ids_set(processes, log_name):
    return re.findall(r'xdg_toplevel@\d+\.set_app_id\("([^"]*)"\)', processes.log_of(log_name))


def names_test(args, work):
    entry = installed.desktop_entry(args.root, args.app_id)
    program = installed.program_of(args.root, entry)

    def body(processes):
        desktop = WestonDesktop(processes, work)
        sound = SoundServer(processes, work)
        env = dict(desktop.session_env(), PULSE_SERVER=sound.server, WAYLAND_DEBUG="client")
        game = Game(desktop, processes, program, work / "records", env=env)
        # The name prompt is up once the game has a toplevel and the sound
        # client it asks for its devices at start-up.
        ids = wait_until("the game's Wayland app id", lambda: app_ids_set(processes, game.log_name))
        if set(ids) != {args.app_id}:
            raise Failure(f"the game gave Weston the app ids {ids}, not {args.app_id!r}")
        log(f"app id {ids[0]}")
        names = wait_until("the game's sound client", lambda: [
            n for n in sound.client_names() if n != "pactl"])
        if names != ["Quorvella"]:
            raise Failure(f"the sound server lists the game as {names}, not ['Quorvella']")
        log("the sound server lists the game as Quorvella")
        Game.check_running(game)
        processes.end(game.process)

        # A name the player's environment gives wins.
        env["PULSE_PROP_OVERRIDE_application.name"] = "Tabelline"
        env.pop("WAYLAND_DEBUG")
        game = Game(desktop, processes, program, work / "records", env=env)
        wait_until("the second game's sound client, named by the player", lambda: [
            n for n in sound.client_names() if n != "pactl"] == ["Tabelline"],
            describe=lambda: f"the server lists {sound.client_names()}")
        processes.end(game.process)

    with_processes(work, body)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root", type=Path)
    parser.add_argument("app_id")
    args = parser.parse_args()
    return run_test(lambda work: names_test(args, work), DEADLINE_S, "the names the desktop shows")


if __name__ == "__main__":
    sys.exit(main())
