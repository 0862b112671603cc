#!/usr/bin/python3
"""The progress view read by ear with the real screen reader, Orca, keyboard
only, on a real X server. Down in the player's list says the child chosen,
and in a day's box each new day; Tab reaches the class, whose cells Orca reads with the arrows: a whole row
with the child's name first when the row changes, the column's header and
the cell when the column does. The child's page says the chart's words
when it comes in, then what to practise and the child's facts row by row;
the page of the games reads its cells the same way, and
Down on each entry of the menu bar says its first item.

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

from desktop.steps import Failure, log, wait_until  # noqa: E402
from orca_game import ALT_HELD_S, say, with_orca  # noqa: E402
from staged import main_of  # noqa: E402

DEADLINE_S = 100
VIEW_CAPTION = "Progressi di Quorvella"


def read_by_ear(desktop, processes, program, records, env, speech):
    mark = speech.mark()
    processes.start("view", [str(program), "--progressi", str(records)],
                    dict(env, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1"),
                    cwd=env["HOME"])
    speech.wait("the view with the player's list focused",
                r"Progressi di Quorvella cornice\. Giocatore: casella combinata.*Tutti i giocatori", mark, timeout=30)
    settle(speech)
    say(desktop, speech, "the child chosen by Down", ["Down"], r"\bAnna\b")
    say(desktop, speech, "the first day's box", ["Tab"], r"Dal: \d\d/\d\d/\d{4}")
    settle(speech)
    days = [say(desktop, speech, "the day before, by Down", ["Down"], r"\d\d/\d\d/\d{4}")[0] for _ in range(2)]
    if days[0] == days[1]:
        raise Failure(f"Down twice in the day's box said {days}")
    # The player's list, the two days, the order, the three buttons, the
    # pages' tabs, who needs help: then the class.
    tab_until(desktop, speech, "the class", r"La classe: chi aiutare prima", most=12)
    settle(speech)
    say(desktop, speech, "a child's row, the name first", ["Down"],
        r"(Anna|Bruno|D'Amico|Niccolò)\W+precisione \d+ per cento.*tabelline fluenti su 10\W+6 per 0: ")
    say(desktop, speech, "the next column with its header", ["Right"], r"Precisione intestazione di colonna")
    say(desktop, speech, "a fact with its header", ["Right", "Right"],
        r"6 × 0 intestazione di colonna\W+6 per 0: (fluente|giusta ma lenta|ancora sbagliata|mai chiesta)")
    say(desktop, speech, "the child's page and its chart in words", ["ctrl+Tab"],
        r"Grafico della precisione e delle esatte per partita\W+Anna: \d+ partit")
    tab_until(desktop, speech, "what to practise", r"(Da esercitare|Questa settimana)[^.]*6 [×x] \d")
    tab_until(desktop, speech, "the child's facts", r"Le tabelline del bambino\W+tabella con 10 righe 3 colonne")
    settle(speech)
    say(desktop, speech, "a fact's row", ["Down"],
        r"6 per \d\W+(fluente|giusta ma lenta|ancora sbagliata|mai chiesta)\W+")
    say(desktop, speech, "the games' page", ["ctrl+Tab"], r"Le partite\W+tabella con \d+ righe 10 colonne")
    say(desktop, speech, "a game's row", ["Down"], r"\d\d/\d\d/20\d\d \d\d:\d\d\W+Anna")
    say(desktop, speech, "its player with the column's header", ["Right"], r"Giocatore intestazione di colonna\W+Anna")
    # The menu bar by Alt, as a person holds it (see orca_game.new_game), and
    # Down on each entry.
    mark = speech.mark()
    desktop.xdotool("keydown", "alt")
    time.sleep(ALT_HELD_S)
    desktop.xdotool("keyup", "alt")
    speech.wait("the menu bar", r"\bFile\b", mark)
    say(desktop, speech, "the first entry of File", ["Down"], r"Esporta in CSV")
    say(desktop, speech, "the next entry", ["Down"], r"Stampa")
    say(desktop, speech, "the menu bar again", ["Escape"], r"\bFile\b")
    say(desktop, speech, "the help's menu", ["Right"], r"Aiuto")
    say(desktop, speech, "the help's entry", ["Down"], r"Guida dei progressi")


def settle(speech, quiet_s=1.0, most_s=6):
    """Waits until Orca has been quiet a moment, so that what a key makes it
    say is not taken for what came before."""
    end = time.monotonic() + most_s
    while time.monotonic() < end:
        before = speech.mark()
        time.sleep(quiet_s)
        if speech.mark() == before:
            return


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
    with_orca(work, lambda desktop, processes, speech, env: read_by_ear(
        desktop, processes, program, records, env, speech))


def main():
    return main_of(play, DEADLINE_S, "the progress view read by Orca")

if __name__ == "__main__":
    sys.exit(main())
