#!/usr/bin/python3
"""Text pasted into the answer box on a real X server (Xvfb and openbox),
as a person pastes it: the clipboard is held by xclip, the paste is made by
a real right click on the box and the menu's paste entry, or by
Shift+Insert, and Enter answers. The text goes in as it is and is read as
typed text is: "36.5" reads 36, "37.5" reads 38, "12a" reads 12 and "1e10"
is beyond 16 bits, a wrong answer; the product and a half ("30.5" for
6 x 5) is right. The questions come at random, so the verdict expected is
worked out from the question the window shows. Ctrl+V
types a character the box refuses, so it pastes nothing.

Usage: answer_paste.py STAGED_ROOT APP_ID
"""

import argparse
import sys
from pathlib import Path

import installed
from desktop.displays import Desktop
from desktop.game import RECORD_ANNOUNCEMENT, start_game
from desktop.processes import run, with_processes
from desktop.steps import log, run_test, wait_until

# Some twenty seconds alone; a machine busy with the package build and the
# fault sequences beside it has taken four times as long.
DEADLINE_S = 160
NAME = "Ada"
# What each pasted text reads as; None: no number the answer can be.
READS = {"36.5": 36, "37.5": 38, "12a": 12, "1e10": None}
MENU_CAPTION = "quorvella"  # a popup window's name: the program's
PASTE_KEY = "i"  # of the context menu's "&Incolla", in Qt's Italian texts


class Clipboard:
    """The X clipboard, held by one xclip at a time, which serves it until
    the next one takes it over."""

    def __init__(self, desktop, processes, work):
        self.desktop, self.processes, self.work = desktop, processes, work
        self.owner = None

    def hold(self, text):
        source = self.work / "clipboard.txt"
        source.write_text(text, encoding="utf-8")
        if self.owner is not None:
            self.processes.end(self.owner)
        self.owner = self.processes.start("xclip", ["xclip", "-selection", "clipboard", "-quiet",
                                                    str(source)], self.desktop.env)
        wait_until(f"{text!r} on the clipboard", lambda: run(
            ["xclip", "-selection", "clipboard", "-o"], self.desktop.env, check=False) == text)


def paste_by_menu(desktop, game):
    box = game.wait("the answer box", lambda view: view.answer_box())
    x, y = box.centre()
    desktop.xdotool("mousemove", str(x), str(y), "click", "3")
    # Qt keeps popup menus out of the accessible tree, so the menu is found
    # as the X window it opens, and its paste entry is chosen by its key
    # (&Incolla): were the menu not open, the key would go to the box,
    # which refuses letters.
    desktop.window_of(game.process.pid, MENU_CAPTION)
    desktop.press(PASTE_KEY)


def box_shows(game, text):
    game.wait(f"{text!r} in the answer box", lambda view: (
        (box := view.answer_box()) and "focused" in box.states and box.text() == text))


def ctrl_v_pastes_nothing(desktop, game, clipboard):
    # The digit typed after Ctrl+V shows that the key has been handled.
    clipboard.hold("36")
    desktop.press("ctrl+v")
    desktop.type_text("7")
    box_shows(game, "7")
    desktop.press("BackSpace")
    box_shows(game, "")
    log("Ctrl+V pasted nothing")


def paste_each(desktop, processes, program, work):
    clipboard = Clipboard(desktop, processes, work)
    game = start_game(desktop, processes, program, work / "records", NAME)
    right = wrong = 0
    second = game.question(("0", "0", "0"))
    ctrl_v_pastes_nothing(desktop, game, clipboard)
    for way, paste in (("the context menu", paste_by_menu),
                       ("Shift+Insert", lambda desktop, game: desktop.press("shift+Insert"))):
        for text in [*READS, None]:
            product = 6 * second
            # The last of each way is a right answer whatever the question:
            # the product and a half, which rounds to the even product.
            text, reads = (text, READS[text]) if text else (f"{product}.5", product)
            clipboard.hold(text)
            paste(desktop, game)
            box_shows(game, text)
            if reads == product:
                right += 1
                verdict = f"Esatto! {NAME} sei forte!"
            else:
                wrong += 1
                verdict = f"Sbagliato!! {product}"
            counters = (str(right), str(wrong), str(right + wrong))
            desktop.press("Return")
            game.wait(f"the verdict {verdict!r} and counters {counters}", lambda view: (
                view.labelled("esito della risposta") == verdict and game.counters(view) == counters))
            log(f"{text!r} pasted by {way} for 6 x {second}: {verdict!r}")
            desktop.press("Return")
            second = game.question(counters)
    game.press_exit()

    # A right answer makes a record, which a box announces before the end.
    def ended_or_announced():
        if game.process.poll() is not None:
            return "ended"
        view = game.screen.read()
        return view is not None and view.box_with("alert", RECORD_ANNOUNCEMENT) and "announced"

    if wait_until("the end or the record box", ended_or_announced) == "announced":
        game.accept_box(RECORD_ANNOUNCEMENT)
    game.ended()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root", type=Path)
    parser.add_argument("app_id")
    args = parser.parse_args()
    program = installed.program_of(args.root, installed.desktop_entry(args.root, args.app_id))
    return run_test(lambda work: with_processes(work, lambda processes: paste_each(
        Desktop(processes, work), processes, program, work)), DEADLINE_S, "a paste into the answer box")


if __name__ == "__main__":
    sys.exit(main())
