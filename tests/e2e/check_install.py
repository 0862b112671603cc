#!/usr/bin/python3
"""The installed tree: each file where a Debian desktop looks for it, files
the desktop's validators accept, the referee's service with its systemd
units and its account, nothing setuid or setgid, and a shared record
directory that a reinstall never resets.

Usage: check_install.py CMAKE BUILD_DIR SOURCE_DIR APP_ID RECORD_DIR REFEREE_SOCKET
"""

import argparse
import grp
import os
import pwd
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
from systemd_unit import unit_settings

ARGS = None
PREFIX = installed.PREFIX
SERVICE_USER = "quorvella"
REFEREE = f"{PREFIX}/lib/quorvella/quorvella-referee"
UNITS = f"{PREFIX}/lib/systemd/system"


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
        cls.log = installed.install(ARGS.cmake, ARGS.build_dir, cls.dest)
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
        # The program opens its modules from its own directory.
        for module in ("libquorvella-sound.so", "libquorvella-progress.so"):
            with self.subTest(module=module):
                self.assertTrue((program.parent / module).is_file())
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

    def test_metainfo_tells_of_every_menu_entry_in_each_language(self):
        # A software centre shows the description: the progress view, a menu
        # entry of its own, is part of what is installed, in Italian and English.
        description = ET.parse(self.path(
            f"{PREFIX}/share/metainfo/{ARGS.app_id}.metainfo.xml")).getroot().find("description")
        lang = "{http://www.w3.org/XML/1998/namespace}lang"
        for language in (None, "en"):
            text = " ".join(" ".join(p.itertext()) for p in description.iter()
                            if p.tag in ("p", "li") and p.get(lang) == language)
            with self.subTest(language=language or "it"):
                for entry in sorted(self.path(f"{PREFIX}/share/applications").glob("*.desktop")):
                    name = installed.desktop_entry(self.dest, entry.stem)["Name"]
                    self.assertIn(name, text)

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

    def test_record_directory_is_the_services_and_read_by_all(self):
        skip_without_record_directory(self)
        directory = self.path(ARGS.record_dir).stat()
        self.assertEqual(stat.S_IMODE(directory.st_mode), 0o755)
        if os.geteuid() != 0:
            self.skipTest("only root may give the directory to the service's account")
        try:
            account = pwd.getpwnam(SERVICE_USER)
        except KeyError:
            self.assertIn(f"Not given to {SERVICE_USER}:{SERVICE_USER}", self.log)
            self.skipTest(f"no account {SERVICE_USER} on this machine")
        self.assertEqual((directory.st_uid, directory.st_gid),
                         (account.pw_uid, grp.getgrnam(SERVICE_USER).gr_gid))

    def test_nothing_is_setuid_or_setgid(self):
        # The service holds the record: no program runs with another's rights.
        privileged = []
        for path in [self.dest, *self.dest.rglob("*")]:
            mode = path.lstat().st_mode
            if not stat.S_ISLNK(mode) and mode & (stat.S_ISUID | stat.S_ISGID):
                privileged.append(f"{path.relative_to(self.dest)} {stat.filemode(mode)}")
        self.assertEqual(privileged, [])

    def test_referee_service_beside_the_program(self):
        skip_without_record_directory(self)
        service = self.path(REFEREE)
        self.assertTrue(service.is_file())
        self.assertEqual(stat.S_IMODE(service.stat().st_mode), 0o755)
        self.assertIn(REFEREE, self.manifest)

    def test_units_start_the_service_as_its_user_on_the_games_socket(self):
        skip_without_record_directory(self)
        socket = unit_settings(self.path(f"{UNITS}/quorvella-referee.socket"))
        self.assertEqual(socket["Socket"]["ListenStream"], [ARGS.referee_socket])
        self.assertEqual(socket["Socket"]["SocketMode"], ["0666"])
        self.assertEqual(socket["Install"]["WantedBy"], ["sockets.target"])
        service = unit_settings(self.path(f"{UNITS}/quorvella-referee.service"))["Service"]
        # ExecStart names the program where this prefix put it.
        expected = {"ExecStart": [REFEREE], "User": [SERVICE_USER], "Group": [SERVICE_USER],
                    "ReadWritePaths": [ARGS.record_dir], "NoNewPrivileges": ["yes"],
                    "ProtectSystem": ["strict"], "ProtectHome": ["yes"], "PrivateTmp": ["yes"],
                    "CapabilityBoundingSet": [""], "RestrictAddressFamilies": ["AF_UNIX"],
                    "Restart": ["on-failure"], "UMask": ["0022"]}
        self.assertEqual({key: service.get(key) for key in expected}, expected)
        for bound in ("MemoryMax", "TasksMax", "LimitNOFILE"):
            with self.subTest(bound=bound):
                self.assertTrue(service.get(bound, [""])[0][:1].isdigit(), service.get(bound))
        for unit in ("quorvella-referee.socket", "quorvella-referee.service"):
            self.assertIn(f"{UNITS}/{unit}", self.manifest)

    def test_systemd_accepts_the_units(self):
        # systemd-analyze checks ExecStart on this machine: the copies name the staged program.
        skip_without_record_directory(self)
        if not shutil.which("systemd-analyze"):
            self.skipTest("no systemd-analyze")
        units = self.work / "units"
        units.mkdir(exist_ok=True)
        for unit in ("quorvella-referee.socket", "quorvella-referee.service"):
            text = self.path(f"{UNITS}/{unit}").read_text()
            (units / unit).write_text(text.replace(f"ExecStart={REFEREE}\n",
                                                   f"ExecStart={self.path(REFEREE)}\n"))
        # It asks man for the page that Documentation names: the staged one.
        done = run(["systemd-analyze", "verify", *(str(u) for u in sorted(units.iterdir()))],
                   env=dict(os.environ, MANPATH=str(self.path(f"{PREFIX}/share/man"))))
        self.assertEqual((done.returncode, done.stdout + done.stderr), (0, ""))

    def test_sysusers_makes_the_services_system_account(self):
        skip_without_record_directory(self)
        conf = self.path(f"{PREFIX}/lib/sysusers.d/{SERVICE_USER}.conf")
        self.assertIn(f"{PREFIX}/lib/sysusers.d/{SERVICE_USER}.conf", self.manifest)
        if os.geteuid() != 0 or not shutil.which("systemd-sysusers"):
            self.skipTest("systemd-sysusers makes accounts as root")
        root = self.work / "sysusers-root"
        (root / "etc").mkdir(parents=True)
        done = run(["systemd-sysusers", f"--root={root}", str(conf)])
        self.assertEqual(done.returncode, 0, done.stderr)
        fields = next(line.split(":") for line in (root / "etc/passwd").read_text().splitlines()
                      if line.startswith(f"{SERVICE_USER}:"))
        uid, gid, home, shell = int(fields[2]), int(fields[3]), fields[5], fields[6]
        self.assertLess(uid, 1000)
        self.assertEqual((home, shell), (ARGS.record_dir, "/usr/sbin/nologin"))
        self.assertIn(f"{SERVICE_USER}:x:{gid}:", (root / "etc/group").read_text())

    def test_reinstall_keeps_the_record_and_its_directory(self):
        skip_without_record_directory(self)
        dest = self.work / "again"
        installed.install(ARGS.cmake, ARGS.build_dir, dest)
        records = installed.staged(dest, ARGS.record_dir)
        stored = {"tavrec6.txt": b"17\r\n", "ntavrec6.txt": b"Marta\r\n"}
        for name, data in stored.items():
            (records / name).write_bytes(data)
        os.chmod(records, 0o750)  # an administrator's own choice
        log = installed.install(ARGS.cmake, ARGS.build_dir, dest)
        self.assertIn("record directory kept as it is", log)
        self.assertEqual(stat.S_IMODE(records.stat().st_mode), 0o750)
        self.assertEqual({p.name: p.read_bytes() for p in records.iterdir()}, stored)


class RecordDirectoryStep(unittest.TestCase):
    """The install step of the record directory: run by root, for an account
    that exists or not yet, and by an ordinary user, as a packager does
    under DESTDIR."""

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

    def run_step(self, destdir, account=SERVICE_USER, as_user=as_nobody):
        return as_user([ARGS.cmake, f"-DQUORVELLA_RECORD_DIR={ARGS.record_dir}",
                        f"-DQUORVELLA_SERVICE_USER={account}",
                        "-DQUORVELLA_SYSUSERS_FILE=/usr/lib/sysusers.d/quorvella.conf", "-P", str(self.script)],
                       env=dict(os.environ, DESTDIR=str(destdir)))

    def made(self, dest):
        info = installed.staged(dest, ARGS.record_dir).stat()
        return info.st_uid, info.st_gid, stat.S_IMODE(info.st_mode)

    def test_root_gives_it_to_the_account_that_exists(self):
        # daemon:daemon stands in for the service's account, which a package makes.
        dest = self.work / "dest"
        done = self.run_step(dest, account="daemon", as_user=run)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertEqual(self.made(dest), (pwd.getpwnam("daemon").pw_uid, grp.getgrnam("daemon").gr_gid, 0o755))

    def test_without_the_account_it_says_how_to_make_it(self):
        dest = self.work / "dest"
        done = self.run_step(dest, account="quorvella-nobody-has", as_user=run)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertIn("Not given to quorvella-nobody-has:quorvella-nobody-has", done.stdout)
        self.assertIn("systemd-sysusers /usr/lib/sysusers.d/quorvella.conf", done.stdout)
        self.assertEqual(self.made(dest), (0, 0, 0o755))

    def test_an_ordinary_user_makes_it_their_own(self):
        dest = self.work / "dest"
        dest.mkdir()
        shutil.chown(dest, "nobody", "nogroup")
        done = self.run_step(dest)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertIn(f"Not given to {SERVICE_USER}:{SERVICE_USER}", done.stdout)
        self.assertEqual(self.made(dest), (pwd.getpwnam("nobody").pw_uid, grp.getgrnam("nogroup").gr_gid, 0o755))

    def test_the_helpers_directory_is_kept_and_named(self):
        # The layout of the setgid helper: its record stays; the service cannot write it yet.
        dest = self.work / "dest"
        records = installed.staged(dest, ARGS.record_dir)
        records.mkdir(parents=True)
        os.chown(records, 0, grp.getgrnam("games").gr_gid)
        os.chmod(records, 0o2770)
        (records / "tavrec6.txt").write_bytes(b"17\r\n")
        done = self.run_step(dest, account="daemon", as_user=run)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertIn("kept as it is", done.stdout)
        self.assertIn("is root:games, not daemon:daemon", done.stdout)
        self.assertEqual(self.made(dest), (0, grp.getgrnam("games").gr_gid, 0o2770))
        self.assertEqual((records / "tavrec6.txt").read_bytes(), b"17\r\n")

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
    parser.add_argument("referee_socket")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
