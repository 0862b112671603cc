"""What LibreOffice Calc makes of an exported CSV file: each row as the
cells Calc filled, each cell its type and value.

Calc converts the file to a flat OpenDocument spreadsheet in a profile of
its own (soffice --headless --convert-to fods). The import takes the
settings a fresh Italian profile's import dialog offers for our file: the
separators, text delimiters, "quoted field as text" and "detect special
numbers" of the dialog's defaults, read from the installed LibreOffice's
own registry (commas, semicolons and tabs, double quotes, neither of the
two in LibreOffice 7.4), Unicode (UTF-8), which the dialog picks from the
byte order mark, and the Italian locale for numbers. Without options the
headless import takes its legacy default, a Western 8-bit character set,
which no dialog offers for a file with a UTF-8 byte order mark.
"""

import subprocess
import xml.etree.ElementTree as ET
from pathlib import Path

ITALIAN = 1040
REGISTRY = Path("/usr/lib/libreoffice/share/registry/main.xcd")
OOR = "http://openoffice.org/2001/registry"


def dialog_defaults():
    """The CSV import dialog's defaults as the installed registry gives them."""
    for group in ET.parse(REGISTRY).iter("group"):
        if group.get(f"{{{OOR}}}name") == "CSVImport":
            return {prop.get(f"{{{OOR}}}name"): (prop.findtext("value") or "") for prop in group.iter("prop")}
    raise AssertionError(f"no CSV import defaults in {REGISTRY}")


def import_filter():
    defaults = dialog_defaults()
    separators = "/".join(str(ord(c)) for c in defaults["Separators"])
    delimiter = ord(defaults["TextSeparators"][0])
    return (f"Text - txt - csv (StarCalc):{separators},{delimiter},76,1,,{ITALIAN},"
            f"{defaults['QuotedFieldAsText']},{defaults['DetectSpecialNumbers']}")
TABLE = "urn:oasis:names:tc:opendocument:xmlns:table:1.0"
OFFICE = "urn:oasis:names:tc:opendocument:xmlns:office:1.0"
TEXT = "urn:oasis:names:tc:opendocument:xmlns:text:1.0"


def calc_rows(csv_path, work, timeout=90):
    """[(type, value), ...] for each row, trailing empty cells dropped."""
    work = Path(work)
    out = work / "calc"
    done = subprocess.run(["soffice", f"-env:UserInstallation=file://{work / 'calc-profile'}", "--headless",
                           f"--infilter={import_filter()}", "--convert-to", "fods", "--outdir", str(out), str(csv_path)],
                          capture_output=True, text=True, timeout=timeout)
    converted = out / (Path(csv_path).stem + ".fods")
    if not converted.exists():
        raise AssertionError(f"LibreOffice did not convert {csv_path}: {done.stdout}{done.stderr}")
    rows = []
    for row in ET.parse(converted).iter(f"{{{TABLE}}}table-row"):
        cells = []
        for cell in row.findall(f"{{{TABLE}}}table-cell"):
            # A cell Calc computes is a formula, whatever type its result has.
            kind = "formula" if cell.get(f"{{{TABLE}}}formula") else cell.get(f"{{{OFFICE}}}value-type")
            text = "\n".join("".join(p.itertext()) for p in cell.findall(f"{{{TEXT}}}p"))
            value = {"float": cell.get(f"{{{OFFICE}}}value"), "date": cell.get(f"{{{OFFICE}}}date-value"),
                     "time": cell.get(f"{{{OFFICE}}}time-value")}.get(kind, text)
            repeat = int(cell.get(f"{{{TABLE}}}number-columns-repeated", "1"))
            cells += [(kind, value)] * min(repeat, 64)
        while cells and cells[-1][0] is None:
            cells.pop()
        if cells:
            rows.append(cells)
    return rows


NUMBERS = ("Esatte", "Sbagliate", "Totale", "Precisione %", "Durata (s)") + tuple(
    f"6 × {factor} sbagliate" for factor in range(10))


def calc_games(rows):
    """The rows below the header as dicts by the header's names, whole
    numbers as ints and decimal ones as floats, after checking each cell's
    type; an empty cell is None."""
    header = [value for _, value in rows[0]]
    games = []
    for row in rows[1:]:
        row = row + [(None, "")] * (len(header) - len(row))
        game = {}
        for name, (kind, value) in zip(header, row):
            if kind is None:
                value = None
            elif name in NUMBERS:
                assert kind == "float", f"{name} is a {kind} in Calc: {row}"
                value = int(float(value))
            elif name == "Data":
                assert kind == "date", f"the date is a {kind} in Calc: {row}"
            elif name == "Ora":
                # A text "HH:MM:SS" unless special numbers are detected.
                assert kind in ("time", "string"), f"the time is a {kind} in Calc: {row}"
                if kind == "time":
                    value = f"{value[2:4]}:{value[5:7]}:{value[8:10]}"
            elif name.endswith(" secondi") and kind == "float":
                value = float(value)
            else:
                assert kind == "string", f"{name} is a {kind} in Calc: {row}"
            game[name] = value
        games.append(game)
    return header, games
