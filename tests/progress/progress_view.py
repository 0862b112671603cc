#!/usr/bin/python3
"""The progress view of the installed program on a laptop's screen, 1366 by
768, on a real X server with a window manager, read through the
accessibility interface as a screen reader reads it:

- every control has a name, and lies whole on the screen;
- the class reads cell by cell, each column with its header, each fact's
  state in words, and all its columns fit with no scrolling;
- Tab goes round every control of the first two pages, and each shows a
  ring while it has the focus (its colour counted on the screen);
- the games have a page of their own, with room for many rows.

Usage: progress_view.py STAGE APP_ID HISTORY_TOOL
"""

import re
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "e2e"))

from desktop.accessibility import Node, Screen, View  # noqa: E402
from desktop.displays import Desktop  # noqa: E402
from desktop.processes import with_processes  # noqa: E402
from desktop.steps import Failure, log, wait_until  # noqa: E402
from staged import main_of  # noqa: E402

import gi  # noqa: E402

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

DEADLINE_S = 100
GAMES = 40
CLASS = "La classe: chi aiutare prima e le tabelline di ognuno"
CLASS_HEADERS = ["Bambino", "Precisione", "Fluenti"] + [f"6 × {f}" for f in range(10)] + ["Aiuto"]
FACT_CELL = re.compile(r"6 per \d: (fluente|giusta ma lenta|ancora sbagliata|mai chiesta)")
FOCUS_RING = (26, 79, 208)
# The player's list, the two days, the order, the three buttons, the page's
# tab, the sentence of who needs help and the class, and a few to spare.
MOST_TABS = 14
MOST_GAMES_SHOWN = 15


class Laptop(Desktop):
    SIZE = (1366, 768)


def inside(box, outer, slack=0):
    x, y, width, height = box
    left, top, outer_width, outer_height = outer
    return (x >= left - slack and y >= top - slack and x + width <= left + outer_width + slack
            and y + height <= top + outer_height + slack)


def check_names_and_room(shown, screen_box):
    for node in shown.nodes:
        if node.role in ("push button", "combo box", "page tab", "table") and "showing" in node.states:
            if not node.name:
                raise Failure(f"a {node.role} without a name: {node!r}")
            if not inside(node.extents(), screen_box):
                raise Failure(f"{node!r} lies at {node.extents()}, off the screen {screen_box}")
    tabs = sorted(n.name for n in shown.nodes if n.role == "page tab")
    if tabs != ["La classe", "Le partite", "Un bambino"]:
        raise Failure(f"the pages are {tabs}")
    log("every control named and whole on the screen")


def check_class(table):
    grid = table.obj
    columns = Atspi.Table.get_n_columns(grid)
    headers = [Atspi.Table.get_column_header(grid, col).get_name() for col in range(columns)]
    if headers != CLASS_HEADERS:
        raise Failure(f"the class's headers are {headers}")
    children = Atspi.Table.get_n_rows(grid)
    if children != 4:
        raise Failure(f"the class has {children} rows, not the four children")
    table_box = table.extents()
    for col in range(columns):
        cell = Atspi.Table.get_accessible_at(grid, 0, col)
        box = cell.get_extents(Atspi.CoordType.SCREEN)
        if not inside((box.x, box.y, box.width, box.height), table_box):
            raise Failure(f"the class's column {headers[col]} is cut: {box.x, box.width} within {table_box}")
        if 3 <= col < 13 and not FACT_CELL.match(cell.get_name() or ""):
            raise Failure(f"the fact {headers[col]} reads {cell.get_name()!r}")
    log(f"the class reads {Atspi.Table.get_accessible_at(grid, 0, 0).get_name()!r}, "
        f"{Atspi.Table.get_accessible_at(grid, 0, 7).get_name()!r}, its {columns} columns on the screen")


def focused(view):
    """The innermost focused node. Qt 6.4 says the current page's tab is
    focused whatever has the focus: it counts only when nothing else is."""
    nodes = [n for n in view.nodes if "focused" in n.states]
    others = [n for n in nodes if n.role != "page tab"]
    return (others or nodes or [None])[-1]


def controls(screen):
    """The view's nodes but the cells of its tables, which a reading of
    every node would take seconds to walk."""
    nodes = []

    def walk(obj, parent):
        states = obj.get_state_set()
        names = {s.value_nick for s in Atspi.StateType.__enum_values__.values() if states.contains(s)}
        node = Node(obj, obj.get_role_name(), obj.get_name(), obj.get_description(), names, parent)
        nodes.append(node)
        if node.role != "table":
            for i in range(obj.get_child_count()):
                child = obj.get_child_at_index(i)
                if child is not None:
                    walk(child, node)

    app = screen.app or screen.read() and screen.app
    app.clear_cache()
    walk(app, None)
    return View(nodes)


def check_focus_rings(desktop, screen, needed):
    """Tab from the focus to the next table; each stop shows a ring, and
    the roles needed are among them."""
    seen = []
    roles = set()
    for _ in range(MOST_TABS):
        node = wait_until("a focused control", lambda: focused(controls(screen)))
        x, y, width, height = node.extents()
        # Painted a moment after the focus moves.
        wait_until(f"a ring around {node!r} at {(x, y, width, height)}", lambda: desktop.screenshot().bounds(
            FOCUS_RING, (x - 4, y - 4, width + 8, height + 8)), timeout=3)
        seen.append(f"{node.role} {node.name!r}")
        roles.add(node.role)
        if node.role == "table":
            break
        desktop.press("Tab")
    else:
        raise Failure(f"{MOST_TABS} presses of Tab and never a table: {seen}")
    missing = set(needed) - roles
    if missing:
        raise Failure(f"Tab never reached a {missing}: {seen}")
    log(f"a ring on each of {seen}")


def check_games_page(desktop, screen):

    def games(view):
        table = view.find("table", "Le partite")
        return table and "showing" in table.states and table

    table = screen.wait("the page of the games", games)
    grid = table.obj
    box = table.extents()
    whole = 0
    for row in range(Atspi.Table.get_n_rows(grid)):
        cell = Atspi.Table.get_accessible_at(grid, row, 0).get_extents(Atspi.CoordType.SCREEN)
        if cell.height > 0 and inside((cell.x, cell.y, cell.width, cell.height), box):
            whole += 1
    if whole < MOST_GAMES_SHOWN:
        raise Failure(f"the games' page shows {whole} whole rows of {GAMES}")
    header = Atspi.Table.get_column_header(grid, 0).get_name()
    if header != "Data e ora":
        raise Failure(f"the games' first column is headed {header!r}")
    log(f"the games' page shows {whole} whole rows")


def view_on_a_laptop(program, history_tool, work):
    records = work / "records"
    records.mkdir()
    subprocess.run([history_tool, "fill", str(records), str(GAMES)], check=True, timeout=30)

    def body(processes):
        desktop = Laptop(processes, work)
        env = dict(desktop.env, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        view = processes.start("view", [str(program), "--progressi", str(records)], env, cwd=env["HOME"])
        screen = Screen(view.pid)

        def ready(shown):
            if view.poll() is not None:
                raise Failure(f"the view ended with status {view.returncode}:\n{processes.log_of('view')}")
            table = shown.find("table", CLASS)
            return table and "showing" in table.states and focused(shown) and table

        table = screen.wait("the class shown and a control focused", ready)
        wait_until("the view maximised", lambda: desktop.geometry_of(
            desktop.window_of(view.pid, "Progressi di Quorvella"))[2] >= Laptop.SIZE[0] - 10)
        shown = screen.read()
        check_names_and_room(shown, (0, 0) + Laptop.SIZE)
        check_class(table)
        check_focus_rings(desktop, screen, {"combo box", "spin button", "push button", "page tab list", "label",
                                            "table"})
        # The child's page: the chart, its words, the children to compare, the facts.
        desktop.press("ctrl+Tab")
        check_focus_rings(desktop, screen, {"filler", "label", "list item", "table"})
        desktop.press("ctrl+Tab")
        check_games_page(desktop, screen)

    with_processes(work, body)


def main():
    return main_of(view_on_a_laptop, DEADLINE_S, "the progress view on a laptop's screen, read through AT-SPI")


if __name__ == "__main__":
    sys.exit(main())
