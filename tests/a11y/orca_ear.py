#!/usr/bin/python3
"""The game by ear as fast as by sight, with the real screen reader, in one
of three sessions (the first argument), each a CTest test of its own:

cycle    Orca as installed, speech heard in real time (a sound server with
         a null sink). The record is not said before the first question,
         and where am I tells it; each
         question cycle (the question, the verdict; her digits echoed
         aside) takes at most CYCLE_BUDGET_S as espeak-ng says it; where am
         I tells the time on the clock at that moment, on the answer box
         and on Nuovo calcolo; a question posed in the focused box is
         heard whole; after the new-game box (No, and Esc) the focus is back in
         the game and says so; flat review reads the record line as seen;
         Exit says the score, heard to its end after the program ended.
clock    The same, on a clock twelve times as fast (libfaketime in the game
         alone), with Orca kept talking by "where am I" pressed again and
         again: each warning starts within WARNING_DELAY_S of reaching the
         speech server, over Orca, and ends though keys keep stopping Orca,
         and the question or verdict it may have cut is said after it,
         whole; the goodbye, then the score.
returns  From the key that closes a box (the greeting, the new-game box by
         No and by Esc, the menu bar by Esc, the last box of a new game) to
         the end of the question's speech: at most RETURN_BUDGET_S, the
         question the one on screen; Tab into the box says the answer in it
         whole, and neither that nor a question posed in the focused box
         says anything of the box's selection; a new game by the menu says
         the score of the game left, and its first question is the only one said.
laptop   Orca's laptop layout (Caps Lock as the Orca key) on an Italian
         keyboard, with "speak description" off: the verdict is heard, and
         the keys the README gives work (Orca+Invio, Orca+P with Orca+O).

What Orca generated comes from its debug output; what the speech server
did and when, from its own log.

Usage: orca_ear.py SESSION STAGED_ROOT APP_ID
"""

import argparse
import copy
import re
import subprocess
import sys
import tempfile
import time
import wave
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "e2e"))
sys.path.insert(0, str(Path(__file__).resolve().parent))

import installed  # noqa: E402 (the paths come first)
from desktop.game import Game  # noqa: E402
from desktop.steps import Failure, log, run_test, wait_until  # noqa: E402
from orca_game import FAKETIME_LIBRARY, exit_with_a_new_record, flat_review, say, with_orca  # noqa: E402

DEADLINE_S = 110
CYCLE_BUDGET_S = 4.0
WARNING_DELAY_S = 1.0
# From the key that closes a box to the end of the question's speech.
RETURN_BUDGET_S = 2.0
# What Orca would say of the box's selection comes within this of the key.
SELECTION_SETTLE_S = 1.0
# The time told against the clock read just before: a loaded machine delays
# Orca's words by a few seconds; a stale time is off by the whole cycle.
TIME_SLACK_S = 5
# Fifty seconds between the warnings take 4 s: the first and what it may
# have cut said again are over before the second is due.
SPEED_UP = 12
WARNINGS = ("Attenzione, manca un minuto!", "Attenzione, mancano dieci secondi!")
LAPTOP = {"speakDescription": False, "keyboardLayout": 2, "orcaModifierKeys": ["Caps_Lock", "Shift_Lock"]}


# ---- What the words take to say ------------------------------------------------

def spoken_seconds(text):
    """How long espeak-ng takes to say text in Italian at its default rate,
    the one Orca's default rate gives."""
    with tempfile.NamedTemporaryFile(suffix=".wav") as file:
        subprocess.run(["espeak-ng", "-v", "it", "-w", file.name, text], check=True, timeout=30)
        with wave.open(file.name) as sound:
            return sound.getnframes() / sound.getframerate()


def cycle_speech(speech, mark):
    """What Orca said since mark but its echoes of keys."""
    with speech.lock:
        return [text for _, text, echo in speech.heard[mark:] if not echo]


def seconds_told(text):
    """The seconds in the last "Tempo restante: ..." of text."""
    found = re.findall(r"Tempo restante: ([^.]+)\.", text)
    if not found:
        raise Failure(f"no time told in {text!r}")
    total = 0
    for amount, unit in re.findall(r"(\d+) (or[ae]|minut[io]|second[io])", found[-1]):
        total += int(amount) * {"o": 3600, "m": 60, "s": 1}[unit[0]]
    return total


def seconds_shown(game):
    shown = game.wait("the clock", lambda view: view.labelled("tempo restante"))
    h, m, s = (int(part) for part in shown.split(":"))
    return h * 3600 + m * 60 + s


# ---- What the speech server did -----------------------------------------------

class ServerLog:
    """speech-dispatcher's own log (level 5): when each message came, when
    it went to the synthesiser, and how it ended."""

    LINE = re.compile(r"^\[(\w{3} \w{3} +\d+ \d\d:\d\d:\d\d \d{4}) : (\d+)\] speechd: +(.*)$")

    def __init__(self, path):
        self.events = []  # (time, kind, text)
        last = 0
        for line in path.read_text(errors="replace").splitlines():
            found = self.LINE.match(line)
            if not found:
                continue
            at = time.mktime(time.strptime(found[1], "%a %b %d %H:%M:%S %Y")) + int(found[2]) / 1e6
            # The server writes the second and the microseconds apart: just
            # after a second's turn, the second may still be the one before.
            if at < last - 0.5:
                at += 1
            last = at
            body = found[3]
            if body.startswith("Command sent to output module: |"):
                self.events.append((at, "start", body))
            elif "while speaking: |702 END" in body:
                self.events.append((at, "end", ""))
            elif "while speaking: |703 STOP" in body:
                self.events.append((at, "stop", ""))
            elif re.match(r"\d+:DATA:\|CANCEL", body):
                self.events.append((at, "cancel", ""))
            elif re.match(r"\d+:DATA:\|", body):
                self.events.append((at, "data", body))

    def message(self, pattern, since=0):
        """For the first message whose whole text matches pattern: when it
        came, when it started, how it ended and when, whether Orca was
        speaking as it came, and how many stops Orca asked for while it was
        spoken. Orca's own messages are marked up word by word, so a plain
        pattern finds only the game's."""
        came, text = next(((i, found[1]) for i, e in enumerate(self.events)
                           if e[1] == "data" and e[0] >= since
                           and (found := re.search(rf"DATA:\|({pattern})$", e[2]))), (None, None))
        if came is None:
            raise Failure(f"nothing matching {pattern!r} came to the speech server")
        start = next((i for i in range(came, len(self.events))
                      if self.events[i][1] == "start" and text in self.events[i][2]), None)
        if start is None:
            raise Failure(f"{text!r} came to the speech server and was never said")
        end = next(i for i in range(start, len(self.events)) if self.events[i][1] in ("end", "stop"))
        def last(kinds):
            return max((i for i in range(came) if self.events[i][1] in kinds
                        and (kinds != ("start", "data") or "<mark " in self.events[i][2])), default=-1)
        # Orca's speech under way or waiting when the message came.
        talking = last(("start", "data")) > last(("end", "stop"))
        cancels = sum(1 for i in range(start, end) if self.events[i][1] == "cancel")
        return {"text": text, "came": self.events[came][0], "started": self.events[start][0],
                "ended": self.events[end][1], "at": self.events[end][0],
                "over_orca": talking, "stops_meanwhile": cancels}


def untagged(text):
    """A message's words, Orca's markup left out."""
    return re.sub(r"<[^>]*>", "", text).replace("&apos;", "'").replace("&quot;", '"')


def question_heard_after(path, after, pattern=r"6 per ([0-9])", timeout=20):
    """The first question the speech server started to say after the wall
    clock's after, and what it said before it since then: (the question's
    match, when its speech was heard to its end, how it ended, [what came
    before])."""
    def heard():
        if not path.exists():
            return None
        events = [e for e in ServerLog(path).events if e[0] >= after]
        for i, (_, kind, text) in enumerate(events):
            found = kind == "start" and re.search(pattern, untagged(text))
            if not found:
                continue
            end = next((e for e in events[i:] if e[1] in ("end", "stop")), None)
            if end is None:
                return None
            # The server logs the end once the sound is handed on, ahead of
            # what is heard: the words take at least as long as espeak-ng
            # takes to say them from their start.
            heard_end = max(end[0], events[i][0] + spoken_seconds(found[0]))
            log(f"{found[0]!r} started {events[i][0] - after:.2f} s after the key, heard to "
                f"{heard_end - after:.2f} s")
            before = []
            for said in (untagged(t).split("DATA:|", 1)[-1] for _, k, t in events[:i] if k == "data"):
                if re.search(pattern, said):
                    break
                if not re.match(r"(SET|GET|SPEAK|STOP|CANCEL|\.)\b|\.$", said):
                    before.append(said)
            return found, heard_end, end[1], before
        return None
    return wait_until(f"the speech server to end a question after {after}", heard, timeout)


def question_in_the_focused_box(desktop, server_log):
    """Enter in the answer box, the verdict shown: the next question, posed
    in the box that has the focus already, is said whole (a reader says
    nothing of the box's new name); returns its second factor."""
    pressed = time.time()
    desktop.press("Return")
    found, ended, how, before = question_heard_after(server_log, pressed)
    log(f"a question in the focused box: {found[0]!r} ended {ended - pressed:.2f} s after Enter ({how})")
    if how != "end":
        raise Failure(f"the question in the focused box was cut, after {before!r}")
    return int(found[1])


def wait_for_server(path, pattern, timeout=20):
    """Waits until the speech server has ended the message matching pattern."""
    def ended():
        try:
            return path.exists() and ServerLog(path).message(pattern)
        except (StopIteration, Failure):  # not come, or not said yet
            return None
    return wait_until(f"the speech server to end {pattern!r}", ended, timeout)


# ---- The sessions ----------------------------------------------------------------

def start_game(desktop, processes, program, records, speech, name, env=None):
    mark = speech.mark()
    game = Game(desktop, processes, program, records, env=env)
    game.give_name(name)
    game.accept_box(f" {name} vediamo se sei un vero campione  ")
    return game, mark


def cycle(desktop, processes, program, records, speech, server_log):
    records.mkdir()
    (records / "tavrec6.txt").write_bytes(b"2\r\n")
    (records / "ntavrec6.txt").write_bytes(b"Marco\r\n")
    game, mark = start_game(desktop, processes, program, records, speech, "Luca")
    start = speech.wait("the first question", r"6 per ([0-9]) testo", mark)
    heard = speech.since(mark)
    # The record comes on demand (where am I), not before the question.
    if "Il record" in heard:
        raise Failure(f"the record said with the question: {heard!r}")
    second = int(start[1])

    # Cycles right, wrong, right after the first: the question and the verdict only.
    for number, wrong in enumerate((0, 0, 1, 0)):
        if number:
            mark = speech.mark()
            second = int(say(desktop, speech, "the next question", ["Return"], r"6 per ([0-9]) testo")[1])
        desktop.type_text(str(6 * second + wrong))
        verdict = rf"No, fa {6 * second}\. pulsante" if wrong else r"Esatto! pulsante"
        say(desktop, speech, "the verdict", ["Return"], verdict)
        if not number:
            continue  # the first comes with the window and the record
        time.sleep(0.3)  # anything Orca adds to the verdict
        said = cycle_speech(speech, mark)
        seconds = sum(spoken_seconds(text) for text in said)
        log(f"a cycle: {said!r}, {seconds:.2f} s")
        if seconds > CYCLE_BUDGET_S or any("Esatte" in t or "Tempo" in t for t in said):
            raise Failure(f"a cycle of {seconds:.2f} s: {said!r}")

    # Where am I, a few seconds after the verdict: the time now.
    time.sleep(3)
    shown = seconds_shown(game)
    mark = speech.mark()
    told = say(desktop, speech, "where am I on Nuovo calcolo", ["KP_Enter"],
               r"Il record è di Marco con 2 punti\. Esatte 3, errate 1, totali 4\. Tempo restante: [^.]+\. "
               r"barra degli strumenti Esatto! pulsante")
    if abs(seconds_told(told[0]) - shown) > TIME_SLACK_S:
        raise Failure(f"where am I told {told[0]!r} with {shown} s on the clock")
    time.sleep(0.5)  # anything Orca adds after where she is
    if not re.search(r"Esatto! pulsante\.?$", speech.since(mark)):
        raise Failure(f"where am I went on after where she is: {speech.since(mark)!r}")

    # Back into the box, the answer still in it, and Enter: the question is heard.
    say(desktop, speech, "the answer box", ["Tab"], r"testo")
    second = question_in_the_focused_box(desktop, server_log)
    time.sleep(2)
    shown = seconds_shown(game)
    told = say(desktop, speech, "where am I in the box", ["KP_Enter"],
               rf"Tempo restante: [^.]+\. barra degli strumenti 6 per {second} testo")
    if abs(seconds_told(told[0]) - shown) > TIME_SLACK_S:
        raise Failure(f"where am I told {told[0]!r} with {shown} s on the clock")

    # The new-game box, answered No by Enter and by Esc: back in the box,
    # said, and the digits work.
    for answer in ("Return", "Escape"):
        mark = speech.mark()
        desktop.xdotool("keydown", "alt")
        time.sleep(0.2)
        desktop.xdotool("keyup", "alt")
        speech.wait("the menu bar", r"Sito del progetto Quorvella", mark)
        say(desktop, speech, "the new game entry", ["Right", "Right", "Right"], r"nuovo")
        say(desktop, speech, "the new game question", ["Return"], r"INIZIAMO UNA NUOVA GARA +\? No pulsante")
        say(desktop, speech, f"the game again after {answer}", [answer], rf"6 per {second} testo")
        desktop.type_text(str(6 * second))
        say(desktop, speech, "the verdict after the box", ["Return"], r"Esatto! pulsante")
        second = int(say(desktop, speech, "the next question", ["Return"], r"6 per ([0-9]) testo")[1])

    # Flat review reads the record line as it is seen.
    flat_review(desktop, speech, "the record line", r"Il record +è di +Marco con punti 2")

    # Exit: the score is said, then 5 beats the record of 2.
    exit_with_a_new_record(desktop, speech, game)
    score = wait_for_server(server_log, r"Esatte 5, errate 1, totali 6\.")
    if score["ended"] != "end":
        raise Failure(f"the score was cut: {score}")
    log(f"the score was heard to its end, {score['at'] - score['started']:.1f} s")


def clock(desktop, processes, program, records, speech, server_log):
    sped = copy.copy(desktop)
    sped.env = dict(desktop.env, LD_PRELOAD=FAKETIME_LIBRARY, FAKETIME=f"+0 x{SPEED_UP}")
    game, mark = start_game(sped, processes, program, records, speech, "Zoe")
    speech.wait("the question", r"6 per [0-9] testo", mark)
    # Up to the first warning Orca talks all the time: where am I on the
    # answer box, again before it is done. From then on keys stop Orca again
    # and again. (The sped-up game waits less for Orca's answer to a key
    # than Orca takes, so it gets the keys too: where am I may answer a
    # question, and "+" is refused by the answer box.)
    def came(warning):
        return f"DATA:|{warning}" in server_log.read_text(errors="replace")

    end = time.monotonic() + 60
    while not came(WARNINGS[0]) and time.monotonic() < end:
        desktop.press("KP_Enter")
        for _ in range(30):
            if came(WARNINGS[0]):
                break
            time.sleep(0.1)
    while "Ciao a presto" not in speech.since(mark) and time.monotonic() < end:
        desktop.press("KP_Add")
        time.sleep(0.3)
    speech.wait("the goodbye", r"Ciao a presto\. Ore 600", mark)
    desktop.press("Return")
    # A score that beat the empty record brings the record's box after the
    # goodbye (where am I may have answered questions): Enter closes it too.
    for _ in range(4):
        try:
            game.ended(timeout=4)
            break
        except Failure:
            desktop.press("Return")
    else:
        game.ended()
    # Where am I may reach the game as Enter when the sped-up game stops
    # waiting for Orca's answer to a key: whatever the score, it is said.
    score = wait_for_server(server_log, r"Esatte \d+, errate \d+, totali \d+\.")
    server = ServerLog(server_log)
    first, second = (server.message(re.escape(warning)) for warning in WARNINGS)
    log(f"the warnings: {first}, {second}")
    for heard in first, second:
        if heard["started"] - heard["came"] > WARNING_DELAY_S or heard["ended"] != "end":
            raise Failure(f"a warning late or cut: {heard}")
        # What the warning may have cut, said again after it, to its end.
        again = server.message(r"6 per [0-9]|Esatto!|No, fa [0-9]+\.", since=heard["came"])
        if again["started"] < heard["at"] or again["ended"] != "end":
            raise Failure(f"after the warning {heard}, the question or verdict: {again}")
    if not first["over_orca"] or second["stops_meanwhile"] == 0:
        raise Failure(f"the first warning not over Orca, or the second not stopped: {first}, {second}")
    if score["ended"] != "end" or score["came"] < server.message(re.escape(WARNINGS[1]))["came"]:
        raise Failure(f"the score at the end: {score}")


def laptop(desktop, processes, program, records, speech, server_log):
    subprocess.run(["setxkbmap", "-layout", "it"], env=desktop.env, check=True, timeout=10)
    game, mark = start_game(desktop, processes, program, records, speech, "Bea")
    second = int(speech.wait("the question", r"6 per ([0-9]) testo", mark)[1])
    desktop.type_text(str(6 * second))
    say(desktop, speech, "the verdict, with no description spoken", ["Return"], r"Esatto! pulsante")

    def orca(key):
        # Apart from the key before: Orca takes a key pressed twice in quick
        # succession as a double press, another command.
        time.sleep(0.8)
        desktop.xdotool("keydown", "Caps_Lock")
        time.sleep(0.1)
        desktop.xdotool("key", key)
        time.sleep(0.1)
        desktop.xdotool("keyup", "Caps_Lock")

    mark = speech.mark()
    orca("Return")
    speech.wait("where am I by Orca+Invio", r"Esatte 1, errate 0, totali 1\. Tempo restante: .*barra degli strumenti", mark)
    mark = speech.mark()
    orca("p")
    speech.wait("flat review by Orca+P", r"revisione piatta", mark)
    mark = speech.mark()
    for _ in range(8):
        orca("o")
        time.sleep(0.3)
    speech.wait("the last line by Orca+O", r"Il record +è di", mark)
    mark = speech.mark()
    orca("i")
    speech.wait("the record line as seen, by Orca+I", r"Il record +è di +con punti", mark)
    mark = speech.mark()
    orca("p")
    speech.wait("the end of flat review by Orca+P", r"Uscit[oa] dalla revisione", mark)
    exit_with_a_new_record(desktop, speech, game)


def timed_return(game, server_log, what, press, budget=RETURN_BUDGET_S):
    """Presses a key that closes a box (press()), then checks that the
    question's speech ended within budget and that it matches the screen;
    returns its second factor."""
    pressed = time.time()
    press()
    found, ended, how, before = question_heard_after(server_log, pressed)
    shown = game.wait("the question on screen", lambda view: view.labelled("secondo fattore"))
    log(f"{what}: {ended - pressed:.2f} s to the end of {found[0]!r} ({how}), after {before!r}")
    if ended - pressed > budget or how != "end":
        raise Failure(f"{what}: the question ended {ended - pressed:.2f} s after the key ({how}), after {before!r}")
    if found[1] != shown:
        raise Failure(f"{what}: {found[0]!r} said with 6 x {shown} on screen")
    time.sleep(max(0.0, ended - time.time()))  # she hears the question out
    return int(shown)


def no_selection_said(speech, mark, what):
    """Nothing of the box's selection said since mark, a moment on: the box
    selects its text on a Tab and clears it for a question, and neither is
    news to her."""
    time.sleep(SELECTION_SETTLE_S)
    said = speech.since(mark)
    if re.search(r"selezion", said, re.IGNORECASE):
        raise Failure(f"{what}: {said!r}")


def returns(desktop, processes, program, records, speech, server_log):
    records.mkdir()
    (records / "tavrec6.txt").write_bytes(b"2\r\n")
    (records / "ntavrec6.txt").write_bytes(b"Marco\r\n")
    game = Game(desktop, processes, program, records)
    game.give_name("Luca")
    greeting = " Luca vediamo se sei un vero campione  "
    second = timed_return(game, server_log, "the start", lambda: game.accept_box(greeting))

    def menu_bar():
        mark = speech.mark()
        desktop.xdotool("keydown", "alt")
        time.sleep(0.2)
        desktop.xdotool("keyup", "alt")
        speech.wait("the menu bar", r"Sito del progetto Quorvella", mark)

    def new_game_box():
        menu_bar()
        say(desktop, speech, "the new game entry", ["Right", "Right", "Right"], r"nuovo")
        mark = speech.mark()
        pressed = time.time()
        desktop.press("Return")
        speech.wait("the new game question", r"INIZIAMO UNA NUOVA GARA +\? No pulsante", mark)
        # The box's words once: its title only says them again.
        if speech.since(mark).count("NUOVA GARA") != 1:
            raise Failure(f"the new game box: {speech.since(mark)!r}")
        # And no question as the menu closes for the box.
        time.sleep(0.3)
        said = [e for e in ServerLog(server_log).events
                if e[0] >= pressed and e[1] == "data" and re.search(r"DATA:\|6 per [0-9]$", e[2])]
        if said:
            raise Failure(f"a question said as the new game box opened: {said}")

    for key in ("Return", "Escape"):
        new_game_box()
        second = timed_return(game, server_log, f"the new game box closed by {key}", lambda: desktop.press(key))
    menu_bar()
    second = timed_return(game, server_log, "the menu bar left by Escape", lambda: desktop.press("Escape"))

    # A question posed in the focused box, said by the game itself; then a
    # new game, with every box of its start closed by Esc: the old game's
    # score said first, then the new game's question, the one on screen,
    # and no other.
    answer = str(6 * second)
    desktop.type_text(answer)
    say(desktop, speech, "the verdict", ["Return"], r"Esatto! pulsante")
    mark = speech.mark()
    say(desktop, speech, "the answer box with the answer whole", ["Tab"], rf"testo\. {answer}\b")
    no_selection_said(speech, mark, "Tabbing into the box with the answer in it")
    mark = speech.mark()
    second = question_in_the_focused_box(desktop, server_log)
    no_selection_said(speech, mark, "a question posed in the focused box")
    desktop.type_text(str(6 * second))
    say(desktop, speech, "the verdict", ["Return"], r"Esatto! pulsante")
    new_game_box()
    say(desktop, speech, "Yes", ["shift+Tab"], r"Sì pulsante")
    mark = speech.mark()
    pressed = time.time()
    desktop.press("Return")
    speech.wait("the bound prompt", r"Tavola pitagorica fino al numero\? +testo", mark)
    score = wait_for_server(server_log, r"Esatte 2, errate 0, totali 2\.")
    if score["came"] < pressed or score["ended"] != "end":
        raise Failure(f"the score of the game left by a new game: {score}")
    for box in ("the bound prompt", "the notice of the bound", "the name prompt"):
        mark = speech.mark()
        desktop.press("Escape")
        speech.wait(f"the box after {box}", r"(siccome non hai scelto|Come ti chiami|vediamo se sei)", mark)
    mark = speech.mark()
    second = timed_return(game, server_log, "the new game's start", lambda: desktop.press("Escape"))
    time.sleep(3)  # anything Orca adds
    said = set(re.findall(r"6 per ([0-9])", speech.since(mark)))
    if said != {str(second)}:
        raise Failure(f"after the new game's boxes, with 6 x {second} on screen: {speech.since(mark)!r}")


SESSIONS = {"cycle": (cycle, None, "pulse"), "clock": (clock, None, "pulse"), "laptop": (laptop, LAPTOP, "libao"),
            "returns": (returns, None, "pulse")}


def play(args, work):
    body, settings, audio = SESSIONS[args.session]
    program = installed.program_of(args.root, installed.desktop_entry(args.root, args.app_id))
    with_orca(work, lambda desktop, processes, speech, env: body(
        desktop, processes, program, work / "records", speech, work / "speechd-logs" / "speech-dispatcher.log"),
        audio=audio, log_level=5, settings=settings)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("session", choices=SESSIONS)
    parser.add_argument("root", type=Path)
    parser.add_argument("app_id")
    args = parser.parse_args()
    return run_test(lambda work: play(args, work), DEADLINE_S, f"by ear, {args.session}")


if __name__ == "__main__":
    sys.exit(main())
