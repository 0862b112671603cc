#!/usr/bin/python3
"""The program's command line as a parent or a teacher types it: --help
prints the options and ends at once, with no window and no screen; an
unknown option or a missing file name is said, with status 2; and
--stampa-progressi writes an A4 page per child, read back with pdftotext,
or says why it could not; without the progress module beside the program,
the commands that need it say so.

Usage: command_line.py QUORVELLA HISTORY_TOOL
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unicodedata
from pathlib import Path

QUORVELLA, TOOL = sys.argv[1], sys.argv[2]
# No screen at all: a command that started a window would fail or hang.
ENV = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}


def run(*args, cwd=None):
    # In a directory of the test's own: a file written under a wrong name
    # lands there.
    return subprocess.run([QUORVELLA, *args], capture_output=True, text=True, timeout=30, env=ENV, cwd=cwd)


def expect(done, status, stdout_has=(), stderr_has=()):
    if done.returncode != status or not all(w in done.stdout for w in stdout_has) \
            or not all(w in done.stderr for w in stderr_has):
        sys.exit(f"FAILED: {done.args[1:]} ended with {done.returncode}, not {status};\n"
                 f"stdout: {done.stdout}\nstderr: {done.stderr}")


def pages_of(pdf):
    # Only what lies on the A4 page (595 x 842 points): text pushed off it is
    # not read.
    text = subprocess.run(["pdftotext", "-layout", "-x", "0", "-y", "0", "-W", "595", "-H", "842", str(pdf), "-"],
                          check=True, capture_output=True, text=True, timeout=30).stdout
    return [" ".join(unicodedata.normalize("NFKC", page).split()) for page in text.split("\f") if page.strip()]


def main():
    expect(run("--help"), 0, stdout_has=("--progressi", "--esporta-progressi", "--stampa-progressi", "--help"))
    expect(run("-h"), 0, stdout_has=("--stampa-progressi",))
    expect(run("--nonsense"), 2, stderr_has=("opzione sconosciuta: --nonsense", "quorvella --help"))
    expect(run("--stampa-progressi"), 2, stderr_has=("manca il file dopo --stampa-progressi",))
    expect(run("--progressi", "--esporta-progressi", "x.csv"), 2, stderr_has=("un comando alla volta",))
    with tempfile.TemporaryDirectory(prefix="quorvella-cli-") as work:
        work = Path(work)
        expect(run("--esporta-progressi", "--progressi", cwd=work), 2,
               stderr_has=("manca il file dopo --esporta-progressi",))
        if list(work.iterdir()):
            sys.exit(f"FAILED: a wrong command line wrote {list(work.iterdir())}")
        records = work / "records"
        records.mkdir()
        subprocess.run([TOOL, "fill", str(records), "12"], check=True, timeout=30)
        pdf = work / "progressi.pdf"
        expect(run("--stampa-progressi", str(pdf), str(records)), 0)
        pages = pages_of(pdf)
        children = ["Anna", "Bruno", "D'Amico, \"Nico\"", "Niccolò"]
        titled = sorted(next((c for c in children if page.startswith(f"Progressi di {c} ")), "") for page in pages)
        if titled != sorted(children):
            sys.exit(f"FAILED: the pages are titled {titled}: {pages}")
        if not all("Da esercitare questa settimana:" in page and "6×0" in page.replace(" ", "") for page in pages):
            sys.exit(f"FAILED: a page lacks its grid or what to practise: {pages}")
        # The existing commands still work beside the new one.
        expect(run("--esporta-progressi", str(work / "progressi.csv"), str(records)), 0)
        expect(run("--stampa-progressi", str(work / "none" / "x.pdf"), str(records)), 1,
               stderr_has=("Non posso scrivere",))
        # A name thousands of characters long takes one line, not the page.
        long_name = work / "long"
        long_name.mkdir()
        subprocess.run([TOOL, "players", str(long_name), json.dumps(["Anna " * 2000])], check=True, timeout=30)
        expect(run("--stampa-progressi", str(pdf), str(long_name)), 0)
        pages = pages_of(pdf)
        if len(pages) != 1 or not pages[0].startswith("Progressi di Anna Anna") \
                or "Da esercitare questa settimana:" not in pages[0]:
            sys.exit(f"FAILED: a long name's page reads {pages}")
        empty = work / "empty"
        empty.mkdir()
        expect(run("--stampa-progressi", str(pdf), str(empty)), 0)
        if pages_of(pdf) != ["Nessuna partita nella storia letta."]:
            sys.exit(f"FAILED: the pages of no game read {pages_of(pdf)}")
        # The program without its progress module beside it: the game still
        # needs none, and each progress command says so instead of crashing.
        alone = work / "alone"
        alone.mkdir()
        shutil.copy2(QUORVELLA, alone / "quorvella")
        for command in (["--esporta-progressi", str(work / "alone.csv")], ["--stampa-progressi", str(pdf)]):
            done = subprocess.run([alone / "quorvella", *command, str(records)], capture_output=True, text=True,
                                  timeout=30, env=ENV)
            expect(done, 1, stderr_has=("i progressi non si possono aprire", "libquorvella-progress.so"))
        if (work / "alone.csv").exists():
            sys.exit("FAILED: a CSV was written without the progress module")
    print(f"PASSED: --help, wrong options, and {len(children)} pages read back")
    return 0


if __name__ == "__main__":
    sys.exit(main())
