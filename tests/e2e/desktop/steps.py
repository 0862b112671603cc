"""A test's failures, its log, bounded waits, and its main."""

import signal
import sys
import tempfile
import time
from pathlib import Path

STEP_TIMEOUT_S = 15
POLL_S = 0.05


class Failure(Exception):
    pass


def log(message):
    print(f"[{time.monotonic() - STARTED:6.2f}s] {message}", flush=True)


STARTED = time.monotonic()


def wait_until(what, probe, timeout=STEP_TIMEOUT_S, describe=None):
    """Polls probe() until it returns something true, which it returns."""
    end = time.monotonic() + timeout
    while True:
        result = probe()
        if result:
            return result
        if time.monotonic() >= end:
            detail = f"\n{describe()}" if describe else ""
            raise Failure(f"timed out after {timeout} s waiting for {what}{detail}")
        time.sleep(POLL_S)


def run_test(body, deadline, name):
    """The main of a test: body(work) in a temporary directory that goes
    after, within deadline seconds. Returns the exit status."""
    def on_deadline(signum, frame):
        raise Failure(f"the test took more than {deadline} s")

    signal.signal(signal.SIGALRM, on_deadline)
    signal.signal(signal.SIGTERM, lambda signum, frame: sys.exit("stopped"))
    signal.alarm(deadline)
    with tempfile.TemporaryDirectory(prefix="quorvella-e2e-") as work:
        try:
            body(Path(work))
        except (Failure, AssertionError) as failure:
            print(f"FAILED: {name}: {failure}", file=sys.stderr)
            return 1
    print(f"PASSED: {name}")
    return 0
