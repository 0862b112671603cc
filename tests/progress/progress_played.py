#!/usr/bin/python3
"""Two games of the installed program kept in its history, then the
progress view and the export of that history, on a real X server.

The first game runs on a clock fifteen times as fast (libfaketime in the game
alone): Marta answers right, then wrong, and waits for the time to run out;
her one right answer is the first record. The second game, on a real clock,
is Luca's: wrong, wrong, right, then Exit; one answer does not beat Marta's
record. The history then holds both games with their counts, wrong answers,
ending and record flag. A history file of another machine that is damaged
lies beside it: the game plays on, and the view tells it.

The view (quorvella --progressi) shows both games in its table and both
children in the class, read through the accessibility interface, the
chart's words of the child chosen, and the facts still wrong in red on the
screen. The export (--esporta-progressi) opens in
LibreOffice Calc with the same figures.

Usage: progress_played.py STAGE APP_ID HISTORY_TOOL
"""

import copy
import json
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "e2e"))

from desktop.accessibility import Screen  # noqa: E402
from desktop.displays import Desktop  # noqa: E402
from desktop.game import RECORD_ANNOUNCEMENT, Game, start_game  # noqa: E402
from desktop.processes import with_processes  # noqa: E402
from desktop.steps import STEP_TIMEOUT_S, Failure, log  # noqa: E402
from calc import calc_games, calc_rows  # noqa: E402
from staged import main_of  # noqa: E402

import gi  # noqa: E402

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

DEADLINE_S = 110
FAKETIME_LIBRARY = "/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1"
SPEED_UP = 15
VIEW_CAPTION = "Progressi di Quorvella"
STILL_WRONG = (198, 40, 40)
DAMAGED = "storia-00000000deadbeef.sqlite"


def fast_game(desktop, processes, program, records):
    sped = copy.copy(desktop)
    sped.env = dict(desktop.env, LD_PRELOAD=FAKETIME_LIBRARY, FAKETIME=f"+0 x{SPEED_UP}")
    game = Game(sped, processes, program, records)
    game.give_name("Marta")
    game.accept_box(" Marta vediamo se sei un vero campione  ")
    first = game.question(("0", "0", "0"))
    game.answer(str(6 * first), "Esatto! Marta sei forte!", ("1", "0", "1"))
    desktop.press("Return")
    second = game.question(("1", "0", "1"))
    game.answer(str(6 * second + 1), f"Sbagliato!! {6 * second}", ("1", "1", "2"))
    # Twenty seconds of play: long enough for both answers on a busy machine.
    game.wait("the end of the time", lambda view: view.box_with("alert", "Ciao a presto. Ore 600"),
              timeout=300 / SPEED_UP + STEP_TIMEOUT_S)
    game.accept_box("Ciao a presto. Ore 600")
    game.accept_box(RECORD_ANNOUNCEMENT + '"')
    game.ended()
    log("Marta's game ended with the time")
    return [[second, str(6 * second + 1)]]


def exit_game(desktop, processes, program, records):
    game = start_game(desktop, processes, program, records, "Luca")
    wrong = []
    for counters, after in ((("0", "0", "0"), ("0", "1", "1")), (("0", "1", "1"), ("0", "2", "2"))):
        second = game.question(counters)
        typed = str(6 * second + 2)
        game.answer(typed, f"Sbagliato!! {6 * second}", after)
        wrong.append([second, typed])
        desktop.press("Return")
    second = game.question(("0", "2", "2"))
    game.answer(str(6 * second), "Esatto! Luca sei forte!", ("1", "2", "3"))
    game.press_exit()
    game.ended()
    log("Luca's game ended by Exit")
    return wrong


def history_of(tool, records):
    done = subprocess.run([tool, "show", str(records)], capture_output=True, text=True, timeout=30, check=True)
    return json.loads(done.stdout)


def check_history(found, marta_wrong, luca_wrong):
    expected = [
        {"player": "Marta", "right": 1, "wrong": 1, "total": 2, "ending": "time-up", "newRecord": True,
         "wrongAnswers": marta_wrong},
        {"player": "Luca", "right": 1, "wrong": 2, "total": 3, "ending": "exit", "newRecord": False,
         "wrongAnswers": luca_wrong},
    ]
    got = [{k: g[k] for k in expected[0]} for g in found["games"]]
    if got != expected:
        raise Failure(f"the history holds {got}, not {expected}")
    if len(found["problems"]) != 1 or DAMAGED not in found["problems"][0]:
        raise Failure(f"the damaged file is not told: {found['problems']}")
    log("the history holds both games")


def table_rows(node):
    table = node.obj
    rows = []
    for row in range(Atspi.Table.get_n_rows(table)):
        rows.append([Atspi.Table.get_accessible_at(table, row, col).get_name()
                     for col in range(Atspi.Table.get_n_columns(table))])
    return rows


def view_progress(desktop, processes, program, records):
    env = dict(desktop.env, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    view = processes.start("view", [str(program), "--progressi", str(records)], env, cwd=desktop.env["HOME"])
    screen = Screen(view.pid)

    def games_table(shown):
        if view.poll() is not None:
            raise Failure(f"the view ended with status {view.returncode}:\n{processes.log_of('view')}")
        table = shown.find("table", "Le partite")
        return table and len(table_rows(table)) == 2 and table

    table = screen.wait("the table of both games", games_table)
    rows = table_rows(table)
    players = sorted(row[1] for row in rows)
    if players != ["Luca", "Marta"]:
        raise Failure(f"the table reads {rows}")
    luca = next(row for row in rows if row[1] == "Luca")
    if luca[2:9] != ["1", "2", "3", "33 per cento", "breve", "Uscita", "no"] or not luca[9].startswith("6 per "):
        raise Failure(f"Luca's row reads {luca}")
    shown = screen.read()

    def label_with(words):
        # A label is read by its text, which Qt 6.4 gives as its name.
        return next((n for n in shown.nodes if n.role == "label" and words in (n.name or "")), None)

    classes = shown.find("table", "La classe: chi aiutare prima e le tabelline di ognuno")
    children = sorted(row[0] for row in table_rows(classes)) if classes else None
    if children != ["Luca", "Marta"]:
        raise Failure(f"the class reads {children}")
    # The warning of the damaged file has the focus first; Tab goes to the
    # player's list, where Down chooses Luca: his chart's words, of a short
    # game.
    window = desktop.window_of(view.pid, VIEW_CAPTION)
    screen.wait("the warning focused", lambda view: next(
        (n for n in view.nodes if n.role == "label" and DAMAGED in (n.name or "") and "focused" in n.states), None))
    desktop.press("Tab")
    screen.wait("the player's list focused", lambda view: next(
        (n for n in view.nodes if n.role == "combo box" and "focused" in n.states), None))
    desktop.press("Down")

    def luca_chart(view):
        chart = next((n for n in view.nodes if n.name == "Grafico della precisione e delle esatte per partita"), None)
        return chart and (chart.description or "").startswith("Luca: 1 partita (1 breve)") and chart

    screen.wait("Luca's chart in words", luca_chart)
    shown = screen.read()
    if not label_with("Luca: 1 partita (1 breve)"):
        raise Failure("the chart's words are not read:\n" + str(shown))
    warning = label_with(DAMAGED)
    if not warning or "danneggiata" not in warning.name:
        raise Failure(f"the damaged file is not told in the view: {warning!r}")
    log("the view's table, chart words and warning read through AT-SPI")

    frame = desktop.frame_of(window)
    picture = desktop.screenshot()
    if not picture.bounds(STILL_WRONG, frame):
        raise Failure("no fact is drawn in the colour of a fact still wrong on the screen")
    log("the screen shows the facts still wrong in red")
    processes.end(view)


def export_progress(program, records, work, found):
    csv = work / "progressi.csv"
    done = subprocess.run([str(program), "--esporta-progressi", str(csv), str(records)], capture_output=True,
                          text=True, timeout=30)
    # The damaged file is said, and the rest written: status 3.
    if done.returncode != 3 or DAMAGED not in done.stderr:
        raise Failure(f"the export ended with {done.returncode}: {done.stderr}")
    _, games = calc_games(calc_rows(csv, work))
    # In the order played; the first game's clock ran fast, so compare as sets.
    got = sorted((g["Giocatore"], g["Esatte"], g["Sbagliate"], g["Totale"]) for g in games)
    expected = sorted((g["player"], g["right"], g["wrong"], g["total"]) for g in found["games"])
    if got != expected:
        raise Failure(f"Calc reads {got}, the history holds {expected}")
    log(f"Calc reads the export: {got}")


def play(program, history_tool, work):
    records = work / "records"
    records.mkdir()

    def body(processes):
        desktop = Desktop(processes, work)
        marta_wrong = fast_game(desktop, processes, program, records)
        (records / DAMAGED).write_bytes(b"SQLite format 3\0" + b"\xff" * 4000)
        luca_wrong = exit_game(desktop, processes, program, records)
        found = history_of(history_tool, records)
        check_history(found, marta_wrong, luca_wrong)
        view_progress(desktop, processes, program, records)
        export_progress(program, records, work, found)

    with_processes(work, body)


def main():
    return main_of(play, DEADLINE_S, "two games kept, viewed and exported")

if __name__ == "__main__":
    sys.exit(main())
