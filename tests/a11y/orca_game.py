#!/usr/bin/python3
"""A whole game of the installed program played by ear, with the real
screen reader.

Orca runs beside the game as in a user's session of its own: its own home
and XDG directories, its own X display (Xvfb with openbox), D-Bus session
bus and AT-SPI bus, and its own speech-dispatcher, whose sound goes nowhere
(libao's null driver; with no sound card it would block Orca after two
sentences). Orca's debug output comes through a pseudo-terminal, so that it
is written line by line while Orca runs; the test reads what Orca generated
to say from it.

The child gives the name and accepts the greeting by keyboard, answers one
question right and the next wrong, Tabs round the controls, asks where the
focus is, reads the whole window in flat review, starts a new game from the
menu bar, goes through its boxes, reads the window again in flat review,
answers once more and leaves by Exit (Alt+X). Each step waits, bounded,
for what Orca says and checks it; the whole test gives up after DEADLINE_S
seconds, and whatever it started is ended by its process id. The clock, the
speech budget and the other settings are in orca_ear.py, which builds on
these helpers.

Usage: orca_game.py CMAKE BUILD_DIR APP_ID
"""

import argparse
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import threading
import time
import tty
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "e2e"))

import installed  # noqa: E402 (the path comes first)
from desktop.displays import Desktop  # noqa: E402
from desktop.game import Game  # noqa: E402
from desktop.processes import Processes  # noqa: E402
from desktop.steps import Failure, log, run_test, wait_until  # noqa: E402

DEADLINE_S = 100
SPEECH_TIMEOUT_S = 20
LOCALE = "it_IT.UTF-8"
PLAYER = "Luca"
NEW_PLAYER = "Bea"
FAKETIME_LIBRARY = "/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1"
SPEED_UP = 20
ALT_HELD_S = 0.2

SPEECHD_CONF = """\
AudioOutputMethod "{audio}"
AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"
DefaultModule espeak-ng
DefaultLanguage "it"
"""

# Orca looks for other Orcas of the same user on the whole machine (pgrep -u):
# one on another display, in another test, is none of this one's business.
PGREP_SHIM = """\
#!/bin/sh
exit 1
"""


class Speech:
    """What Orca generated to say, read from its debug output as it comes."""

    # The text, then the voice Orca chose for it.
    PATTERN = re.compile(r"SPEECH OUTPUT: '(.*?)'(?:\s*\{.*\}|\s*\[.*\]|\s*None)?\s*$")

    def __init__(self, master_fd, slave_fd, copy_path):
        self.master = master_fd
        self.slave = slave_fd  # held open until the end, so the reader never meets it early
        self.said = []
        self.heard = []  # (monotonic time, text, whether it echoes a key) for each utterance
        self.echo_next = False
        self.ready = False  # Orca listens for events from here on
        self.lock = threading.Lock()
        self.copy = open(copy_path, "w")
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        pending = b""
        while True:
            try:
                chunk = os.read(self.master, 65536)
            except OSError:  # the terminal is closed
                break
            if not chunk:
                break
            pending += chunk
            *complete, pending = pending.split(b"\n")
            for raw in complete:
                line = raw.decode(errors="replace").rstrip("\r")
                self.copy.write(line + "\n")
                found = self.PATTERN.search(line)
                with self.lock:
                    if "ORCA: Starting ATSPI registry" in line:
                        self.ready = True
                    if "DEFAULT: Presenting keyboard event" in line:
                        self.echo_next = True
                    if found:
                        self.said.append(found.group(1).strip())
                        self.heard.append((time.monotonic(), found.group(1).strip(), self.echo_next))
                        self.echo_next = False
            self.copy.flush()

    def close(self):
        os.close(self.slave)
        self.thread.join(5)
        os.close(self.master)
        self.copy.close()

    def mark(self):
        with self.lock:
            return len(self.said)

    def since(self, mark):
        with self.lock:
            return " ".join(self.said[mark:])

    def wait(self, what, pattern, mark, timeout=SPEECH_TIMEOUT_S):
        """Waits until what Orca said since mark matches pattern; returns the match."""
        found = wait_until(f"Orca to say {what}", lambda: re.search(pattern, self.since(mark)),
                           timeout, describe=lambda: f"Orca said: {self.since(mark)!r}")
        log(f"Orca said {found.group(0)!r}")
        return found


def make_locale(work, env):
    """The Italian locale, built for this test alone."""
    root = work / "locale"
    root.mkdir()
    done = subprocess.run(["localedef", "-i", "it_IT", "-f", "UTF-8", str(root / LOCALE)],
                          capture_output=True, text=True, timeout=60)
    if not (root / LOCALE).is_dir():
        raise Failure(f"localedef failed: {done.stderr.strip()}")
    env.update(LOCPATH=str(root), LANG=LOCALE, LANGUAGE="it")


def start_sound(processes, env):
    """A sound server whose one output, a null sink, plays in real time: a
    sentence takes as long as it takes to hear, as with a sound card."""
    processes.start("pulseaudio", ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                                   "--disable-shm=yes", "-L", "module-null-sink",
                                   "-L", "module-native-protocol-unix", "--log-target=stderr"], env)
    socket = Path(env["XDG_RUNTIME_DIR"], "pulse", "native")
    wait_until("the sound server's socket", socket.exists)


def start_speech(processes, env, work, audio="libao", log_level=1):
    """speech-dispatcher with espeak-ng; "libao" sends the sound nowhere at
    once, "pulse" to start_sound's server in real time."""
    config = work / "speechd"
    (config / "modules").mkdir(parents=True)
    (config / "speechd.conf").write_text(SPEECHD_CONF.format(audio=audio))
    (config / "modules" / "espeak-ng.conf").write_text("")
    Path(env["HOME"], ".libao").write_text("default_driver=null\n")
    (work / "speechd-logs").mkdir()
    processes.start("speech-dispatcher",
                    ["speech-dispatcher", "--run-single", "--log-level", str(log_level), "--communication-method", "unix_socket",
                     "--socket-path", "default", "--timeout", "0", "--config-dir", str(config),
                     "--log-dir", str(work / "speechd-logs")], env)
    socket = Path(env["XDG_RUNTIME_DIR"], "speech-dispatcher", "speechd.sock")
    wait_until("speech-dispatcher's socket", socket.exists)
    log("speech-dispatcher listens, its sound going nowhere")


def start_orca(processes, env, work, settings=None):
    """Orca; settings, if any, are the preferences of its default profile."""
    if settings:
        prefs = Path(env["HOME"], ".local", "share", "orca")
        prefs.mkdir(parents=True)
        profile = dict(settings, profile=["Default", "default"])
        (prefs / "user-settings.conf").write_text(json.dumps({
            "general": dict(settings, startingProfile=["Default", "default"],
                            activeProfile=["Default", "default"]),
            "pronunciations": {}, "keybindings": {}, "profiles": {"default": profile}}))
    shims = work / "shims"
    shims.mkdir()
    (shims / "pgrep").write_text(PGREP_SHIM)
    (shims / "pgrep").chmod(0o755)
    # Orca writes its debug output to a file in blocks, to a terminal line by line.
    master, slave = os.openpty()
    tty.setraw(slave)
    speech = Speech(master, slave, work / "orca-debug.log")
    orca = processes.start("orca", ["/usr/bin/python3", "/usr/bin/orca",
                                    "--disable", "braille", "--disable", "braille-monitor",
                                    "--debug-file", os.ttyname(slave)],
                           dict(env, PATH=f"{shims}:{env['PATH']}"))
    wait_until("Orca to start", lambda: speech.ready or orca.poll() is not None, timeout=30)
    if orca.poll() is not None:
        raise Failure(f"Orca ended at once with status {orca.returncode}")
    log("Orca runs")
    return orca, speech


def say(desktop, speech, what, keys, pattern):
    """Presses keys and waits for Orca to say what matches pattern."""
    mark = speech.mark()
    for key in keys:
        desktop.press(key)
    return speech.wait(what, pattern, mark)


def press_with_alt(desktop, key):
    """key with Alt held a moment, as a person holds it: Qt hands each key to
    the screen reader and waits for its answer, and the answers to keys
    sent at the same instant can come back in either order."""
    desktop.xdotool("keydown", "alt")
    time.sleep(ALT_HELD_S)
    desktop.xdotool("key", key)
    time.sleep(ALT_HELD_S)
    desktop.xdotool("keyup", "alt")


def exit_with_a_new_record(desktop, speech, game):
    """Exit by Alt+X, the new record announced, its box closed, the game ended."""
    mark = speech.mark()
    press_with_alt(desktop, "x")
    speech.wait("the new record", r"Ho registrato il tuo record", mark)
    desktop.press("Return")
    game.ended()


def flat_review(desktop, speech, what, pattern):
    """Reads the whole window in flat review, line by line from the top
    (KP_Add pressed twice), and leaves flat review."""
    say(desktop, speech, "flat review", ["KP_Subtract"], r"revisione piatta")
    say(desktop, speech, f"{what} in flat review", ["KP_Add", "KP_Add"], pattern)
    say(desktop, speech, "the end of flat review", ["KP_Subtract"], r"Uscit[oa] dalla revisione")


def new_game(desktop, speech, game, player, new_player):
    """A new game, by the menu bar (Alt, then right to "nuovo"): Yes, no
    bound, then the name prompt and the greeting again; returns the second
    factor of the new game's question."""
    # Alt held down a moment, as a person holds it: Qt hands each key to the
    # screen reader and waits for its answer, and the answers to a press and
    # release sent at the same instant can come back in either order; Alt's
    # release handled before its press leaves the menu bar shut.
    mark = speech.mark()
    desktop.xdotool("keydown", "alt")
    time.sleep(ALT_HELD_S)
    desktop.xdotool("keyup", "alt")
    speech.wait("the menu bar", r"Sito del progetto Quorvella", mark)
    say(desktop, speech, "the new game entry", ["Right", "Right", "Right"], r"nuovo")
    say(desktop, speech, "the new game question", ["Return"],
        r"INIZIAMO UNA NUOVA GARA +\? No pulsante")
    say(desktop, speech, "Yes", ["shift+Tab"], r"Sì pulsante")
    say(desktop, speech, "the bound prompt", ["Return"], r"Tavola pitagorica fino al numero\? +testo")
    say(desktop, speech, "the default bound", ["Return"],
        rf"{player} siccome non hai scelto arriviamo fino al 10\.")
    mark = speech.mark()
    desktop.press("Return")
    speech.wait("the name prompt again", r"Come ti chiami\? testo", mark)
    game.give_name(new_player)
    speech.wait("the greeting again", rf"{new_player} vediamo se sei un vero campione", mark)
    mark = speech.mark()
    game.accept_box(f" {new_player} vediamo se sei un vero campione  ")
    return int(speech.wait("the new game's question", r"6 per ([0-9]) testo", mark)[1])


def play_by_ear(desktop, processes, program, records, speech):
    mark = speech.mark()
    game = Game(desktop, processes, program, records)
    speech.wait("the name prompt", r"Come ti chiami\?", mark)
    mark = speech.mark()
    game.give_name(PLAYER)
    speech.wait("the greeting", rf"{PLAYER} vediamo se sei un vero campione", mark)
    mark = speech.mark()
    game.accept_box(f" {PLAYER} vediamo se sei un vero campione  ")

    # The question as the window appears, the same as on screen, and again,
    # with the record, the counters and the time left, where the child asks
    # where the focus is.
    second = int(speech.wait("the first question", r"6 per ([0-9]) testo", mark)[1])
    game.wait(f"6 x {second} on screen", lambda view: (
        view.labelled("secondo fattore") == str(second) and (f := view.answer_box())
        and "focused" in f.states))
    time.sleep(1.2)  # the details come back a moment after the window
    say(desktop, speech, "where the focus is", ["KP_Enter"],
        r"Non c'è ancora un record\. Esatte 0, errate 0, totali 0\. "
        rf"Tempo restante: [0-9] minut[io]( e [0-9]+ second[io])?\. barra degli strumenti 6 per {second} testo")

    # A right answer: the verdict is the button's name.
    desktop.type_text(str(6 * second))
    say(desktop, speech, "the right verdict", ["Return"], r"Esatto! pulsante")

    # The next question, then a wrong answer, corrected with the product.
    second = int(say(desktop, speech, "the next question", ["Return"],
                     r"6 per ([0-9]) testo")[1])
    desktop.type_text(str(6 * second + 1))
    say(desktop, speech, "the wrong verdict", ["Return"], rf"No, fa {6 * second}\. pulsante")

    # Tab round the controls, each read by what it shows.
    say(desktop, speech, "the answer box", ["Tab"], rf"6 per {second} testo")
    say(desktop, speech, "Command1", ["Tab"], r"Command1 pulsante")
    say(desktop, speech, "the Exit button", ["Tab"], r"Exit pulsante")
    # Round to cmdNext, which still tells the verdict, and back to Exit.
    say(desktop, speech, "the verdict again", ["Tab"], rf"No, fa {6 * second}\. pulsante")
    say(desktop, speech, "the Exit button again", ["shift+Tab"], r"Exit pulsante")

    # Flat review: the menu bar, the question, the clock, the counters.
    flat_review(desktop, speech, "the window",
                rf"Sito del progetto Quorvella .* nuovo 6 X {second} = {6 * second + 1} "
                r"Tempo restante .*00:0[0-5]:[0-5][0-9] Risposte esatte Risposte errate "
                rf"Risposte totali 1 1 2 No, fa {6 * second}\. Exit")

    # A new game: after its boxes flat review reads the whole window again;
    # the empty answer box is read by its name.
    second = new_game(desktop, speech, game, PLAYER, NEW_PLAYER)
    flat_review(desktop, speech, "the reloaded window",
                rf"Sito del progetto Quorvella .* nuovo 6 X {second} = 6 per {second} "
                r"Tempo restante .*00:0[0-5]:[0-5][0-9] Risposte esatte Risposte errate "
                rf"Risposte totali 0 0 0 Nuovo calcolo Exit Sfidante Command1 {NEW_PLAYER}")
    desktop.type_text(str(6 * second))
    say(desktop, speech, "the right verdict of the new game", ["Return"], r"Esatto! pulsante")

    # Exit, by its access key: the score beats the empty record (the first
    # game's was dropped with it), which is announced and stored.
    exit_with_a_new_record(desktop, speech, game)
    log("the game ended")

    # Nothing was read by a name other than what the screen shows.
    heard = speech.since(0)
    for stale in (r"\bGo\b", r"\besci pulsante", r"\brisultato testo"):
        if re.search(stale, heard):
            raise Failure(f"Orca said {stale!r}: {heard!r}")


def with_orca(work, body, audio="libao", log_level=1, settings=None):
    """Runs body(desktop, processes, speech, env) in a session of its own
    with Orca (settings: its preferences), speech-dispatcher (audio:
    start_speech's) and espeak-ng in Italian, env being that session's
    environment, the Italian locale's included; ends whatever it started. On a failure it
    shows the logs, and copies Orca's and the speech server's to the
    directory QUORVELLA_KEEP_LOGS names, if any, for a developer's look."""
    processes = Processes(work)
    speech = None
    try:
        desktop = Desktop(processes, work)
        env = dict(desktop.env)
        make_locale(work, env)
        if audio == "pulse":
            start_sound(processes, env)
        start_speech(processes, env, work, audio=audio, log_level=log_level)
        _, speech = start_orca(processes, env, work, settings)
        body(desktop, processes, speech, env)
    except Failure:
        keep = os.environ.get("QUORVELLA_KEEP_LOGS")
        if keep:
            for found in [work / "orca-debug.log", *work.glob("speechd-logs/*")]:
                shutil.copy(found, keep)
        processes.print_logs()
        if speech:
            print(f"--- Orca said:\n{speech.since(0)}", file=sys.stderr)
        raise
    finally:
        signal.alarm(0)  # ending the processes is bounded by itself
        processes.end_all()
        if speech:
            speech.close()


def play(args, work):
    installed.install(args.cmake, args.build_dir, work / "dest")
    program = installed.program_of(work / "dest", installed.desktop_entry(work / "dest", args.app_id))
    with_orca(work, lambda desktop, processes, speech, env: play_by_ear(
        desktop, processes, program, work / "records", speech))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("cmake")
    parser.add_argument("build_dir", type=Path)
    parser.add_argument("app_id")
    args = parser.parse_args()
    return run_test(lambda work: play(args, work), DEADLINE_S, "a game played by ear with Orca")


if __name__ == "__main__":
    sys.exit(main())
