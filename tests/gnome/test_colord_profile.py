"""The report's profile line with the real colord on a private system bus,
on the dummy Xorg (DISPLAY set by on-dummy-xorg.sh) and on the tests' wlroots
compositor (KELVARA_TEST_COMPOSITOR): the file of the output's default
profile where colord has one, "(null)" where it knows the output without a
profile, and where no colord runs."""
import os
import shutil
import subprocess
import tempfile
import time
import unittest
import uuid

import dbus

import expected
from gnome_bus import HERE, KELVARA, wait_for
from hostile_bus import OTHER_SIGNATURE, SIGNATURE_PAST_THE_END, STRING_PAST_THE_BODY, HostileBus

COLORD = "org.freedesktop.ColorManager"
SRGB = "/usr/share/color/icc/colord/sRGB.icc"

SYSTEM_BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
"""


class SystemBus:
    def __init__(self, with_colord):
        self.folder = tempfile.mkdtemp(prefix="kelvara-colord-")
        socket = os.path.join(self.folder, "system_bus")
        config = os.path.join(self.folder, "system.conf")
        with open(config, "w") as f:
            f.write(SYSTEM_BUS_CONFIG.format(socket=socket))
        self.address = "unix:path=" + socket
        self.processes = [subprocess.Popen(["dbus-daemon", "--nofork", "--config-file=" + config],
                                           stderr=subprocess.DEVNULL)]
        wait_for(lambda: os.path.exists(socket), "the system bus")
        self.devices = []
        if with_colord == "silent":
            self.processes.append(subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "silent_service.py"),
                                                    self.address, COLORD], stdout=subprocess.PIPE))
            assert self.processes[-1].stdout.readline() == b"ready\n", "the silent service did not start"
        elif with_colord:
            env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=self.address)
            self.processes.append(subprocess.Popen(["/usr/libexec/colord"], env=env, stdout=subprocess.DEVNULL,
                                                   stderr=subprocess.DEVNULL))
            wait_for(lambda: self.bus().name_has_owner(COLORD), "colord")

    def bus(self):
        return dbus.bus.BusConnection(self.address)

    def colord(self, path="/org/freedesktop/ColorManager", interface=COLORD):
        return dbus.Interface(self.bus().get_object(COLORD, path), interface)

    # "normal", not "temp": colord drops a temp device when its creator leaves the bus.
    def add_display(self, output, profile=None):
        device = self.colord().CreateDevice("kelvara-test-" + uuid.uuid4().hex, "normal",
                                            {"Kind": "display", "XRANDR_name": output})
        self.devices.append(device)
        if profile:
            found = self.colord().FindProfileByFilename(os.path.basename(profile))
            self.colord(device, COLORD + ".Device").AddProfile("hard", found)

    def close(self):
        for device in self.devices:
            self.colord().DeleteDevice(device)
        for process in reversed(self.processes):
            process.terminate()
            process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)


class TestCompositor:
    """kelvara-test-compositor with one output, DP-1, on a runtime folder of its own."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="kelvara-colord-wayland-")
        os.chmod(self.folder, 0o700)
        self.process = subprocess.Popen([os.environ["KELVARA_TEST_COMPOSITOR"], "--socket", "kelvara-colord",
                                         "--witness", self.folder, "--control", os.path.join(self.folder, "control"),
                                         "--output", "DP-1:1920x1080+0+0:256"],
                                        env=dict(os.environ, XDG_RUNTIME_DIR=self.folder), stdout=subprocess.PIPE)
        assert self.process.stdout.readline() == b"ready\n", "the test compositor did not start"

    def environment(self):
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        env.update(XDG_RUNTIME_DIR=self.folder, WAYLAND_DISPLAY="kelvara-colord")
        return env

    def close(self):
        self.process.terminate()
        self.process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)


def profile_line(bus_address, env, command):
    """The run's profile line, and whether it loaded a bus library (the
    loader's LD_DEBUG trace, on standard error, names what it opens): the
    line is asked over the tool's one connection of its own."""
    env = dict(env, DBUS_SYSTEM_BUS_ADDRESS=bus_address, LD_DEBUG="files")
    folder = tempfile.mkdtemp(prefix="kelvara-colord-run-")
    try:
        done = subprocess.run([KELVARA, command, os.path.join(folder, "saved.dat")], env=env,
                              capture_output=True, timeout=20)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    assert done.returncode == 0, done
    lines = [line for line in done.stdout.decode().splitlines(keepends=True) if line.startswith("Current profile:")]
    return lines, b"libsystemd" in done.stderr


class ProfileLine(unittest.TestCase):
    CASES = [
        ("a default profile", True, SRGB, expected.profile_line(SRGB)),
        ("no profile", True, None, expected.profile_line("(null)")),
        ("no colord", False, None, expected.profile_line("(null)")),
    ]

    def check_cases(self, output, env, command):
        for name, with_colord, profile, line in self.CASES:
            with self.subTest(name):
                bus = SystemBus(with_colord)
                self.addCleanup(bus.close)
                if with_colord:
                    bus.add_display(output, profile)
                self.assertEqual(profile_line(bus.address, env, command), ([line], False))
                bus.close()
                self._cleanups.pop()

    def test_on_x11_the_line_names_colord_s_default_profile(self):
        self.check_cases("DUMMY0", os.environ, "/WRITE")

    # A wlroots compositor cannot give its table back, so the listing is the
    # run that reports there; colord knows the output by its name as well.
    def test_on_wayland_the_line_names_colord_s_default_profile(self):
        compositor = TestCompositor()
        self.addCleanup(compositor.close)
        self.check_cases("DP-1", compositor.environment(), "/LIST")


class ProfileLineDeadline(unittest.TestCase):
    """Whatever the system bus or the service on it does, a run ends soon
    (the report waits half a second for colord) with "(null)"."""

    def check_ends_soon_with_null(self, address):
        began = time.monotonic()
        lines, _ = profile_line(address, os.environ, "/WRITE")
        self.assertLess(time.monotonic() - began, 3)
        self.assertEqual(lines, [expected.profile_line("(null)")])

    def test_a_colord_that_never_answers(self):
        bus = SystemBus("silent")
        self.addCleanup(bus.close)
        self.check_ends_soon_with_null(bus.address)

    def test_a_bus_that_misbehaves(self):
        cases = [
            ("its listen queue full", "full queue"),
            ("no answer to the authentication", "no auth"),
            ("no answer to the calls", "silent after auth"),
            ("a flood of signals", "flood"),
            ("a header field whose signature runs past the message", SIGNATURE_PAST_THE_END),
            ("an object path that runs past the body", STRING_PAST_THE_BODY),
            ("a reply of another signature", OTHER_SIGNATURE),
        ]
        for name, behaviour in cases:
            with self.subTest(name):
                bus = HostileBus(behaviour)
                try:
                    self.check_ends_soon_with_null(bus.address)
                finally:
                    bus.close()


if __name__ == "__main__":
    unittest.main()
