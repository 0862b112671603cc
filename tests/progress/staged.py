"""The command line of the tests that run the staged tree: STAGE APP_ID
HISTORY_TOOL, the program found as the desktop entry starts it."""

import argparse
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "e2e"))

import installed  # noqa: E402 (the path comes first)
from desktop.steps import run_test  # noqa: E402


def main_of(body, deadline, name):
    """Runs body(program, history_tool, work) as a test of the staged tree;
    returns the exit status."""
    parser = argparse.ArgumentParser()
    parser.add_argument("stage", type=Path)
    parser.add_argument("app_id")
    parser.add_argument("history_tool")
    args = parser.parse_args()
    program = installed.program_of(args.stage, installed.desktop_entry(args.stage, args.app_id))
    return run_test(lambda work: body(program, args.history_tool, work), deadline, name)
