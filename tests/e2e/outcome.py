"""How the tests that run as root in namespaces of their own tell what
happened: a failure, a skip, a line of progress; and their end, every
process of their namespaces killed."""

import os
import signal
import sys
from pathlib import Path


class Failure(Exception):
    pass


def log(text):
    print(text, flush=True)


def check(condition, what):
    if not condition:
        raise Failure(what)


def skip(why):
    print(f"SKIP: {why}")
    sys.exit(77)


def kill_namespaces(namespaces):
    """Every process of those mount namespaces but this one, by its id."""
    for entry in Path("/proc").iterdir():
        try:
            if entry.name.isdigit() and int(entry.name) != os.getpid() and \
                    os.readlink(entry / "ns" / "mnt") in namespaces:
                os.kill(int(entry.name), signal.SIGKILL)
        except OSError:
            pass
