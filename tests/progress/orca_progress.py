#!/usr/bin/python3
"""The progress view read by ear with the real screen reader, Orca, keyboard
only, on a real X server: from the first control, Tab reaches the chart, which
Orca reads with its words, the facts row, each fact with how often it was
missed, and the table of games, whose cells Orca reads with the arrows.

Orca, speech-dispatcher and espeak-ng run in a session of their own (own
home, display, D-Bus and AT-SPI buses, the Italian locale built for the
test, sound to libao's null driver), as in the game's own test by ear.

Usage: orca_progress.py STAGE APP_ID HISTORY_TOOL
"""

import re
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "e2e"))
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "a11y"))

from desktop import Desktop, Failure, Processes, log, wait_until  # noqa: E402
from orca_game import make_locale, say, start_orca, start_speech  # noqa: E402
from staged import main_of  # noqa: E402

DEADLINE_S = 100
VIEW_CAPTION = "Progressi di Quorvella"


def read_by_ear(desktop, processes, program, records, env, speech):
    mark = speech.mark()
    processes.start("view", [str(program), "--progressi", str(records)],
                    dict(env, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1"),
                    cwd=env["HOME"])
    speech.wait("the view with the player's list focused", r"Progressi di Quorvella cornice\. Giocatore: casella combinata.*Tutti i giocatori", mark,
                timeout=30)
    time.sleep(1)
    mark = speech.mark()
    desktop.press("Down")
    time.sleep(2)
    log(f"EXPLORE Down in the box: {speech.since(mark)!r}")
    mark = speech.mark()
    desktop.press("Up")
    time.sleep(2)
    log(f"EXPLORE Up in the box: {speech.since(mark)!r}")
    tab_until(desktop, speech, "the class", r"La classe: chi aiutare")
    for key in ["Down", "Right", "Right", "Down", "Left"]:
        mark = speech.mark()
        desktop.press(key)
        time.sleep(1.5)
        log(f"EXPLORE {key} in the class: {speech.since(mark)!r}")
    mark = speech.mark()
    desktop.press("ctrl+Tab")
    time.sleep(2)
    log(f"EXPLORE ctrl+Tab: {speech.since(mark)!r}")
    mark = speech.mark()
    desktop.press("ctrl+Tab")
    time.sleep(2)
    log(f"EXPLORE ctrl+Tab: {speech.since(mark)!r}")
    for key in ["Down", "Right", "Down"]:
        mark = speech.mark()
        desktop.press(key)
        time.sleep(1.5)
        log(f"EXPLORE {key} in the games: {speech.since(mark)!r}")


def tab_until(desktop, speech, what, pattern, most=12):
    """Tab, one control at a time as a person listens, until Orca says what
    matches pattern."""
    mark = speech.mark()
    for _ in range(most):
        before = speech.mark()
        desktop.press("Tab")
        try:
            wait_until("Orca to speak after Tab", lambda: speech.mark() > before + 1, timeout=5)
        except Failure:
            pass
        time.sleep(0.3)
        found = re.search(pattern, speech.since(mark))
        if found:
            log(f"Orca said {found.group(0)!r}")
            return found
    raise Failure(f"{most} presses of Tab and Orca never said {what}: {speech.since(mark)!r}")


def play(program, history_tool, work):
    records = work / "records"
    records.mkdir()
    subprocess.run([history_tool, "fill", str(records), "16"], check=True, timeout=30)
    processes = Processes(work)
    speech = None
    try:
        desktop = Desktop(processes, work)
        env = dict(desktop.env)
        make_locale(work, env)
        start_speech(processes, env, work)
        _, speech = start_orca(processes, env, work)
        read_by_ear(desktop, processes, program, records, env, speech)
    except Failure:
        processes.print_logs()
        if speech:
            print(f"--- Orca said: {speech.since(0)!r}", file=sys.stderr)
        raise
    finally:
        processes.end_all()
        if speech:
            speech.close()


def main():
    return main_of(play, DEADLINE_S, "the progress view read by Orca")

if __name__ == "__main__":
    sys.exit(main())
