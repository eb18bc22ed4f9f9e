"""The GNOME backend against a stand-in for mutter's display service on a
private session bus: the session's desktop, what it lists, the tables it
sends and reads, the calls it makes, the hold and /KEEP's restore, the
calibration session, the refusals, wrong answers and the deadline."""
import fcntl
import os
import select
import signal
import subprocess
import time
import unittest

from expected import LEFT_OUT, NO_LONGER_HELD, SERVER_GONE, error_line, held_lines, monitors_lines, saved_lines
from gnome_bus import KELVARA, PrivateBus, dump_bytes, ended, read_until_held, stop
from hostile_bus import HostileBus

WIDE_EDID = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures", "edid", "wide.edid")
TWO_MONITORS = ["--monitor", "DP-1:1920x1080+0+0:256", "--monitor", "HDMI-1:1024x768+1920+0:1024"]

# The test ramp: red rises, green is flat, blue falls.
RED = [i * 257 for i in range(256)]
GREEN = [30000] * 256
BLUE = [65535 - i * 257 for i in range(256)]
# Where a 1024-entry table meets the ramp's own entries 0, 85, 170 and 255
# (1023 = 255 * 4 + 3: entry 341 is 85's place), the values there.
SAMPLED_AT = [0, 341, 682, 1023]
RED_1024 = [0, 21845, 43690, 65535]
BLUE_1024 = [65535, 43690, 21845, 0]


class GnomeTest(unittest.TestCase):
    def setUp(self):
        self.bus = PrivateBus()
        self.addCleanup(self.bus.close)
        self.dump = self.bus.file("test.dat", dump_bytes(RED, GREEN, BLUE))

    def wait_for_call(self, method, count=1, seconds=10):
        self.bus.wait_for(lambda: len(self.bus.calls(method)) >= count, method)
        return self.bus.calls(method)[count - 1]

    def start_held(self, *arguments):
        """A run that loads, once it holds the ramp; its first lines in `self.held_lines`."""
        run = self.bus.start(*arguments)
        self.addCleanup(lambda: run.poll() is None and run.kill() or run.communicate())
        if arguments[0] == "/SET":
            self.held_lines = read_until_held(run)
        return run


class Desktop(GnomeTest):
    def test_gnome_among_the_session_s_desktops(self):
        # XDG_CURRENT_DESKTOP is a list: Ubuntu's session says ubuntu:GNOME.
        cases = [("ubuntu:GNOME", True), ("GNOME:Unity", True), ("GNOME", True),
                 ("Unity", False), ("XGNOME:GNOMEX", False), ("", False)]
        self.bus.start_fake(*TWO_MONITORS)
        for desktop, gnome in cases:
            with self.subTest(desktop=desktop):
                self.bus.desktop = desktop
                before = len(self.bus.calls())
                status, out, _ = self.bus.run("/MONITORS", timeout=10)
                self.assertEqual(status, 0 if gnome else 1)
                self.assertEqual("1: DP-1 1920x1080+0+0 gamma 256 primary \r\n" in out, gnome)
                self.assertEqual(len(self.bus.calls()) > before, gnome)


class Library(GnomeTest):
    def test_without_a_loadable_libsystemd_the_run_says_so_and_asks_nothing(self):
        # The loader takes the first libsystemd.so.0 on LD_LIBRARY_PATH: here an empty file.
        self.bus.start_fake(*TWO_MONITORS)
        library = self.bus.file("libsystemd.so.0", b"")
        before = len(self.bus.calls())
        done = subprocess.run([KELVARA, "/MONITORS"], capture_output=True, timeout=20,
                              env=dict(self.bus.environment(), LD_LIBRARY_PATH=os.path.dirname(library)))
        self.assertEqual(done.returncode, 1)
        self.assertIn(error_line("cannot load the GNOME backend: " + library)[:-1], done.stderr.decode())
        self.assertEqual(len(self.bus.calls()), before)


class Listing(GnomeTest):
    def test_monitors_with_their_tables_sizes(self):
        self.bus.start_fake(*TWO_MONITORS)
        status, out, _ = self.bus.run("/MONITORS")
        self.assertEqual(status, 0)
        self.assertEqual(out, monitors_lines("1: DP-1 1920x1080+0+0 gamma 256 primary",
                                             "2: HDMI-1 1024x768+1920+0 gamma 1024"))

    def test_a_monitor_without_crtc_has_no_table(self):
        self.bus.start_fake("--monitor", "Meta-0:1024x768+0+0:0")
        status, out, _ = self.bus.run("/MONITORS")
        self.assertEqual(status, 0)
        self.assertEqual(out, monitors_lines("1: Meta-0 1024x768+0+0 gamma 0 primary"))


class Edid(GnomeTest):
    # The EDID that mutter reports of a monitor gives a made profile its
    # colours; bytes longer than the 256 blocks an EDID can have are none.
    def test_the_edid_mutter_reports_gives_the_profile_its_colours(self):
        with open(WIDE_EDID, "rb") as f:
            wide = f.read()
        for name, edid, line in (
                ("an EDID", wide, "DP-1: the profile has the colorants and white point of its EDID (KLV Wide 27), "
                                  "gamma 2.20"),
                ("longer than an EDID can be", wide + bytes(256 * 128),
                 "DP-1: no EDID; the profile has sRGB's colorants, white point and tone curves")):
            with self.subTest(name):
                bus = PrivateBus()
                self.addCleanup(bus.close)
                bus.start_fake("--monitor", "DP-1:1920x1080+0+0:256:" + bus.file("monitor.edid", edid))
                status, _, err = bus.run("/EXPORT", self.dump, "/TO:" + os.path.join(bus.folder, "made.icc"),
                                         "/MONITOR:DP-1")
                self.assertEqual((status, err), (0, error_line(line)))


class Tables(GnomeTest):
    def test_write_reads_the_table_back(self):
        # The stand-in's untouched tables are the identity, i * 65535 / (size - 1).
        cases = [("1", "DP-1", list(range(256)), [i * 257 for i in range(256)]),
                 ("2", "HDMI-1", [0, 85, 170, 255], [0, 21845, 43690, 65535])]
        self.bus.start_fake(*TWO_MONITORS)
        for monitor, name, entries, values in cases:
            with self.subTest(monitor=monitor):
                path = os.path.join(self.bus.folder, "saved%s.dat" % monitor)
                status, out, err = self.bus.run("/WRITE", path, "/MONITOR:" + monitor)
                self.assertEqual(status, 0, err)
                with open(path, "rb") as f:
                    saved = f.read()
                self.assertEqual(len(saved), 1536)
                planes = [[int.from_bytes(saved[(plane * 256 + e) * 2:(plane * 256 + e) * 2 + 2], "little")
                           for e in range(256)] for plane in range(3)]
                for plane in range(3):
                    self.assertEqual([planes[plane][e] for e in entries], values, "plane %d" % plane)
                self.assertEqual(out, saved_lines(path, *planes, monitor=name))

    def test_set_sends_the_ramp_resampled_to_the_table(self):
        # mutter numbers CRTCs from 0.
        cases = [("1", "DP-1", 0, 256, list(range(256)), RED, GREEN, BLUE),
                 ("2", "HDMI-1", 1, 1024, SAMPLED_AT, RED_1024, [30000] * 4, BLUE_1024)]
        for monitor, name, crtc, size, entries, red, green, blue in cases:
            with self.subTest(monitor=monitor):
                self.bus.start_fake(*TWO_MONITORS)
                run = self.start_held("/SET", self.dump, "/MONITOR:" + monitor)
                call = self.wait_for_call("SetCrtcGamma")
                status, _, _ = stop(run)
                self.assertEqual(status, 0)
                self.assertEqual(self.held_lines, held_lines("/SET", self.dump, RED, GREEN, BLUE, monitor=name))
                self.assertEqual(call[1:3], [7, crtc])
                self.assertEqual([len(p) for p in call[3:]], [size] * 3)
                self.assertEqual([call[3][e] for e in entries], red)
                self.assertEqual([call[4][e] for e in entries], green)
                self.assertEqual([call[5][e] for e in entries], blue)
                self.bus.steer().Quit()
                self.bus.wait_for(lambda: not self.bus.has_name("org.kelvara.Steer"), "the stand-in's end")


class Calls(GnomeTest):
    def test_each_command_asks_mutter_what_it_needs_once(self):
        # GetResources tells the primary's CRTC; GetCurrentState is asked
        # only to list the monitors; a table's size is read once; /SET reads
        # its table back.
        cases = [
            (["/MONITORS"], ["GetResources", "GetCurrentState", "GetCrtcGamma", "GetCrtcGamma"]),
            (["/WRITE", "saved.dat"], ["GetResources", "GetCrtcGamma"]),
            (["/WRITE", "saved.dat", "/MONITOR:HDMI-1"],
             ["GetResources", "GetCurrentState", "GetCrtcGamma", "GetCrtcGamma", "GetCrtcGamma"]),
            (["/SET", "test.dat"], ["GetResources", "GetCrtcGamma", "SetCrtcGamma", "GetCrtcGamma"]),
        ]
        self.bus.start_fake(*TWO_MONITORS)
        for arguments, calls in cases:
            with self.subTest(" ".join(arguments)):
                before = len(self.bus.calls())
                paths = [os.path.join(self.bus.folder, a) if a.endswith(".dat") else a for a in arguments]
                if arguments[0] == "/SET":
                    status, _, _ = stop(self.start_held(*paths))
                else:
                    status, _, _ = self.bus.run(*paths)
                self.assertEqual(status, 0)
                self.assertEqual([c[0] for c in self.bus.calls()[before:]], calls)


class Hold(GnomeTest):
    def test_a_rewritten_table_ends_the_hold(self):
        self.bus.start_fake(*TWO_MONITORS)
        run = self.start_held("/SET", self.dump)
        self.wait_for_call("SetCrtcGamma")
        self.bus.steer().Rewrite("DP-1", [0] * 256)
        self.bus.steer().EmitMonitorsChanged()
        status, out, _ = ended(run)
        self.assertEqual(status, 1)
        self.assertIn(NO_LONGER_HELD, out)

    def test_a_new_configuration_is_read_afresh(self):
        self.bus.start_fake(*TWO_MONITORS)
        run = self.start_held("/SET", self.dump)
        self.bus.steer().NewSerial()
        # The check after the change asks on the new serial, and the table is still there.
        call = self.wait_for_call("GetCrtcGamma", 3)
        self.assertEqual(call[1:], [8, 0])
        time.sleep(0.5)
        self.assertIsNone(run.poll())
        status, out, _ = stop(run)
        self.assertEqual(status, 0)
        self.assertNotIn(NO_LONGER_HELD, out)

    def test_the_service_leaving_ends_the_hold(self):
        self.bus.start_fake(*TWO_MONITORS)
        run = self.start_held("/SET", self.dump)
        self.wait_for_call("SetCrtcGamma")
        self.bus.steer().Quit()
        status, out, _ = ended(run)
        self.assertEqual(status, 1)
        self.assertIn(SERVER_GONE, out)

    def test_a_hold_whose_output_takes_nothing_drops_its_lines_and_obeys_a_stop(self):
        # A pipe of 4 KiB that nobody reads, filled by the listing's first
        # 4096 bytes: the hold writes the rest through a description of its
        # own that never waits, and the one it was given stays blocking.
        self.bus.start_fake(*TWO_MONITORS)
        read_end, write_end = os.pipe()
        self.addCleanup(os.close, read_end)
        self.addCleanup(os.close, write_end)
        fcntl.fcntl(write_end, fcntl.F_SETPIPE_SZ, 4096)
        run = subprocess.Popen([KELVARA, "/SET", self.dump], env=self.bus.environment(), stdout=write_end,
                               stderr=subprocess.PIPE)
        self.addCleanup(lambda: run.poll() is None and run.kill() or run.wait())
        ready, _, _ = select.select([run.stderr], [], [], 10)
        self.assertTrue(ready, "no line on standard error within 10 s")
        self.assertEqual(run.stderr.readline().decode(), LEFT_OUT)
        self.assertEqual(fcntl.fcntl(write_end, fcntl.F_GETFL) & os.O_NONBLOCK, 0)
        run.send_signal(signal.SIGTERM)
        self.assertEqual(run.wait(timeout=3), 0)
        self.assertEqual(run.stderr.read(), b"")

    def test_keep_loads_again_when_mutter_rewrote_the_table(self):
        self.bus.start_fake(*TWO_MONITORS)
        run = self.start_held("/KEEP", self.dump, "/EVERY:1")
        self.wait_for_call("SetCrtcGamma")
        self.bus.steer().Rewrite("DP-1", [0] * 256)
        again = self.wait_for_call("SetCrtcGamma", 2)
        status, _, _ = stop(run)
        self.assertEqual(status, 0)
        self.assertEqual(again[3:], [RED, GREEN, BLUE])


    def test_a_storm_of_monitors_changed_is_checked_once_a_second_at_most(self):
        self.bus.start_fake(*TWO_MONITORS, "--storm")
        run = self.start_held("/KEEP", self.dump, "/EVERY:3600")
        self.wait_for_call("SetCrtcGamma")
        time.sleep(3)
        methods = [call[0] for call in self.bus.calls()]
        status, out, err = stop(run)
        self.assertEqual(status, 0, err + out[-300:])
        # After the load's set, its read-back and then one read a check, a
        # check a second: five in about 3 s.
        reads = methods[methods.index("SetCrtcGamma"):].count("GetCrtcGamma")
        self.assertGreaterEqual(reads, 2)
        self.assertLessEqual(reads, 6)


class Calibration(GnomeTest):
    def test_set_goes_through_a_calibration_session(self):
        self.bus.start_fake("--calibrate", "--lut-size", "1024", *TWO_MONITORS)
        run = self.start_held("/SET", self.dump)
        lut = self.wait_for_call("SetCrtcGammaLut")
        self.assertEqual(self.bus.calls("CalibrateMonitor"), [["CalibrateMonitor", "DP-1"]])
        self.assertEqual(self.bus.calls("Get"), [["Get", "org.gnome.Mutter.ColorManager.Calibration",
                                                  "GammaLutSize"]])
        self.assertEqual(self.bus.calls("SetCrtcGamma"), [])
        self.assertEqual([len(p) for p in lut[1:]], [1024] * 3)
        self.assertEqual([lut[1][e] for e in SAMPLED_AT], RED_1024)
        self.assertEqual([lut[3][e] for e in SAMPLED_AT], BLUE_1024)
        status, _, _ = stop(run)
        self.assertEqual(status, 0)
        self.assertEqual(self.held_lines, held_lines("/SET", self.dump, RED, GREEN, BLUE))
        self.assertEqual(self.bus.calls("Stop"), [["Stop"]])

    def test_a_stopped_session_ends_the_hold(self):
        self.bus.start_fake("--calibrate", "--lut-size", "256", *TWO_MONITORS)
        run = self.start_held("/SET", self.dump)
        self.wait_for_call("SetCrtcGammaLut")
        self.bus.steer().StopSessions()
        status, out, _ = ended(run)
        self.assertEqual(status, 1)
        self.assertIn(NO_LONGER_HELD, out)


class Refusals(GnomeTest):
    def test_each_refusal_says_why(self):
        cases = [
            ("no CRTC", ["--monitor", "Meta-0:1024x768+0+0:0"], None,
             error_line("GNOME's display service has no gamma table for monitor 'Meta-0': "
                        "mutter drives it through no CRTC")),
            ("refused", TWO_MONITORS, "SetCrtcGamma",
             error_line("GNOME's display service refused SetCrtcGamma: SetCrtcGamma is not allowed here")),
            ("absent", None, None,
             error_line("GNOME's display service org.gnome.Mutter.DisplayConfig is not on the session bus")),
        ]
        for name, monitors, refused, line in cases:
            with self.subTest(name):
                bus = PrivateBus()
                self.addCleanup(bus.close)
                if monitors:
                    bus.start_fake(*monitors)
                if refused:
                    bus.steer().Refuse(refused)
                status, _, err = bus.run("/SET", self.dump)
                self.assertEqual(status, 1)
                self.assertIn(line, err)
                self.assertEqual(err.count("GNOME"), 1, err)


class WrongAnswers(GnomeTest):
    def test_an_answer_mutter_would_not_give_fails_with_its_cause(self):
        cases = [
            ("two planes", ["/WRITE", "saved.dat"],
             "kelvara: GNOME's display service answered GetCrtcGamma with values of type 'aqaq' "
             "where 'aqaqaq' belong\n"),
            ("unequal planes", ["/WRITE", "saved.dat"],
             "kelvara: GNOME's display service answered GetCrtcGamma with planes of unequal length "
             "(256, 256 and 255 entries)\n"),
            ("unequal planes", ["/MONITORS"],
             "kelvara: GNOME's display service answered GetCrtcGamma with planes of unequal length "
             "(256, 256 and 255 entries)\n"),
        ]
        for how, arguments, line in cases:
            with self.subTest(how=how, command=arguments[0]):
                bus = PrivateBus()
                self.addCleanup(bus.close)
                bus.start_fake(*TWO_MONITORS)
                bus.steer().Misanswer("GetCrtcGamma", how)
                status, _, err = bus.run(*[os.path.join(bus.folder, a) if a.endswith(".dat") else a
                                           for a in arguments])
                self.assertEqual(status, 1)
                self.assertEqual(err, line)


class Deadline(GnomeTest):
    def test_a_silent_service_is_given_up_after_5_seconds(self):
        self.bus.start_fake(*TWO_MONITORS)
        self.bus.steer().Silence("GetCurrentState")
        began = time.monotonic()
        status, out, err = self.bus.run("/MONITORS")
        took = time.monotonic() - began
        self.assertEqual(status, 1)
        self.assertIn(error_line("GNOME's display service did not answer GetCurrentState within 5 seconds"), err)
        self.assertGreaterEqual(took, 5)
        self.assertLess(took, 6.5)

    def test_a_late_set_may_still_be_applied(self):
        self.bus.start_fake(*TWO_MONITORS)
        self.bus.steer().Silence("SetCrtcGamma")
        status, _, err = self.bus.run("/SET", self.dump)
        self.assertEqual(status, 1)
        self.assertEqual(err, "kelvara: GNOME's display service did not answer SetCrtcGamma within 5 seconds\n"
                              "kelvara: the Gamma Ramp may still be applied when GNOME's display service "
                              "answers again\n")

    def test_a_stop_ends_a_hold_whose_calibration_stop_goes_unanswered(self):
        self.bus.start_fake("--calibrate", "--lut-size", "256", *TWO_MONITORS)
        run = self.start_held("/SET", self.dump)
        self.wait_for_call("SetCrtcGammaLut")
        self.bus.steer().Silence("Stop")
        began = time.monotonic()
        run.send_signal(signal.SIGINT)
        status, _, _ = ended(run)
        self.assertLess(time.monotonic() - began, 1)
        self.assertEqual(status, 0)

    def test_a_session_bus_whose_listen_queue_is_full(self):
        full = HostileBus("full queue")
        self.addCleanup(full.close)
        self.bus.session_address = full.address
        began = time.monotonic()
        status, _, err = self.bus.run("/MONITORS")
        self.assertLess(time.monotonic() - began, 7)
        self.assertEqual(status, 1)
        self.assertIn("kelvara: the session bus took no connection within 5 seconds: its queue is full\n", err)
        # A stop while the connect is tried again ends the run.
        run = self.bus.start("/KEEP", self.dump)
        time.sleep(0.5)
        began = time.monotonic()
        run.send_signal(signal.SIGTERM)
        ended(run)
        self.assertLess(time.monotonic() - began, 1)

    def test_a_session_bus_whose_queue_drains_is_tried_again_until_it_takes_the_connection(self):
        draining = HostileBus("full queue for a second")
        self.addCleanup(draining.close)
        self.bus.session_address = draining.address
        status, _, err = self.bus.run("/MONITORS")
        self.assertEqual(status, 1)
        self.assertNotIn("its queue is full", err)
        self.assertIn("GetResources within 5 seconds", err)

    def test_a_stop_ends_a_wait_for_a_silent_service(self):
        self.bus.start_fake(*TWO_MONITORS)
        run = self.start_held("/SET", self.dump)
        self.wait_for_call("SetCrtcGamma")
        self.bus.steer().Silence("GetResources")
        self.bus.steer().EmitMonitorsChanged()
        # The stand-in, silent, can no longer tell that the run's check has asked it.
        time.sleep(1)
        began = time.monotonic()
        status, _, _ = stop(run)
        self.assertLess(time.monotonic() - began, 1)
        self.assertEqual(status, 0)


if __name__ == "__main__":
    unittest.main()
