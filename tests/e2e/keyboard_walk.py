#!/usr/bin/python3
"""The keyboard has no dead end: the game walked by keys alone on a real X
server (Xvfb and openbox, keys through xdotool). Every box and prompt is
answered each way (Enter, Esc, Tab to the other button), the focus goes
round by Tab and Shift+Tab, Enter is pressed in each control, and the menu
bar is opened by Alt and walked by arrows. After every key the focus must
come to rest, within a bound, on an enabled control that acts on a key
(a text box, a button, a menu entry) in the game's active window or box,
and that control must have something for a screen reader to say (a name).

The walk is a fixed list of keys, so it is deterministic and bounded; it
ends the game by Exit.

Usage: keyboard_walk.py play|menus STAGED_ROOT APP_ID
"""

import argparse
import sys
import time
from pathlib import Path

import installed
from desktop.displays import Desktop
from desktop.game import start_game
from desktop.processes import with_processes
from desktop.steps import Failure, log, run_test

# About 20 s on an idle machine; a loaded one with two cores takes longer.
DEADLINE_S = 150
SETTLE_S = 5
ACTING_ROLES = {"text", "push button", "menu item", "menu", "check box", "radio button"}
NAME = "Ada"

# (what it is, keys), in two parts that run side by side. Each starts with
# the game waiting for its first answer.
PLAY = [
    ("Tab round while waiting", ["Tab"] * 4 + ["shift+Tab"] * 4),
    ("Esc and Enter on Command1", ["Tab", "Escape", "Return", "space", "shift+Tab"]),
    ("an answer, Tab round while answered", ["Return", "Tab", "Tab", "Tab", "Tab"]),
    ("Enter in the box while answered", ["Tab", "Return"]),
    ("another answer and the next question", ["4", "2", "Return", "Return"]),
]
MENUS = [
    ("the new-game box: No by Enter", ["alt", "Right", "Right", "Right", "Return", "Return"]),
    ("the new-game box: No by Esc", ["alt", "Right", "Right", "Right", "Return", "Escape"]),
    ("the menu bar shut by Esc", ["alt", "Right", "Escape", "Escape"]),
    ("the project's menu, its entry", ["alt", "Down", "Return"]),
    ("entries that do nothing", ["alt", "Right", "Return", "alt", "Right", "Right", "Return"]),
    ("the new-game box: Yes, the bound prompt cancelled",
     ["alt", "Right", "Right", "Right", "Return", "shift+Tab", "Return", "Escape", "Return"]),
    ("the name prompt cancelled, the greeting", ["Escape", "Return"]),
    ("an answer in the new game", ["Return", "Return"]),
]


def focus_of(view):
    """The innermost focused node (a menu bar and its entry both say they
    have the focus), or None."""
    focused = [node for node in view.nodes if "focused" in node.states]
    return focused[-1] if focused else None


def acting(view):
    """The focused node if it can act on a key and has a name to say."""
    node = focus_of(view)
    if node and node.role in ACTING_ROLES and "enabled" in node.states and (node.name or "").strip():
        return node
    return None


def walk(desktop, processes, program, records, steps_of_the_walk):
    game = start_game(desktop, processes, program, records, NAME)
    game.question(("0", "0", "0"))
    steps = 0
    for what, keys in steps_of_the_walk:
        for key in keys:
            if key == "alt":
                desktop.hold("alt", 0.1)
            else:
                desktop.press(key)
            steps += 1
            try:
                node = game.wait(f"a control that acts after {key!r} ({what})", acting, timeout=SETTLE_S)
            except Failure as failure:
                raise Failure(f"a dead end after {key!r} in {what!r}: {failure}") from None
            log(f"{what}: {key} -> {node!r}")
    # The end, by Tab to Exit and Enter: the program ends (a record box, if any, by Enter).
    desktop.press("shift+Tab")
    game.wait("Exit", lambda view: (n := focus_of(view)) and n.name == "Exit")
    desktop.press("Return")
    time.sleep(0.5)
    if game.process.poll() is None:
        game.accept_box("Ok! Ho registrato il tuo record: C A M P I O N E")
    game.ended()
    log(f"{steps} keys, no dead end")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("part", choices=("play", "menus"))
    parser.add_argument("root", type=Path)
    parser.add_argument("app_id")
    args = parser.parse_args()
    program = installed.program_of(args.root, installed.desktop_entry(args.root, args.app_id))
    return run_test(lambda work: with_processes(work, lambda processes: walk(
        Desktop(processes, work), processes, program, work / "records",
        PLAY if args.part == "play" else MENUS)), DEADLINE_S, f"a walk by keys, {args.part}")


if __name__ == "__main__":
    sys.exit(main())
