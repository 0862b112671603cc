#!/usr/bin/python3
"""Two games of the installed program on a real X server, played as a person
plays them.

The build is installed into a temporary DESTDIR and started as its desktop
entry says, on Xvfb with the openbox window manager (without one a maximised
window is never activated, so no question would come). The test types with
xdotool and reads the window through the accessibility interface (AT-SPI,
over a D-Bus session bus of its own). The first game answers right, wrong
and right, minimises and restores the window and presses Exit, which stores
the record; the second game finds that record in the bottom line and, with
no score, leaves it as it was.

Every wait is bounded; the whole test gives up after DEADLINE_S seconds.
Whatever the test started, and whatever those processes left behind, is
ended by its process id before the test returns.

Usage: play_installed.py CMAKE BUILD_DIR APP_ID
"""

import argparse
import sys
from pathlib import Path

import installed
from desktop.displays import Desktop
from desktop.game import MAIN_CAPTION, MINIMISED_CAPTION, RECORD_ANNOUNCEMENT, record_files, start_game
from desktop.processes import with_processes
from desktop.steps import Failure, log, run_test, wait_until

DEADLINE_S = 100


def first_game(desktop, processes, program, records):
    game = start_game(desktop, processes, program, records, "Marta")
    view = game.wait("the window, maximised and active", lambda view: (
        (f := view.find("frame", MAIN_CAPTION)) and "active" in f.states and view))
    if game.record_line(view) != ("", ""):
        raise Failure(f"no record yet, but the bottom line reads {game.record_line(view)}")
    game.window = desktop.window_of(game.process.pid, MAIN_CAPTION)
    facts = desktop.window_facts(game.window)
    if not {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"} <= facts["net"]:
        raise Failure(f"the window opened without being maximised: {facts}")

    second = game.question(("0", "0", "0"))
    game.answer(str(6 * second), "Esatto! Marta sei forte!", ("1", "0", "1"))
    desktop.press("Return")
    second = game.question(("1", "0", "1"))
    game.answer(str(6 * second + 1), f"Sbagliato!! {6 * second}", ("1", "1", "2"))
    desktop.press("Return")
    second = game.question(("1", "1", "2"))
    game.answer(str(6 * second), "Esatto! Marta sei forte!", ("2", "1", "3"))

    # Minimised, the window is renamed; restored, it keeps the new name and
    # the verdict on screen (coming back poses no new question).
    desktop.xdotool("windowminimize", game.window)
    wait_until("the minimised window's new caption", lambda: (
        (f := desktop.window_facts(game.window))["state"] == "Iconic"
        and f["caption"] == MINIMISED_CAPTION),
        describe=lambda: f"The window's state: {desktop.window_facts(game.window)}")
    log("minimised: the caption reads " + repr(MINIMISED_CAPTION))
    desktop.xdotool("windowactivate", game.window)
    wait_until("the restored window, active", lambda: (
        desktop.window_facts(game.window)["state"] == "Normal"
        and desktop.active_window() == int(game.window)))
    game.wait("the verdict still on screen after the restore", lambda view: (
        (f := view.find("frame", MINIMISED_CAPTION)) and "active" in f.states
        and view.labelled("esito della risposta") == "Esatto! Marta sei forte!"
        and game.counters(view) == ("2", "1", "3")))
    if desktop.window_facts(game.window)["caption"] != MINIMISED_CAPTION:
        raise Failure("restoring the window gave it back its first caption")
    log("restored: caption and verdict kept")

    game.press_exit()
    game.accept_box(RECORD_ANNOUNCEMENT)
    game.ended()
    log("the game ended")


def second_game(desktop, processes, program, records):
    game = start_game(desktop, processes, program, records, "Luca")
    # The bottom line shows the record files as they are, line break and all
    # (tst_spoken); a reader gets each without its line break.
    view = game.wait("the record in the bottom line", lambda view: (
        view.find("frame", MAIN_CAPTION) and view.labelled("nome dello sfidante") == "Luca"
        and view))
    if game.record_line(view) != ("2", "Marta"):
        raise Failure(f"the bottom line reads {game.record_line(view)}, not Marta's 2")
    log("the bottom line shows the record: 2, Marta")
    game.question(("0", "0", "0"))
    # No score beats no record: Exit ends the game at once, without a box.
    game.press_exit()
    game.ended()
    log("the game ended without storing a record")


def check_record(records, score, name):
    stored = record_files(records)
    expected = {"tavrec6.txt": score, "ntavrec6.txt": name}
    if stored != expected:
        raise Failure(f"the record files hold {stored}, not {expected}")
    log(f"record files: {stored}")


def play(args, work):
    installed.install(args.cmake, args.build_dir, work / "dest")
    program = installed.program_of(work / "dest", installed.desktop_entry(work / "dest", args.app_id))
    log(f"installed; the desktop entry starts {program}")
    records = work / "records"

    def games(processes):
        desktop = Desktop(processes, work)
        first_game(desktop, processes, program, records)
        check_record(records, b"2\r\n", b"Marta\r\n")
        second_game(desktop, processes, program, records)
        check_record(records, b"2\r\n", b"Marta\r\n")

    with_processes(work, games)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("cmake")
    parser.add_argument("build_dir", type=Path)
    parser.add_argument("app_id")
    args = parser.parse_args()
    return run_test(lambda work: play(args, work), DEADLINE_S,
                    "two games played on the installed program")


if __name__ == "__main__":
    sys.exit(main())
