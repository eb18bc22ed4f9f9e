"""/INSTALL and /UNINSTALL with the real colord on a private system bus and
the dummy Xorg (DISPLAY set by on-dummy-xorg.sh), its outputs DUMMY0 and
DUMMY1 each with a colord device whose default is sRGB's profile, as a
desktop's colour daemon registers them: the profile of a dump, a .cal file
and an ICC profile made the device's default under ~/.local/share/icc,
registered under the name colord's own stores give it, read by argyll
(iccdump, and dispwin -d 1 loads the curves that /SET of the source loads,
within 1 per entry), stored in the _ICC_PROFILE properties; /UNINSTALL
bringing sRGB's back as the default with the linear ramp; a profile that two
monitors use kept until neither does; no colord, no device, and colord
refusing a user it cannot authorise, and a colord that does not answer. On
GNOME on Wayland (the stand-in mutter of tests/gnome on a private session
bus) the install is colord's alone: mutter applies the default itself."""
import datetime
import hashlib
import os
import shutil
import signal
import struct
import subprocess
import tempfile
import time
import unittest

import dbus

import expected
from gnome_bus import KELVARA, PrivateBus, dump_bytes
from test_colord_profile import COLORD, SRGB, SystemBus

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures", "calibration")
PROPERTIES = os.environ["KELVARA_X_PROPERTIES"]
LINEAR = dump_bytes(*[[i * 257 for i in range(256)]] * 3)
NO_EDID = "%s: no EDID; the profile has sRGB's colorants, white point and tone curves"
# A wide-gamut monitor's base block (tests/fixtures/edid/make-edid.sh): its red
# at x 0.6797 y 0.3203 adapted to D50 has X 0x83A9 in s15Fixed16; sRGB's 0x6FA2.
WIDE_EDID = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures", "edid", "wide.edid")
WIDE_RED_X = 0x83A9
# dispwin and kelvara round the same curves each in their own way (see tests/calibration).
TOLERANCE = 1


def power_curves(red, green, blue):
    return dump_bytes(*[[round(65535 * (i / 255) ** e) for i in range(256)] for e in (red, green, blue)])


def red_x(profile):
    """The X of the profile's rXYZ tag, as s15Fixed16."""
    count, = struct.unpack(">I", profile[128:132])
    for i in range(count):
        signature, offset = struct.unpack(">4sI", profile[132 + 12 * i:140 + 12 * i])
        if signature == b"rXYZ":
            return struct.unpack(">i", profile[offset + 8:offset + 12])[0]
    return None


def two_outputs():
    """DUMMY1 on, right of DUMMY0, as FACTS.md has it."""
    for arguments in (["--fb", "2048x768"], ["--addmode", "DUMMY1", "1024x768"],
                      ["--output", "DUMMY1", "--mode", "1024x768", "--right-of", "DUMMY0"],
                      ["--output", "DUMMY0", "--primary"]):
        subprocess.run(["xrandr"] + arguments, check=True, capture_output=True)


def installed_lines(word_file, read_line, monitor, profile):
    return (expected.BANNER + " new used: '/INSTALL' argument \r\n" + "Used file: %s \r\n" % word_file + read_line +
            "Used monitor: %s \r\n" % monitor + expected.WROTE_FILE + expected.installed_line(profile) +
            expected.SET_OK + expected.END)


def uninstalled_lines(monitor, profile, default):
    return (expected.BANNER + " new used: '/UNINSTALL' argument \r\n" + "Used monitor: %s \r\n" % monitor +
            expected.uninstalled_line(profile) + expected.default_profile_line(default) + expected.SET_OK +
            expected.END)


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def entries(dump):
    return struct.unpack("<768H", dump)


class Installs(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="kelvara-install-home-")
        self.work = tempfile.mkdtemp(prefix="kelvara-install-work-")
        self.addCleanup(shutil.rmtree, self.home, True)
        self.addCleanup(shutil.rmtree, self.work, True)
        self.folder = os.path.join(self.home, ".local", "share", "icc")
        self.today = datetime.date.today().isoformat()

    def start_colord(self, with_colord=True, outputs=("DUMMY0", "DUMMY1")):
        self.bus = SystemBus(with_colord)
        self.addCleanup(self.bus.close)
        self.devices = {}
        for output in outputs:
            self.bus.add_display(output, SRGB)
            self.devices[output] = self.bus.devices[-1]

    def run_kelvara(self, *arguments, prefix=()):
        env = {k: v for k, v in os.environ.items() if k not in ("XDG_DATA_HOME", "WAYLAND_DISPLAY")}
        env.update(HOME=self.home, DBUS_SYSTEM_BUS_ADDRESS=self.bus.address)
        return subprocess.run(list(prefix) + [KELVARA] + list(arguments), env=env, capture_output=True, timeout=30)

    def profiles_of(self, output):
        """The files of the device's profiles, its default first."""
        device = dbus.Interface(self.bus.bus().get_object(COLORD, self.devices[output]),
                                "org.freedesktop.DBus.Properties")
        files = []
        for path in device.Get(COLORD + ".Device", "Profiles"):
            profile = dbus.Interface(self.bus.bus().get_object(COLORD, path), "org.freedesktop.DBus.Properties")
            files.append(str(profile.Get(COLORD + ".Profile", "Filename")))
        return files

    def colord_id_of(self, file):
        path = self.bus.colord().FindProfileByFilename(file)
        profile = dbus.Interface(self.bus.bus().get_object(COLORD, path), "org.freedesktop.DBus.Properties")
        return str(profile.Get(COLORD + ".Profile", "ProfileId"))

    def colord_knows(self, file):
        try:
            self.bus.colord().FindProfileByFilename(file)
            return True
        except dbus.DBusException as error:
            self.assertEqual(error.get_dbus_name(), COLORD + ".NotFound")
            return False

    def screen(self, monitor="DUMMY0"):
        dump = os.path.join(self.work, "screen.dat")
        done = self.run_kelvara("/WRITE", dump, "/MONITOR:" + monitor)
        self.assertEqual(done.returncode, 0, done)
        return read_bytes(dump)

    def properties(self, output, root_property):
        """The output's and the root window's _ICC_PROFILE, each None where it is not there."""
        folder = tempfile.mkdtemp(dir=self.work)
        subprocess.run([PROPERTIES, "read", output, root_property, folder], check=True)
        found = []
        for name in ("output.icc", "root.icc"):
            path = os.path.join(folder, name)
            found.append(read_bytes(path) if os.path.exists(path) else None)
        return found

    def assert_within(self, actual, wanted, what):
        worst = max(abs(a - w) for a, w in zip(entries(actual), entries(wanted)))
        self.assertLessEqual(worst, TOLERANCE, what)

    # Each kind of file: the default, the curves, the properties; then /UNINSTALL takes it all back.
    def test_each_kind_of_file_becomes_the_default_and_goes_again(self):
        self.start_colord()
        dump = os.path.join(self.work, "ramp.dat")
        with open(dump, "wb") as f:
            f.write(power_curves(1.1, 0.9, 1.6))
        shutil.copy(os.path.join(FIXTURES, "power1024.cal"), self.work)
        shutil.copy(os.path.join(FIXTURES, "power256.icc"), self.work)
        kinds = [(dump, ""), (os.path.join(self.work, "power1024.cal"), "Read calibration file: 1024 rows \r\n"),
                 (os.path.join(self.work, "power256.icc"), "Read vcgt table: 3 channels, 256 entries of 16 bits \r\n")]
        made = os.path.join(self.folder, "Kelvara-DUMMY0-%s.icc" % self.today)
        for source, read_line in kinds:
            with self.subTest(source=os.path.basename(source)):
                self.assertEqual(self.run_kelvara("/SET", source).returncode, 0)
                by_set = self.screen()
                self.assertEqual(self.run_kelvara("/RESET").returncode, 0)

                done = self.run_kelvara("/INSTALL", source)
                self.assertEqual(done.stdout.decode(), installed_lines(source, read_line, "DUMMY0", made))
                self.assertEqual(done.stderr.decode(), "" if source.endswith(".icc") else
                                 expected.error_line(NO_EDID % "DUMMY0"))
                self.assertEqual(done.returncode, 0)
                self.assertEqual(self.profiles_of("DUMMY0"), [made, SRGB])
                self.assertEqual(self.profiles_of("DUMMY1"), [SRGB])
                profile = read_bytes(made)
                if source.endswith(".icc"):
                    self.assertEqual(profile, read_bytes(source))
                header_id = profile[84:100]
                digest = header_id.hex() if any(header_id) else hashlib.md5(profile).hexdigest()
                self.assertEqual(self.colord_id_of(made), "icc-" + digest)
                self.assertEqual(self.screen(), by_set)
                self.assertEqual(self.properties("DUMMY0", "_ICC_PROFILE"), [profile, profile])
                iccdump = subprocess.run(["iccdump", "-v3", made], capture_output=True)
                self.assertEqual(iccdump.returncode, 0, iccdump)
                subprocess.run(["dispwin", "-d", "1", made], check=True, capture_output=True)
                self.assert_within(self.screen(), by_set, "dispwin of the installed profile")

                done = self.run_kelvara("/UNINSTALL")
                self.assertEqual(done.stdout.decode(), uninstalled_lines("DUMMY0", made, SRGB))
                self.assertEqual(done.returncode, 0, done)
                self.assertEqual(self.profiles_of("DUMMY0"), [SRGB])
                self.assertFalse(os.path.exists(made))
                self.assertFalse(self.colord_knows(made))
                self.assertEqual(self.screen(), LINEAR)
                self.assertEqual(self.properties("DUMMY0", "_ICC_PROFILE"), [None, None])

    # /MONITOR: names the device; the same bytes for two monitors are one
    # profile, whose file goes once neither uses it.
    def test_two_monitors_share_a_profile_until_neither_uses_it(self):
        two_outputs()
        self.start_colord()
        source = os.path.join(self.work, "power256.icc")
        shutil.copy(os.path.join(FIXTURES, "power256.icc"), source)
        made = os.path.join(self.folder, "Kelvara-DUMMY1-%s.icc" % self.today)
        done = self.run_kelvara("/INSTALL", source, "/MONITOR:2")
        self.assertEqual(done.returncode, 0, done)
        self.assertEqual(self.profiles_of("DUMMY1"), [made, SRGB])
        self.assertEqual(self.profiles_of("DUMMY0"), [SRGB])
        profile = read_bytes(made)
        self.assertEqual(self.properties("DUMMY1", "_ICC_PROFILE_1"), [profile, profile])
        self.assertEqual(self.properties("DUMMY0", "_ICC_PROFILE"), [None, None])

        done = self.run_kelvara("/INSTALL", source, "/MONITOR:DUMMY0")
        self.assertEqual(done.returncode, 0, done)
        self.assertIn(expected.installed_line(made), done.stdout.decode())
        self.assertIn("the system has this very profile already, as %s" % made, done.stderr.decode())
        self.assertEqual(os.listdir(self.folder), [os.path.basename(made)])
        self.assertEqual(self.profiles_of("DUMMY0"), [made, SRGB])

        self.assertEqual(self.run_kelvara("/UNINSTALL", "/MONITOR:DUMMY1").returncode, 0)
        self.assertEqual(self.profiles_of("DUMMY1"), [SRGB])
        self.assertEqual(self.profiles_of("DUMMY0"), [made, SRGB])
        self.assertTrue(os.path.exists(made), "DUMMY0 still uses it")
        self.assertEqual(self.run_kelvara("/UNINSTALL").returncode, 0)
        self.assertEqual(self.profiles_of("DUMMY0"), [SRGB])
        self.assertFalse(os.path.exists(made))
        self.assertFalse(self.colord_knows(made))

    # Where nothing would load the profile, nothing is installed, with the
    # way that keeps the calibration instead.
    def test_without_colord_or_its_device_nothing_is_installed(self):
        shutil.copy(os.path.join(FIXTURES, "power1024.cal"), self.work)
        source = os.path.join(self.work, "power1024.cal")
        cases = [
            ("no colord", False, (), "colord does not run, and nothing else on this desktop loads an installed "
                                     "profile"),
            ("no device", True, ("DUMMY1",), "colord knows no display device for DUMMY0, so nothing on this desktop "
                                             "loads its profiles into that monitor"),
        ]
        for name, with_colord, outputs, reason in cases:
            with self.subTest(name):
                self.start_colord(with_colord, outputs)
                before = self.screen()
                done = self.run_kelvara("/INSTALL", source)
                self.assertEqual(done.stdout.decode(), expected.BANNER + " new used: '/INSTALL' argument \r\n" +
                                 "Used file: %s \r\n" % source + "Read calibration file: 1024 rows \r\n" +
                                 "Used monitor: DUMMY0 \r\n" + expected.NO_LOADER)
                self.assertEqual(done.stderr.decode(), expected.no_loader_keep(reason))
                self.assertEqual(done.returncode, 1)
                self.assertFalse(os.path.exists(self.folder), "a folder made for nothing")
                self.assertEqual(self.screen(), before)
                done = self.run_kelvara("/UNINSTALL")
                self.assertEqual(done.returncode, 1)
                self.assertTrue(done.stdout.decode().endswith(expected.NOT_UNINSTALLED), done)
                self.bus.close()
                self._cleanups.pop()

    # A colord that does not answer ends the install at the deadline, and a
    # stop request ends it at once; either way nothing is installed.
    def test_a_colord_that_does_not_answer(self):
        self.start_colord()
        colord = self.bus.processes[-1]
        colord.send_signal(signal.SIGSTOP)
        self.addCleanup(colord.send_signal, signal.SIGCONT)
        source = os.path.join(self.work, "power1024.cal")
        shutil.copy(os.path.join(FIXTURES, "power1024.cal"), source)
        for stopped in (False, True):
            with self.subTest(stopped=stopped):
                env = {k: v for k, v in os.environ.items() if k not in ("XDG_DATA_HOME", "WAYLAND_DISPLAY")}
                env.update(HOME=self.home, DBUS_SYSTEM_BUS_ADDRESS=self.bus.address)
                started = time.monotonic()
                run = subprocess.Popen([KELVARA, "/INSTALL", source], env=env, stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE)
                if stopped:
                    time.sleep(1)
                    run.send_signal(signal.SIGTERM)
                out, err = run.communicate(timeout=30)
                took = time.monotonic() - started
                self.assertEqual(run.returncode, 1)
                self.assertTrue(out.decode().endswith("Used monitor: DUMMY0 \r\n" + expected.NOT_INSTALLED), out)
                if stopped:
                    self.assertLess(took, 3)
                    self.assertEqual(err.decode(), expected.error_line("stopped before the profile was installed"))
                else:
                    self.assertGreater(took, 4.5)
                    self.assertLess(took, 15)
                    self.assertEqual(err.decode(), expected.error_line(
                        "colord did not answer within 5 seconds when asked to find the device of DUMMY0"))
                self.assertFalse(os.path.exists(self.folder))

    # colord is asked over libsystemd, loaded by the install alone: where it
    # cannot be loaded (here the loader finds an empty file first), nothing is
    # installed and the line says why.
    def test_without_a_loadable_libsystemd_nothing_is_installed(self):
        self.start_colord()
        source = os.path.join(self.work, "power1024.cal")
        shutil.copy(os.path.join(FIXTURES, "power1024.cal"), source)
        library = os.path.join(self.work, "libsystemd.so.0")
        open(library, "wb").close()
        before = self.screen()
        done = self.run_kelvara("/INSTALL", source, prefix=("env", "LD_LIBRARY_PATH=" + self.work))
        self.assertEqual(done.returncode, 1)
        self.assertTrue(done.stdout.decode().endswith("Used monitor: DUMMY0 \r\n" + expected.NOT_INSTALLED), done)
        self.assertTrue(done.stderr.decode().startswith(expected.error_line("colord cannot be asked: " + library)[:-1]),
                        done)
        self.assertFalse(os.path.exists(self.folder), "a folder made for nothing")
        self.assertEqual(self.screen(), before)
        self.assertEqual(self.profiles_of("DUMMY0"), [SRGB])

    # GNOME on Wayland: colord knows the monitor by its connector, the
    # profile takes the colours of the EDID that mutter reports, and the
    # curves are left to mutter, which applies colord's default itself.
    def test_on_gnome_wayland_mutter_is_left_the_curves(self):
        session = PrivateBus()
        self.addCleanup(session.close)
        session.start_fake("--monitor", "DP-1:1920x1080+0+0:256:" + WIDE_EDID)
        self.start_colord(outputs=("DP-1",))
        source = os.path.join(self.work, "power1024.cal")
        shutil.copy(os.path.join(FIXTURES, "power1024.cal"), source)
        env = dict(session.environment(), HOME=self.home, DBUS_SYSTEM_BUS_ADDRESS=self.bus.address)
        env.pop("XDG_DATA_HOME", None)
        made = os.path.join(self.folder, "Kelvara-DP-1-%s.icc" % self.today)
        left = expected.error_line("the desktop applies its monitors' default profiles itself: a ramp that "
                                   "Kelvara set would last only while Kelvara runs")
        done = subprocess.run([KELVARA, "/INSTALL", source], env=env, capture_output=True, timeout=30)
        self.assertEqual(done.stdout.decode(),
                         expected.BANNER + " new used: '/INSTALL' argument \r\n" + "Used file: %s \r\n" % source +
                         "Read calibration file: 1024 rows \r\n" + "Used monitor: DP-1 \r\n" + expected.WROTE_FILE +
                         expected.installed_line(made) + expected.END)
        self.assertEqual(done.stderr.decode(), expected.error_line(
            "DP-1: the profile has the colorants and white point of its EDID (KLV Wide 27), gamma 2.20") + left)
        self.assertEqual(done.returncode, 0)
        with open(made, "rb") as profile:
            self.assertLess(abs(red_x(profile.read()) - WIDE_RED_X), 2, "the red colorant is not the EDID's")
        self.assertEqual(self.profiles_of("DP-1"), [made, SRGB])
        self.assertEqual(session.calls("SetCrtcGamma"), [])
        done = subprocess.run([KELVARA, "/UNINSTALL"], env=env, capture_output=True, timeout=30)
        self.assertEqual(done.stdout.decode(),
                         expected.BANNER + " new used: '/UNINSTALL' argument \r\n" + "Used monitor: DP-1 \r\n" +
                         expected.uninstalled_line(made) + expected.END)
        self.assertEqual(done.stderr.decode(), left)
        self.assertEqual(done.returncode, 0)
        self.assertEqual(self.profiles_of("DP-1"), [SRGB])
        self.assertFalse(os.path.exists(made))

    # colord refuses a user that it cannot authorise (no polkit on the
    # private bus): the profile that was written is taken back, and the
    # earlier default stays.
    @unittest.skipUnless(os.geteuid() == 0, "needs root to run kelvara as another user")
    def test_colord_refusing_leaves_the_earlier_default(self):
        if subprocess.run(["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "/bin/true"]).returncode:
            self.skipTest("the user nobody cannot run programs here (a chroot that denies it the libraries)")
        self.start_colord()
        os.chmod(self.bus.folder, 0o755)
        os.chmod(self.home, 0o777)
        os.chmod(self.work, 0o777)
        source = os.path.join(self.work, "power1024.cal")
        shutil.copy(os.path.join(FIXTURES, "power1024.cal"), source)
        os.chmod(source, 0o644)
        nobody = ["setpriv", "--reuid=" + subprocess.check_output(["id", "-u", "nobody"], text=True).strip(),
                  "--regid=" + subprocess.check_output(["id", "-g", "nobody"], text=True).strip(), "--clear-groups"]
        before = self.screen()
        done = self.run_kelvara("/INSTALL", source, prefix=nobody)
        self.assertEqual(done.returncode, 1, done)
        self.assertTrue(done.stdout.decode().endswith(expected.WROTE_FILE + expected.NOT_INSTALLED), done)
        self.assertIn("kelvara: colord refused to take the profile ", done.stderr.decode())
        self.assertEqual(os.listdir(self.folder), [])
        self.assertEqual(self.profiles_of("DUMMY0"), [SRGB])
        self.assertEqual(self.screen(), before)


if __name__ == "__main__":
    unittest.main()
