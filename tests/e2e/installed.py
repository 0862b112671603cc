"""The game as `cmake --install` puts it into a staging directory (DESTDIR)."""

import configparser
import os
import subprocess
from pathlib import Path

PREFIX = "/usr"


def install(cmake, build_dir, destdir):
    """Installs the build into destdir below PREFIX; returns the install log."""
    env = dict(os.environ, DESTDIR=str(destdir))
    done = subprocess.run([cmake, "--install", str(build_dir), "--prefix", PREFIX],
                          env=env, capture_output=True, text=True, timeout=60)
    if done.returncode != 0:
        raise AssertionError(f"cmake --install failed ({done.returncode}):\n"
                             f"{done.stdout}{done.stderr}")
    return done.stdout


def staged(destdir, path):
    """Where the absolute path of the installed system lies in destdir."""
    return Path(destdir) / Path(path).relative_to("/")


def desktop_entry(destdir, app_id):
    """The [Desktop Entry] group of the installed desktop entry."""
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str  # keys are case-sensitive
    path = staged(destdir, f"{PREFIX}/share/applications/{app_id}.desktop")
    entry.read_string(path.read_text(encoding="utf-8"))
    return entry["Desktop Entry"]


def program_of(destdir, entry):
    """The installed file that the entry's Exec line starts, found on the
    staged PATH as a launcher finds it on the installed system's."""
    command = entry["Exec"].split()
    if len(command) != 1:
        raise AssertionError(f"Exec takes no arguments, has {entry['Exec']!r}")
    path = staged(destdir, f"{PREFIX}/bin") / command[0]
    if not os.access(path, os.X_OK):
        raise AssertionError(f"Exec={command[0]} is not an installed program")
    return path
