#!/usr/bin/python3
"""Two limits of Orca 43 with Qt 6.4, shown on the least Qt program
(limits_probe.cpp) and read in Orca's debug output and speech-dispatcher's
log. They are why the game says a question in a focused box, its warnings,
the final score and the question on coming back from a box through
speech-dispatcher itself (a notification only where there is no server):

1. A focused control that changes its name or description: Qt 6.4 sends the
   event with the object, not the text; Orca logs "bad content sent to
   speak()" and says nothing.
2. A notification is said in Orca's one queue, after what Orca is saying,
   and the next key press stops it (Orca stops its own speech on every key).

The test passes while both hold; should a newer Orca or Qt mend them, it
fails, and the workarounds can go.

Usage: orca_limits.py PROBE
"""

import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "e2e"))
sys.path.insert(0, str(Path(__file__).resolve().parent))

from desktop.steps import Failure, log, run_test  # noqa: E402
from orca_ear import ServerLog  # noqa: E402
from orca_game import with_orca  # noqa: E402

NOTICE = "avviso importante per chi ascolta il gioco"


def probe(program, work):
    def body(desktop, processes, speech, env):
        mark = speech.mark()
        processes.start("probe", [program], dict(desktop.env, QT_QPA_PLATFORM="xcb",
                                                 QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1"))
        speech.wait("the focused box", r"primo nome testo", mark)
        time.sleep(4)  # the new name and description came at 3 s
        speech.wait("the notification", "notifica " + NOTICE, mark, timeout=6)
        desktop.press("shift")  # a key, as a child presses one
        time.sleep(3)
        heard = speech.since(mark)
        debug = (work / "orca-debug.log").read_text(errors="replace")
        server = ServerLog(work / "speechd-logs" / "speech-dispatcher.log")
        stopped = [e for e in server.events if e[1] == "stop"]
        log(f"Orca said {heard!r}; {len(stopped)} stops")
        if "secondo nome" in heard or "nuova descrizione" in heard or "bad content sent to speak()" not in debug:
            raise Failure(f"Orca said the focused box's new name: {heard!r}")
        if not stopped:
            raise Failure("the key did not stop the notification")

    with_orca(work, body, audio="pulse", log_level=5)


def main():
    return run_test(lambda work: probe(sys.argv[1], work), 60, "Orca 43's limits with Qt 6.4")


if __name__ == "__main__":
    sys.exit(main())
