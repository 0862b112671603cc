#!/usr/bin/python3
"""The export of a history, opened by LibreOffice Calc with an Italian
profile's defaults: a header row, one game a line, newest first, each name
with its accents and quotes in its own cell, each number a number (an
answer's seconds with their decimal comma too), the date a date and the
time a time, the same figures the history holds and no game's id; and names
made to be formulas, with control characters before them, each a text in
Calc with no control character in it.

Usage: csv_libreoffice.py QUORVELLA HISTORY_TOOL
"""

import json
import os
import subprocess
import sys
import tempfile
from pathlib import Path

from calc import calc_games, calc_rows

QUORVELLA, TOOL = sys.argv[1], sys.argv[2]
HEADER = ["Data", "Ora", "Giocatore", "Esatte", "Sbagliate", "Totale", "Precisione %", "Durata (s)",
          "Tipo di partita", "Fine", "Nuovo record", "Macchina"] + [
    f"6 × {factor} {what}" for factor in range(10) for what in ("sbagliate", "secondi")] + ["Risposte sbagliate"]
# Names typed to be formulas, and the text of each cell in Calc.
FORMULAS = [("=6*7", "'=6*7"), ("\0=6*7", "'=6*7"), (" =6*7", "' =6*7"), ("\t@SUM(1)", "'@SUM(1)"),
            ("\x1b-1", "'-1"), ("\x85+1", "'+1"), ("\r\n=1+1", "'=1+1"),
            ('=HYPERLINK("http://example.org";"premio")', '\'=HYPERLINK("http://example.org";"premio")')]
ENDINGS = {"time-up": "Tempo scaduto", "exit": "Uscita", "new-game": "Nuova gara", "window-closed": "Finestra chiusa"}


def main():
    with tempfile.TemporaryDirectory(prefix="quorvella-calc-") as work:
        work = Path(work)
        records = work / "records"
        records.mkdir()
        subprocess.run([TOOL, "fill", str(records), "12"], check=True, timeout=30)
        tag = subprocess.run([TOOL, "tag"], check=True, capture_output=True, text=True, timeout=30).stdout.strip()
        the_sample = f"{tag}-{'5' * 32}"
        subprocess.run([TOOL, "add", str(records), the_sample], check=True, timeout=30, stdout=subprocess.DEVNULL)
        formulas = work / "formulas"
        formulas.mkdir()
        subprocess.run([TOOL, "players", str(formulas), json.dumps([name for name, _ in FORMULAS])], check=True,
                       timeout=30)
        kept = json.loads(subprocess.run([TOOL, "show", str(records)], check=True, capture_output=True,
                                         text=True, timeout=30).stdout)["games"]
        csv = work / "progressi.csv"
        done = subprocess.run([QUORVELLA, "--esporta-progressi", str(csv), str(records)], capture_output=True,
                              text=True, timeout=30, env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
        if done.returncode != 0:
            sys.exit(f"FAILED: the export ended with {done.returncode}: {done.stderr}")
        header, games = calc_games(calc_rows(csv, work))
        if header != HEADER:
            sys.exit(f"FAILED: Calc's header row is {header}")
        kept.sort(key=lambda g: g["started"], reverse=True)
        if len(games) != len(kept):
            sys.exit(f"FAILED: Calc shows {len(games)} games, the history holds {len(kept)}")
        ids = {g["id"] for g in kept}
        for game, shown in zip(kept, games):
            if ids & {str(v) for v in shown.values()}:
                sys.exit(f"FAILED: a game's id is in Calc's row {shown}")
            expected = {"Giocatore": game["player"], "Esatte": game["right"], "Sbagliate": game["wrong"],
                        "Totale": game["total"], "Fine": ENDINGS[game["ending"]],
                        "Precisione %": (200 * game["right"] + game["total"]) // (2 * game["total"]),
                        "Nuovo record": "sì" if game["newRecord"] else "no",
                        "Data": game["started"][:10], "Ora": game["started"][11:19]}
            got = {k: shown[k] for k in expected}
            if got != expected:
                sys.exit(f"FAILED: Calc shows {got}, the history holds {expected} (newest first)")
        sample = next(shown for game, shown in zip(kept, games) if game["id"] == the_sample)
        expected = {"Risposte sbagliate": "6 × 7: 41, 6 × 8: 46, 6 × 3: (vuota)", "Giocatore": "Niccolò",
                    "Durata (s)": 23, "Tipo di partita": "breve", "6 × 7 sbagliate": 1, "6 × 7 secondi": "2,5 3,1 1,9", "6 × 3 secondi": 9.0,
                    "6 × 1 secondi": 0.8, "6 × 3 sbagliate": 1, "6 × 5 sbagliate": 0, "6 × 5 secondi": None}
        got = {k: sample[k] for k in expected}
        if got != expected:
            sys.exit(f"FAILED: the sample game reads {got}, not {expected}")
        csv = work / "formule.csv"
        done = subprocess.run([QUORVELLA, "--esporta-progressi", str(csv), str(formulas)], capture_output=True,
                              text=True, timeout=30, env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
        if done.returncode != 0:
            sys.exit(f"FAILED: the export of the formulas ended with {done.returncode}: {done.stderr}")
        cells = sorted(g["Giocatore"] for g in calc_games(calc_rows(csv, work))[1])
        if cells != sorted(cell for _, cell in FORMULAS):
            sys.exit(f"FAILED: Calc shows the names made to be formulas as {cells}")
    print(f"PASSED: {len(kept)} games read back from Calc, {len(FORMULAS)} formulas kept as text")
    return 0


if __name__ == "__main__":
    sys.exit(main())
