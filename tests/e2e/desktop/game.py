"""The installed game, driven as a person drives it."""

import re
import subprocess

from desktop.accessibility import Screen
from desktop.steps import STEP_TIMEOUT_S, Failure, log

MAIN_CAPTION = "Gioca con la Quorvella"
MINIMISED_CAPTION = "Giocare con la tavola pitagorica"
RECORD_ANNOUNCEMENT = "Ok! Ho registrato il tuo record: C A M P I O N E"


COUNTERS = ("risposte esatte, il tuo punteggio. Questo è il tuo punteggio. Forza con il  record",
            "risposte errate", "risposte totali")


class Game:
    """One run of the installed game, driven as a person drives it."""

    def __init__(self, desktop, processes, program, records, env=None):
        """env is the environment of the session the game is started in;
        without one, the desktop's X display, chosen for Qt."""
        if env is None:
            env = dict(desktop.env, QT_QPA_PLATFORM="xcb")
        env = dict(env, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QUORVELLA_RECORD_DIR=str(records))
        self.desktop = desktop
        self.processes = processes
        self.log_name = f"game-{len(processes.started)}"
        self.process = processes.start(self.log_name, [str(program)], env,
                                       cwd=desktop.env["HOME"])
        self.screen = Screen(self.process.pid)
        self.window = None

    def check_running(self):
        if self.process.poll() is not None:
            raise Failure(f"the game ended with status {self.process.returncode}:\n"
                          f"{self.processes.log_of(self.log_name)}")

    def wait(self, what, check, timeout=STEP_TIMEOUT_S):
        def running_check(view):
            self.check_running()
            return check(view)
        try:
            return self.screen.wait(what, running_check, timeout)
        except Failure as failure:
            raise Failure(f"{failure}\n{self.desktop.windows_of(self.process.pid)}") from None

    def give_name(self, name):
        def prompt_ready(view):
            box = view.box_with("dialog", "Come ti chiami?")
            field = box and view.find("text", within=box)
            return field if field and "focused" in field.states else None

        self.wait("the name prompt with the caret in it", prompt_ready)
        self.desktop.type_text(name)
        self.wait(f"the name {name!r} in the prompt", lambda view: (
            (f := prompt_ready(view)) and f.text() == name))
        self.desktop.press("Return")
        log(f"typed the name {name!r}")

    def accept_box(self, text):
        """Reads a message box showing text and presses Enter on its OK."""
        def ready(view):
            box = view.box_with("alert", text)
            ok = box and view.find("push button", "OK", within=box)
            return ok if ok and "focused" in ok.states else None

        self.wait(f"the box {text!r}", ready)
        self.desktop.press("Return")
        log(f"pressed Enter at {text!r}")

    def question(self, expected_counters):
        """Waits for a question with the answer box empty and focused;
        returns its second factor."""
        def posed(view):
            frame = view.find("frame", None)
            field = view.answer_box()
            second = view.labelled("secondo fattore")
            if not (frame and "active" in frame.states and field and "focused" in field.states):
                return None
            if field.text() != "" or view.labelled("esito della risposta") != "":
                return None
            if view.labelled("primo fattore") != "6" or not re.fullmatch(r"[0-9]", second or ""):
                return None
            if self.counters(view) != expected_counters:
                return None
            return second

        second = int(self.wait(f"a question, counters {expected_counters}", posed))
        log(f"question: 6 x {second}")
        return second

    @staticmethod
    def counters(view):
        return tuple(view.labelled(c) for c in COUNTERS)

    def answer(self, text, verdict, counters):
        self.desktop.type_text(text)
        self.wait(f"{text!r} in the answer box", lambda view: (
            (f := view.answer_box()) and f.text() == text))
        self.desktop.press("Return")
        self.wait(f"the verdict {verdict!r} and counters {counters}", lambda view: (
            view.labelled("esito della risposta") == verdict
            and self.counters(view) == counters))
        log(f"answered {text}: {verdict!r}, counters {counters}")

    def record_line(self, view):
        return view.labelled("punteggio del record"), view.labelled("nome di chi ha il record")

    def press_exit(self):
        button = self.wait("the Exit button", lambda view: (
            (b := view.find("push button", "Exit")) and "showing" in b.states and b))
        x, y = button.centre()
        self.desktop.click(x, y)
        log(f"clicked Exit at {x},{y}")

    def ended(self, timeout=STEP_TIMEOUT_S):
        try:
            status = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure("the game did not end") from None
        if status != 0:
            raise Failure(f"the game ended with status {status}")


def start_game(desktop, processes, program, records, name):
    game = Game(desktop, processes, program, records)
    game.give_name(name)
    game.accept_box(f" {name} vediamo se sei un vero campione  ")
    return game


def record_files(records):
    """What the two record files hold."""
    return {f: (records / f).read_bytes() for f in ("tavrec6.txt", "ntavrec6.txt")}
