#!/usr/bin/python3
"""One short game of the installed program on one desktop of a Debian
machine, checked on what a person sees there.

Desktops: openbox (LXDE), xfwm4 (Xfce), metacity and mutter (GNOME on
X11) and kwin_x11 (Plasma on X11), each on Xvfb; Weston, a Wayland compositor, in a window of Xvfb; and KWin (KDE
Plasma's Wayland session) on a virtual output, the game on its XWayland.
The game is started as the desktop's session starts it (no Qt platform
chosen for it). On each desktop the test checks:
- the window covers the work area the window manager gives (on Weston,
  which has no panel here, the whole output: no desktop shows);
- each box comes up active with the focus in it, on X over the window (the
  name prompt and greeting come before the window, so over the screen), and
  with the program's icon, those of a new game from the menu too;
- on the X11 desktops, by real clicks on the title bar's restore,
  maximise and minimise buttons, a real double click on it and the window
  manager's activation: the restored window keeps the design's client area
  with every control in its place, and stays restored; the maximised one
  covers the work area; where the window manager lets a window be dragged
  (openbox, KWin), a real drag of the title bar in either state leaves the
  window where it was, maximised again if it was;
- after the new game the window covers the desktop again;
- on Weston, with an X display as well, the game chooses Wayland;
- the greeting shows the name as typed, markup and blanks and all;
- keys as the X server delivers them: keypad digits, Home and Delete that
  edit the answer, keypad Enter that answers;
- Ctrl+M, which types the carriage return of Enter, follows the Enter rule:
  with the next-question button enabled it asks a new question, and does
  not score the last answer again; Ctrl+J (a line feed) types nothing;
- Ctrl and a letter edits nothing (no select all, cut, paste, undo, kill),
  Ctrl+H is Backspace; Enter held down answers once;
- the two buttons' faces in a screenshot, flat in their own colours;
- one right and one wrong answer, Exit, and the record stored.

Every wait is bounded; the whole test gives up after DEADLINE_S seconds.
Whatever the test started is ended by its process id before it returns.

Usage: desktop_matrix.py DESKTOP STAGED_ROOT APP_ID
"""

import argparse
import sys
import time
from pathlib import Path

import installed
from desktop.displays import OPENBOX, Desktop, KWinDesktop, WestonDesktop
from desktop.game import MAIN_CAPTION, RECORD_ANNOUNCEMENT, Game, record_files
from desktop.processes import run, with_processes
from desktop.steps import Failure, log, run_test, wait_until

DEADLINE_S = 110
# Long enough for the X server's repeat (a delay, then 25 a second) to send
# a few dozen repeats.
HOLD_S = 1.5

class GnomeDesktop(Desktop):
    """metacity or mutter with the minimise and maximise buttons beside
    close, as GNOME's settings offer them (its default shows close alone)."""

    def start_window_manager(self, command):
        run(["gsettings", "set", "org.gnome.desktop.wm.preferences", "button-layout",
             ":minimize,maximize,close"], self.env)
        super().start_window_manager(command)


class KWinX11Desktop(Desktop):
    """KWin as Plasma's X11 session runs it, on Xvfb: there a person's
    pointer reaches KWin's title bar, which on Wayland XTest cannot."""

    def __init__(self, processes, work):
        super().__init__(processes, work, ("kwin_x11", "--replace"))

    def work_area(self):
        # KWin sets no _NET_WORKAREA before a panel asks; with none the work area is the screen.
        return (0, 0, *self.SIZE)


DESKTOPS = {
    "openbox": lambda processes, work: Desktop(processes, work, OPENBOX),
    "xfwm4": lambda processes, work: Desktop(processes, work, ("xfwm4", "--compositor=off",
                                                               "--sm-client-disable")),
    "metacity": lambda processes, work: GnomeDesktop(processes, work, ("metacity", "--compositor=none",
                                                                       "--sm-disable")),
    "mutter": lambda processes, work: GnomeDesktop(processes, work, ("mutter", "--x11", "--replace",
                                                                     "--sm-disable")),
    "kwin_x11": KWinX11Desktop,
    "weston": lambda processes, work: WestonDesktop(processes, work),
    "kwin": lambda processes, work: KWinDesktop(processes, work),
}

# Where each window manager puts its maximise (restore) and minimise
# buttons, by their default theme: their centres' distance from the frame's
# right edge, on the middle of the title bar.
TITLE_BUTTONS = {"openbox": (28, 44), "xfwm4": (34, 56), "metacity": (58, 92), "mutter": (53, 87),
                 "kwin_x11": (55, 89)}
# The window manager lets a window be dragged whatever its hints ask, or
# (openbox) refuses to maximise a window that asks so.
DRAGGABLE = ("openbox", "kwin_x11")
# The design's client area, below the menu bar.
RESTORED_CLIENT = (792, 554)
MAXIMISED = {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"}
# Longer than the window waits before it judges what the window manager did.
SETTLE_S = 1.5

# Markup and a trailing blank: shown as typed, never read as rich text.
NAME = "<b>Bo</b> "
GREETING = f" {NAME} vediamo se sei un vero campione  "
RIGHT = f"Esatto! {NAME} sei forte!"

ANSWER_BOX = (255, 255, 128)
TEAL = (0, 192, 192)
PURPLE = (192, 0, 192)
# A flat face: inside the button's rim and focus frame, the face colour is
# what most of the button shows (around the picture and the caption).
FACE_INSET = 5
FACE_SHARE = 0.5
# How long a check waits for what should come at once.
CHECK_TIMEOUT_S = 3


def within(inner, outer):
    """Whether the rectangle inner (x, y, width, height) lies in outer."""
    x, y, width, height = inner
    left, top, outer_width, outer_height = outer
    return (left <= x and top <= y and x + width <= left + outer_width
            and y + height <= top + outer_height)


class Round:
    """The desktop and the game on it, with the checks of what they show.
    A check that the game can be played on after is noted as a fault and
    the game goes on, so that one run names every fault of the desktop."""

    def __init__(self, desktop, game):
        self.desktop, self.game = desktop, game
        self.on_x = not isinstance(desktop, WestonDesktop)
        self.window_id = 0
        self.box_icons = {}
        self.last_box = 0
        self.offset = None
        self.faults = []

    def fault(self, text):
        log(f"FAULT: {text}")
        self.faults.append(text)

    def passes(self, what, check, timeout=CHECK_TIMEOUT_S):
        """Whether check(view) comes true within the timeout."""
        try:
            return self.game.wait(what, check, timeout)
        except Failure:
            self.game.check_running()
            return None

    def field_text(self, view):
        field = view.answer_box()
        return field.text() if field else None

    # -- Boxes --------------------------------------------------------------

    def box_ready(self, role, widget_role, widget_name=None, caption=None):
        """Waits for an active box with the focus on its widget and, on X,
        checks its window; returns the texts of its labels."""
        def ready(view):
            for box in view.nodes:
                if box.role != role or "active" not in box.states:
                    continue
                if caption and not view.find("label", caption, within=box):
                    continue
                widget = view.find(widget_role, widget_name, within=box)
                if widget and "focused" in widget.states:
                    return [n.name for n in view.nodes
                            if n.role == "label" and view.inside(n, box) and n.name]
            return None

        texts = self.game.wait(f"a box ({role}) with the focus on its {widget_role}", ready)
        if self.on_x:
            self.check_box_window(texts)
        else:
            log(f"box {texts}: active")
        return texts

    def check_box_window(self, texts):
        """On X: the box is the active window, shows the program's icon, and
        lies over the main window or, before there is one, on the screen."""
        window = wait_until(f"the box {texts} as the active window", lambda: (
            (w := self.desktop.active_window()) and w not in (self.window_id, self.last_box)
            and w))
        self.last_box = window
        icon = self.desktop.icon_of(window)
        if icon is None:
            self.fault(f"the box {texts} shows no window icon")
        self.box_icons[tuple(texts)] = icon
        box = self.desktop.frame_of(window)
        under = (self.desktop.frame_of(self.window_id) if self.window_id
                 else self.desktop.work_area())
        if not within(box, under):
            self.fault(f"the box {texts} at {box} is not over {under} (x, y, width, height)")
        log(f"box {texts}: active at {box}")

    def check_box_icons(self):
        """Every box shows the icon of the window (the program's own)."""
        icon = self.desktop.icon_of(self.window_id)
        if icon is None:
            self.fault("the window has no icon")
        for texts, box_icon in self.box_icons.items():
            if box_icon is not None and box_icon != icon:
                self.fault(f"the box {list(texts)} shows another icon than the window's")

    # -- The window ---------------------------------------------------------

    def check_window_covers_the_desktop(self):
        if self.on_x:
            window = self.desktop.window_of(self.game.process.pid, MAIN_CAPTION)
            self.window_id = int(window, 0)
            area = self.desktop.work_area()
            try:
                wait_until("the window to cover the work area",
                           lambda: within(area, self.desktop.frame_of(self.window_id)),
                           timeout=CHECK_TIMEOUT_S)
                log(f"the window covers the work area {area}")
            except Failure:
                self.fault(f"the window covers {self.desktop.frame_of(self.window_id)}"
                           f" (x, y, width, height), not the work area {area}")
            self.check_box_icons()
        else:
            try:
                wait_until("the window to cover the output", lambda: (
                    self.desktop.screenshot().share(WestonDesktop.BACKGROUND, step=4) == 0),
                    timeout=CHECK_TIMEOUT_S)
                log("the window covers the whole output")
            except Failure:
                self.fault("the desktop's background shows beside the window: "
                           "it does not cover the output")

    def find_window_on_screen(self):
        """The accessibility interface gives places within the window on
        Wayland, where a program cannot know where its window is: the
        answer box, found in a screenshot by its own colour, tells how far
        the window's places lie from the screen's."""
        field = self.game.wait("the answer box", lambda view: view.answer_box())
        x, y, width, height = field.extents()
        margin = 64
        found = self.desktop.screenshot().bounds(
            ANSWER_BOX, (x - margin, y - margin, width + 2 * margin, height + 2 * margin))
        if found is None or found[2:] != (width, height):
            raise Failure(f"the answer box, {width}x{height} at {x},{y} for the accessibility "
                          f"interface, shows on the screen as {found}")
        self.offset = (found[0] - x, found[1] - y)
        if self.on_x and self.offset != (0, 0):
            raise Failure(f"the answer box is {self.offset} away from where the accessibility "
                          "interface says it is")

    def on_screen(self, node):
        """Where a control is on the screen: x, y, width, height."""
        x, y, width, height = node.extents()
        return x + self.offset[0], y + self.offset[1], width, height

    def click(self, node):
        x, y, width, height = self.on_screen(node)
        self.desktop.click(x + width // 2, y + height // 2)

    def check_button_faces(self):
        view = self.game.wait("both buttons on screen", lambda view: (
            (n := view.next_button()) and "enabled" in n.states
            and view.find("push button", "Exit") and view))
        shot = self.desktop.screenshot()
        for name, node, colour in (("Nuovo calcolo", view.next_button(), TEAL),
                                   ("Exit", view.find("push button", "Exit"), PURPLE)):
            x, y, width, height = self.on_screen(node)
            inner = (x + FACE_INSET, y + FACE_INSET, width - 2 * FACE_INSET,
                     height - 2 * FACE_INSET)
            counts = shot.colours(*inner)
            share = counts.get(colour, 0) / max(1, sum(counts.values()))
            if share < FACE_SHARE:
                common = sorted(counts.items(), key=lambda item: -item[1])[:3]
                self.fault(f"the face of {name!r} is {share:.0%} {colour}, "
                           f"most of it {common}")
            else:
                log(f"face of {name!r}: {share:.0%} flat {colour}")


def wayland_preferred(desktop, processes, program, records):
    """On Weston with an X display as well, the game comes up as a Wayland
    client: Weston's XWayland would neither maximise it nor place its
    boxes. Returns the fault, or None."""
    env = dict(desktop.session_env(), DISPLAY=desktop.env["DISPLAY"])
    game = Game(desktop, processes, program, records, env=env)
    try:
        game.wait("the name prompt", lambda view: view.box_with("dialog", "Come ti chiami?"))
        found = run(["xdotool", "search", "--onlyvisible", "--pid", str(game.process.pid)],
                    desktop.env, check=False).split()
    finally:
        processes.end(game.process)
    if found:
        return "on Weston with an X display, the game came up on X, not on Wayland"
    log("on Weston with an X display, the game came up on Wayland")
    return None


def start_up(rnd):
    """The name prompt, the greeting, which shows the name as typed, and the
    window on the whole desktop."""
    desktop, game = rnd.desktop, rnd.game
    rnd.box_ready("dialog", "text", caption="Come ti chiami?")
    desktop.type_text(NAME)
    game.wait(f"the name {NAME!r} in the prompt", lambda view: (
        (b := view.box_with("dialog", "Come ti chiami?"))
        and (f := view.find("text", within=b)) and f.text() == NAME))
    desktop.press("Return")
    texts = rnd.box_ready("alert", "push button", "OK")
    if GREETING not in texts:
        rnd.fault(f"the greeting reads {texts}, not {[GREETING]}")
    desktop.press("Return")

    game.wait("the window, active", lambda view: (
        (f := view.find("frame", MAIN_CAPTION)) and "active" in f.states))
    rnd.check_window_covers_the_desktop()
    rnd.find_window_on_screen()


# -- The window's states, by the title bar ---------------------------------

def title_bar(desktop, window):
    """The frame's strip above the window's contents: x, y, width, height."""
    x, y, width, _ = desktop.frame_of(window)
    return x, y, width, desktop.geometry_of(window)[1] - y


def title_button(rnd, which):
    """The centre of the maximise (0) or minimise (1) button."""
    x, y, width, height = title_bar(rnd.desktop, rnd.window_id)
    return x + width - TITLE_BUTTONS[rnd.desktop.name][which], y + height // 2


def layout(rnd):
    """The size of the window's surface (its client area below the menu bar)
    and where each control lies on it, through the accessibility interface."""
    view = rnd.game.wait("the window's controls", lambda view: (
        view.next_button() and view.answer_box() and view.find("push button", "Exit") and view))
    surface = view.next_button().parent
    left, top, width, height = surface.extents()
    places = {}
    for node in view.nodes:
        if node is surface or "showing" not in node.states or not view.inside(node, surface):
            continue
        key = {"label": node.description, "text": "answer box"}.get(node.role, node.name)
        if node is view.next_button():
            key = "Nuovo calcolo"
        x, y, w, h = node.extents()
        places[(node.role, key)] = (x - left, y - top, w, h)
    return (width, height), places


def wait_state(rnd, want):
    """Waits until the window is in the state want ("maximised", "normal"
    or "minimised"), and until it stays there; returns whether it did."""
    def reached():
        facts = rnd.desktop.window_facts(str(rnd.window_id))
        if want == "minimised":
            return facts["state"] == "Iconic"
        return facts["state"] == "Normal" and (MAXIMISED <= facts["net"]) == (want == "maximised")

    try:
        wait_until(f"the window {want}", reached, timeout=CHECK_TIMEOUT_S)
        time.sleep(SETTLE_S)
        return reached()
    except Failure:
        return False


def drag_title_bar(rnd, by=(160, 120), steps=6):
    """A drag by the real pointer: pressed on the title bar, moved in steps,
    released. Returns where the frame was while the button was held."""
    desktop = rnd.desktop
    x, y, width, height = title_bar(desktop, rnd.window_id)
    start = (x + width // 3, y + height // 2)
    desktop.xdotool("mousemove", str(start[0]), str(start[1]), "mousedown", "1")
    try:
        for step in range(1, steps + 1):
            time.sleep(0.1)
            desktop.xdotool("mousemove", str(start[0] + by[0] * step // steps),
                            str(start[1] + by[1] * step // steps))
        time.sleep(0.3)
        held_at = desktop.frame_of(rnd.window_id)
    finally:
        desktop.xdotool("mouseup", "1")
    return held_at


def states_by_the_title_bar(rnd):
    """Restore, minimise and maximise by real clicks on the title bar's
    buttons and by a real double click on it, and (where the window manager
    lets a window be dragged) a real drag in both states: the restored
    window keeps the design's client area with every control in its place
    and stays restored; the maximised one covers the work area; a dragged
    window goes back where it was, maximised again if it was."""
    desktop = rnd.desktop
    window = str(rnd.window_id)
    area = desktop.work_area()
    maximised_layout = layout(rnd)
    restored = {}

    def click(where, times=1):
        desktop.xdotool("mousemove", str(where[0]), str(where[1]),
                        "click", "--repeat", str(times), "--delay", "120", "1")

    def title_centre():
        x, y, width, height = title_bar(desktop, rnd.window_id)
        return x + width // 2, y + height // 2

    def check(how, want):
        if not wait_state(rnd, want):
            rnd.fault(f"after {how} the window is {desktop.window_facts(window)}, not {want}, "
                      f"at {desktop.frame_of(rnd.window_id)}")
            return False
        if want == "minimised":
            log(f"{how}: minimised")
            return True
        if want == "maximised":
            now = layout(rnd)
            if not within(area, desktop.frame_of(rnd.window_id)) or now[1] != maximised_layout[1]:
                rnd.fault(f"after {how} the maximised window covers "
                          f"{desktop.frame_of(rnd.window_id)}, not the work area {area}, "
                          "or its controls moved")
                return False
        else:
            size, places = layout(rnd)
            frame = desktop.frame_of(rnd.window_id)
            restored.setdefault("frame", frame)
            restored.setdefault("places", places)
            wrong = [what for what, bad in (
                (f"its client area is {size}, not {RESTORED_CLIENT}", size != RESTORED_CLIENT),
                (f"it is at {frame}, not {restored['frame']}", frame != restored["frame"]),
                ("its controls moved: "
                 f"{sorted(set(places.items()) ^ set(restored['places'].items()))}",
                 places != restored["places"])) if bad]
            if wrong:
                rnd.fault(f"after {how} the restored window is wrong: {'; '.join(wrong)}")
                return False
        log(f"{how}: {want}, as designed")
        return True

    def drag(state):
        held_at = drag_title_bar(rnd)
        log(f"dragged the {state} window by its title bar: at {held_at} with the button held")
        return check(f"a drag of the {state} window", state)

    steps = [
        ("a click on the restore button", lambda: click(title_button(rnd, 0)), "normal"),
        ("a click on the minimise button", lambda: click(title_button(rnd, 1)), "minimised"),
        ("the window manager's activation", lambda: desktop.xdotool("windowactivate", window),
         "normal"),
        ("a double click on the title bar", lambda: click(title_centre(), 2), "maximised"),
        ("a double click on the title bar", lambda: click(title_centre(), 2), "normal"),
    ]
    for how, act, want in steps:
        act()
        if not check(how, want):
            return
    if desktop.name in DRAGGABLE and not drag("normal"):
        return
    for how, act, want in [
            ("a click on the maximise button", lambda: click(title_button(rnd, 0)), "maximised"),
            ("a click on the minimise button", lambda: click(title_button(rnd, 1)), "minimised"),
            ("the window manager's activation", lambda: desktop.xdotool("windowactivate", window),
             "maximised")]:
        act()
        if not check(how, want):
            return
    if desktop.name in DRAGGABLE:
        drag("maximised")


def new_game(rnd):
    """A new game from the menu: its boxes come up over the window, and the
    window comes back on the whole desktop."""
    desktop, game = rnd.desktop, rnd.game
    rnd.click(game.wait("the menu nuovo", lambda view: view.find("menu item", "nuovo")))
    rnd.box_ready("alert", "push button", "No", caption="INIZIAMO UNA NUOVA GARA  ?")
    # No is the default; Shift+Tab goes to Yes. (On Wayland the places of a
    # box's controls are known only within the box, so no click.)
    desktop.press("shift+Tab")
    game.wait("the focus on Yes", lambda view: (
        (box := view.box_with("alert", "INIZIAMO UNA NUOVA GARA  ?"))
        and any(n.role == "push button" and n.name != "No" and "focused" in n.states
                and view.inside(n, box) for n in view.nodes)))
    desktop.press("Return")
    rnd.box_ready("dialog", "text", caption="Tavola pitagorica fino al numero? ")
    desktop.press("Return")
    rnd.box_ready("alert", "push button", "OK",
                  caption=f" {NAME} siccome non hai scelto arriviamo fino al 10.")
    desktop.press("Return")
    log("new game asked for")
    rnd.window_id = 0  # unloaded: the start-up boxes come before the window again
    start_up(rnd)


def play(desktop, game, records, faults=()):
    rnd = Round(desktop, game)
    rnd.faults.extend(faults)

    start_up(rnd)
    if desktop.name in TITLE_BUTTONS:
        states_by_the_title_bar(rnd)
    new_game(rnd)

    # A right answer typed on the keypad, a stray first digit taken back
    # with Home and Delete, and keypad Enter.
    second = game.question(("0", "0", "0"))
    product = str(6 * second)
    for key in ["KP_9"] + [f"KP_{digit}" for digit in product]:
        desktop.press(key)
    game.wait(f"'9{product}' typed on the keypad", lambda view: rnd.field_text(view) == "9" + product)
    desktop.press("Home")
    desktop.press("Delete")
    if not rnd.passes("Home and Delete to take the 9 back",
                      lambda view: rnd.field_text(view) == product):
        rnd.fault(f"Home and Delete left {rnd.field_text(game.screen.read())!r} "
                  f"of '9{product}', not {product!r}")
        for key in ("End", *["BackSpace"] * 4, *product):
            desktop.press(key)
        game.wait(f"{product!r} typed again", lambda view: rnd.field_text(view) == product)
    desktop.press("KP_Enter")
    game.wait("the verdict of a right answer", lambda view: (
        view.labelled("esito della risposta") == RIGHT
        and game.counters(view) == ("1", "0", "1")))
    log(f"answered {product} on the keypad: right")

    rnd.check_button_faces()

    # A click back into the answer box; Ctrl+M is Enter, which now asks the
    # next question instead of scoring the answer again.
    rnd.click(game.wait("the answer box", lambda view: view.answer_box()))
    game.wait("the focus in the answer box", lambda view: (
        (f := view.answer_box()) and "focused" in f.states))
    desktop.press("ctrl+m")
    counters = rnd.passes("Ctrl+M to ask the next question", lambda view: (
        view.labelled("esito della risposta") == "" and game.counters(view)))
    if counters != ("1", "0", "1"):
        counters = game.counters(game.wait("the counters", lambda view: view))
        rnd.fault(f"Ctrl+M after a right answer gave the counters {counters}, "
                  "not a new question")
        desktop.press("Return")
    second = game.question(counters)

    # Ctrl+J types a line feed, not Enter: a character the box refuses. The
    # server delivers keys in order, so once the digit after it shows, Ctrl+J
    # has had its effect.
    desktop.press("ctrl+j")
    desktop.press("1")
    if not rnd.passes("Ctrl+J to do nothing", lambda view: (
            rnd.field_text(view) == "1" and view.labelled("esito della risposta") == ""
            and game.counters(view) == counters)):
        view = game.screen.read()
        rnd.fault(f"Ctrl+J and 1 left {rnd.field_text(view)!r} in the box, the verdict "
                  f"{view.labelled('esito della risposta')!r}, counters {game.counters(view)}")

    # Ctrl and a letter types a control character, which the box refuses:
    # none of the box's own editing shortcuts (select all, cut, paste, undo,
    # kill to the end, delete) changes what is typed. Home and End move.
    desktop.press("2")
    game.wait("'12' typed", lambda view: rnd.field_text(view) == "12")
    for key in ("ctrl+a", "ctrl+x", "ctrl+v", "ctrl+z", "Home", "ctrl+k", "ctrl+d", "ctrl+u",
                "End", "ctrl+BackSpace", "ctrl+h", "3"):
        desktop.press(key)
    if not rnd.passes("Ctrl and letters to leave the box alone", lambda view: (
            rnd.field_text(view) == "13" and game.counters(view) == counters)):
        rnd.fault(f"Ctrl and letters, then Ctrl+H and 3, left {rnd.field_text(game.screen.read())!r} "
                  "in the box, not '13' (Ctrl+H is Backspace)")
    for key in ("End", "BackSpace", "BackSpace"):
        desktop.press(key)
    game.wait("the answer box empty again", lambda view: rnd.field_text(view) == "")

    # A wrong answer, with Enter held down as a child holds it: the X server
    # repeats it, and the game takes it once.
    wrong = str(6 * second + 1)
    expected = (counters[0], "1", str(int(counters[2]) + 1))
    desktop.type_text(wrong)
    game.wait(f"{wrong!r} typed", lambda view: rnd.field_text(view) == wrong)
    if desktop.holds_keys:
        desktop.hold("Return", HOLD_S)
    else:
        desktop.press("Return")
    verdict = f"Sbagliato!! {6 * second}"
    game.wait("the verdict of a wrong answer", lambda view: (
        view.labelled("esito della risposta") == verdict and game.counters(view) == expected))
    time.sleep(0.3)
    view = game.screen.read()
    if view.labelled("esito della risposta") != verdict or game.counters(view) != expected:
        rnd.fault(f"Enter held for {HOLD_S} s acted more than once: the verdict "
                  f"{view.labelled('esito della risposta')!r}, counters {game.counters(view)}")
    log("Enter held on a wrong answer: taken once")

    rnd.click(game.wait("the Exit button", lambda view: (
        (b := view.find("push button", "Exit")) and "showing" in b.states and b)))
    rnd.box_ready("alert", "push button", "OK", caption=RECORD_ANNOUNCEMENT)
    desktop.press("Return")
    game.ended()
    log("the game ended")
    score = counters[0].encode()
    stored = record_files(records)
    if stored != {"tavrec6.txt": score + b"\r\n", "ntavrec6.txt": NAME.encode() + b"\r\n"}:
        rnd.fault(f"the record files hold {stored}")
    if rnd.faults:
        raise Failure(f"{len(rnd.faults)} faults:\n  " + "\n  ".join(rnd.faults))


def run_desktop(args, work):
    entry = installed.desktop_entry(args.root, args.app_id)
    program = installed.program_of(args.root, entry)
    records = work / "records"

    def game_on_the_desktop(processes):
        desktop = DESKTOPS[args.desktop](processes, work)
        desktop.name = args.desktop
        faults = []
        if isinstance(desktop, WestonDesktop):
            faults = [f for f in [wayland_preferred(desktop, processes, program, records)] if f]
        game = Game(desktop, processes, program, records, env=desktop.session_env())
        play(desktop, game, records, faults)

    with_processes(work, game_on_the_desktop)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("desktop", choices=sorted(DESKTOPS))
    parser.add_argument("root", type=Path)
    parser.add_argument("app_id")
    args = parser.parse_args()
    return run_test(lambda work: run_desktop(args, work), DEADLINE_S, f"a game on {args.desktop}")


if __name__ == "__main__":
    sys.exit(main())
