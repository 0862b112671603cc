#!/usr/bin/python3
"""The installed tree: each file where a Debian desktop looks for it, files
the desktop's validators accept, and a shared record directory that a
reinstall never resets.

Usage: check_install.py CMAKE BUILD_DIR SOURCE_DIR APP_ID RECORD_DIR
"""

import argparse
import grp
import os
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET
from pathlib import Path

import installed

ARGS = None
PREFIX = installed.PREFIX


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, timeout=60, **kwargs)


def as_nobody(command, **kwargs):
    """Runs command as an ordinary user: as root every permission test passes."""
    return run(["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"] + command,
               **kwargs)


def skip_without_record_directory(test):
    if not ARGS.record_dir:
        test.skipTest("built without a machine-wide record directory")


class InstalledTree(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = Path(tempfile.mkdtemp(prefix="quorvella-install-"))
        cls.dest = cls.work / "dest"
        installed.install(ARGS.cmake, ARGS.build_dir, cls.dest)
        cls.manifest = (ARGS.build_dir / "install_manifest.txt").read_text().splitlines()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def path(self, installed_path):
        return installed.staged(self.dest, installed_path)

    def test_program_with_its_sounds_and_link(self):
        program = self.path(f"{PREFIX}/lib/quorvella/quorvella")
        self.assertTrue(program.is_file() and os.access(program, os.X_OK))
        link = self.path(f"{PREFIX}/bin/quorvella")
        # Relative, so that the staged tree works wherever it is unpacked.
        self.assertEqual(os.readlink(link), "../lib/quorvella/quorvella")
        self.assertTrue(link.resolve().samefile(program))
        for sound in ("Esatto.wav", "no.wav"):
            with self.subTest(sound=sound):
                self.assertEqual((program.parent / "suoni" / sound).read_bytes(),
                                 (ARGS.source_dir / "assets" / "suoni" / sound).read_bytes())

    def test_manifest_lists_the_link_but_not_the_record(self):
        # Removing what the manifest lists uninstalls the game, records aside.
        self.assertIn(str(self.path(f"{PREFIX}/bin/quorvella")), self.manifest)
        if ARGS.record_dir:
            records = str(self.path(ARGS.record_dir))
            self.assertFalse([f for f in self.manifest if f.startswith(records)])

    def test_desktop_entry_starts_the_program_with_our_icon(self):
        entry = installed.desktop_entry(self.dest, ARGS.app_id)
        self.assertEqual(entry["Name"], "Quorvella")
        self.assertEqual(entry["Categories"], "Education;Math;Game;KidsGame;")
        self.assertTrue(installed.program_of(self.dest, entry).resolve().samefile(
            self.path(f"{PREFIX}/lib/quorvella/quorvella")))
        self.assertEqual(entry["Icon"], ARGS.app_id)
        icons = self.path(f"{PREFIX}/share/icons/hicolor")
        png = (icons / "48x48" / "apps" / f"{ARGS.app_id}.png").read_bytes()
        self.assertEqual(png[:8], b"\x89PNG\r\n\x1a\n")
        self.assertEqual(struct.unpack(">II", png[16:24]), (48, 48))
        svg = ET.parse(icons / "scalable" / "apps" / f"{ARGS.app_id}.svg").getroot()
        self.assertEqual(svg.tag, "{http://www.w3.org/2000/svg}svg")

    def test_progress_entry_starts_the_view(self):
        entry = installed.desktop_entry(self.dest, f"{ARGS.app_id}.Progressi")
        self.assertEqual(entry["Name"], "Progressi di Quorvella")
        self.assertEqual(entry["Exec"], "quorvella --progressi")
        self.assertEqual(entry["Icon"], ARGS.app_id)

    def test_metainfo_names_the_desktop_entry(self):
        path = self.path(f"{PREFIX}/share/metainfo/{ARGS.app_id}.metainfo.xml")
        component = ET.parse(path).getroot()
        self.assertEqual(component.findtext("id"), ARGS.app_id)
        self.assertEqual(component.findtext("launchable"), f"{ARGS.app_id}.desktop")

    def test_metainfo_shows_a_software_centre_more_than_a_name(self):
        component = ET.parse(self.path(
            f"{PREFIX}/share/metainfo/{ARGS.app_id}.metainfo.xml")).getroot()
        # The licence the package's copyright file gives, in SPDX terms.
        copyright_file = (ARGS.source_dir / "debian" / "copyright").read_text()
        self.assertIn("License: GPL-3+", copyright_file)
        self.assertEqual(component.findtext("project_license"), "GPL-3.0-or-later")
        description = component.find("description")
        self.assertGreaterEqual(len(description.findall("p")), 2)
        self.assertTrue(description.findall("ul/li"))
        # No web address that nobody serves: the project publishes no
        # screenshot, so the metainfo names none.
        self.assertEqual(component.findall("screenshots"), [])
        text = self.path(f"{PREFIX}/share/metainfo/{ARGS.app_id}.metainfo.xml").read_text()
        self.assertNotIn("://", text)

    def test_readme_in_the_documentation_directory(self):
        self.assertEqual(self.path(f"{PREFIX}/share/doc/quorvella/README.md").read_bytes(),
                         (ARGS.source_dir / "README.md").read_bytes())

    def test_validators_accept_the_desktop_files(self):
        share = self.path(f"{PREFIX}/share")
        checks = {
            "desktop-file-validate": ["desktop-file-validate",
                                      str(share / "applications" / f"{ARGS.app_id}.desktop"),
                                      str(share / "applications" / f"{ARGS.app_id}.Progressi.desktop")],
            "appstreamcli": ["appstreamcli", "validate", "--no-net",
                             str(share / "metainfo" / f"{ARGS.app_id}.metainfo.xml")],
        }
        for name, command in checks.items():
            with self.subTest(validator=name):
                done = run(command)
                output = done.stdout + done.stderr
                self.assertEqual(done.returncode, 0, output)
                # desktop-file-validate exits 0 on warnings; hints may stay.
                self.assertNotIn("warning:", output)
                self.assertNotIn("error:", output)

    def test_manual_page_renders_without_warnings(self):
        page = self.path(f"{PREFIX}/share/man/man6/quorvella.6")
        done = run(["man", "--warnings", "-E", "UTF-8", "-l", str(page)],
                   env=dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80", MAN_DISABLE_SECCOMP="1"))
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        self.assertIn("QUORVELLA_RECORD_DIR", done.stdout)
        self.assertIn(ARGS.record_dir, done.stdout)

    def test_record_directory_and_helper_belong_to_group_games(self):
        # The directory is the group's alone; the helper runs as the group for anyone.
        skip_without_record_directory(self)
        directory = self.path(ARGS.record_dir).stat()
        helper = self.path(f"{PREFIX}/lib/quorvella/quorvella-record").stat()
        if os.geteuid() != 0:
            self.skipTest("only root may give the directory and the helper to group games")
        try:
            games = grp.getgrnam("games").gr_gid
        except KeyError:
            self.skipTest("no group games on this machine")
        self.assertEqual((stat.S_IMODE(directory.st_mode), directory.st_gid), (0o2770, games))
        self.assertEqual((stat.S_IMODE(helper.st_mode), helper.st_uid, helper.st_gid), (0o2755, 0, games))

    def test_reinstall_keeps_the_record_and_its_directory(self):
        skip_without_record_directory(self)
        dest = self.work / "again"
        installed.install(ARGS.cmake, ARGS.build_dir, dest)
        records = installed.staged(dest, ARGS.record_dir)
        stored = {"tavrec6.txt": b"17\r\n", "ntavrec6.txt": b"Marta\r\n"}
        for name, data in stored.items():
            (records / name).write_bytes(data)
        os.chmod(records, 0o2770)  # an administrator's own choice
        log = installed.install(ARGS.cmake, ARGS.build_dir, dest)
        self.assertIn("record directory kept as it is", log)
        self.assertEqual(stat.S_IMODE(records.stat().st_mode), 0o2770)
        self.assertEqual({p.name: p.read_bytes() for p in records.iterdir()}, stored)


class RecordDirectoryStep(unittest.TestCase):
    """The install step of the record directory run by an ordinary user, as a
    packager does under DESTDIR."""

    def setUp(self):
        skip_without_record_directory(self)
        if os.geteuid() != 0:
            self.skipTest("only root may run a step as another user")
        self.work = Path(tempfile.mkdtemp(prefix="quorvella-recorddir-"))
        os.chmod(self.work, 0o755)
        self.script = self.work / "install-record-dir.cmake"
        shutil.copy(ARGS.source_dir / "data" / "install-record-dir.cmake", self.script)

    def tearDown(self):
        shutil.rmtree(self.work)

    def run_step(self, destdir):
        return as_nobody([ARGS.cmake, f"-DQUORVELLA_RECORD_DIR={ARGS.record_dir}",
                          "-DQUORVELLA_RECORD_GROUP=games", "-P", str(self.script)],
                         env=dict(os.environ, DESTDIR=str(destdir)))

    def test_an_ordinary_user_makes_it_in_their_own_group(self):
        dest = self.work / "dest"
        dest.mkdir()
        shutil.chown(dest, "nobody", "nogroup")
        done = self.run_step(dest)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertIn("Not given to group games", done.stdout)
        info = installed.staged(dest, ARGS.record_dir).stat()
        self.assertEqual((stat.S_IMODE(info.st_mode), info.st_gid),
                         (0o2770, grp.getgrnam("nogroup").gr_gid))

    def test_an_ordinary_user_gets_a_helper_that_is_not_setgid(self):
        # Setgid to the user's own group it could not reach the record; without
        # the bit the game keeps the record in its own process.
        prefix = self.work / "prefix"
        helper = prefix / "lib/quorvella/quorvella-record"
        helper.parent.mkdir(parents=True)
        helper.write_bytes(b"")
        os.chmod(helper, 0o2755)
        shutil.chown(prefix, "nobody", "nogroup")
        shutil.chown(helper, "nobody", "nogroup")
        shutil.copy(ARGS.source_dir / "data" / "install-helper.cmake", self.work)
        done = as_nobody([ARGS.cmake, f"-DCMAKE_INSTALL_PREFIX={prefix}",
                          "-DQUORVELLA_HELPER=lib/quorvella/quorvella-record",
                          "-DQUORVELLA_RECORD_GROUP=games", "-P", str(self.work / "install-helper.cmake")])
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertIn("Not given to group games", done.stdout)
        self.assertEqual(stat.S_IMODE(helper.stat().st_mode), 0o755)

    def test_a_directory_it_cannot_create_fails_the_install(self):
        dest = self.work / "dest"
        dest.mkdir()  # root's: the user may not create anything in it
        done = self.run_step(dest)
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("Cannot create the record directory", done.stderr)
        self.assertIn("-DQUORVELLA_MACHINE_RECORD_DIR=", done.stderr)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("cmake")
    parser.add_argument("build_dir", type=Path)
    parser.add_argument("source_dir", type=Path)
    parser.add_argument("app_id")
    parser.add_argument("record_dir")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
