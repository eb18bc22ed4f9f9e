"""The GNOME backend against real mutter (Debian bookworm's mutter 43) on its
headless backend, on a private session bus: its virtual monitor has no CRTC
and so no gamma table, which every command that needs one says; and the
calls Kelvara makes have the signatures the running mutter gives them."""
import shutil
import unittest
import xml.etree.ElementTree as ElementTree

import dbus

from expected import error_line, monitors_lines
from gnome_bus import PrivateBus, dump_bytes

DISPLAY_CONFIG = "org.gnome.Mutter.DisplayConfig"
NO_TABLE = error_line("GNOME's display service has no gamma table for monitor 'Meta-0': mutter drives it through no CRTC")

# What Kelvara sends and reads, as its calls are written: (kind, name) ->
# the in and out signatures.
USED = {
    ("method", "GetResources"): ("", "ua(uxiiiiiuaua{sv})a(uxiausauaua{sv})a(uxuudu)ii"),
    ("method", "GetCurrentState"): ("", "ua((ssss)a(siiddada{sv})a{sv})a(iiduba(ssss)a{sv})a{sv}"),
    ("method", "GetCrtcGamma"): ("uu", "aqaqaq"),
    ("method", "SetCrtcGamma"): ("uuaqaqaq", ""),
    ("signal", "MonitorsChanged"): ("", ""),
}


@unittest.skipUnless(shutil.which("mutter"), "mutter is not installed")
class RealMutter(unittest.TestCase):
    def setUp(self):
        self.bus = PrivateBus()
        self.addCleanup(self.bus.close)
        self.bus.start_service(["mutter", "--headless", "--virtual-monitor", "1024x768", "--wayland", "--no-x11"],
                               DISPLAY_CONFIG)
        self.bus.wayland_display = "wayland-0"

    def test_monitors_lists_the_virtual_monitor_without_a_table(self):
        status, out, err = self.bus.run("/MONITORS")
        self.assertEqual(status, 0, err)
        self.assertEqual(out, monitors_lines("1: Meta-0 1024x768+0+0 gamma 0 primary"))

    def test_commands_that_need_a_table_refuse(self):
        dump = self.bus.file("linear.dat", dump_bytes(*[[i * 257 for i in range(256)]] * 3))
        for arguments in (["/SET", dump], ["/RESET"], ["/WRITE", dump + ".new"], ["/CHECK", dump]):
            with self.subTest(arguments[0]):
                status, _, err = self.bus.run(*arguments)
                self.assertEqual(status, 1)
                self.assertEqual(err, NO_TABLE)

    def test_the_calls_match_mutter_s_interface(self):
        proxy = self.bus.connection().get_object(DISPLAY_CONFIG, "/org/gnome/Mutter/DisplayConfig")
        root = ElementTree.fromstring(str(proxy.Introspect(dbus_interface="org.freedesktop.DBus.Introspectable")))
        interface = root.find("interface[@name='%s']" % DISPLAY_CONFIG)
        self.assertIsNotNone(interface)
        for (kind, name), (inputs, outputs) in USED.items():
            with self.subTest(name):
                member = interface.find("%s[@name='%s']" % (kind, name))
                self.assertIsNotNone(member)
                args = member.findall("arg")
                given = "".join(a.get("type") for a in args if kind == "method" and a.get("direction") == "in")
                answered = "".join(a.get("type") for a in args if a.get("direction", "out") == "out")
                self.assertEqual((given, answered), (inputs, outputs))


if __name__ == "__main__":
    unittest.main()
