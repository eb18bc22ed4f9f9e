#!/usr/bin/python3
"""A stand-in for mutter's display service on the session bus that
DBUS_SESSION_BUS_ADDRESS names: org.gnome.Mutter.DisplayConfig (GetResources,
GetCurrentState, GetCrtcGamma, SetCrtcGamma, MonitorsChanged) and, with
--calibrate, org.gnome.Mutter.ColorManager (CalibrateMonitor and its session's
SetCrtcGammaLut, Stop, GammaLutSize, Stopped), with mutter 43's signatures.
It records what it is given, and the test steers it through org.kelvara.Steer.

Monitors are given as NAME:WIDTHxHEIGHT+X+Y:GAMMA[:EDID] (GAMMA 0: no CRTC,
as on mutter's virtual monitors; EDID a file whose bytes the output's "edid"
property carries, as mutter reads them from the monitor); the first is the
primary. As mutter does
(meta-monitor-manager.c, GetResources), a CRTC's id is its place in the list
of CRTCs, from 0; the list ends with a CRTC that drives nothing."""
import argparse
import json
import time

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

DISPLAY_CONFIG = "org.gnome.Mutter.DisplayConfig"
COLOR_MANAGER = "org.gnome.Mutter.ColorManager"
CALIBRATION = "org.gnome.Mutter.ColorManager.Calibration"
STEER = "org.kelvara.Steer"


class Monitor:
    def __init__(self, text, index):
        name, geometry, gamma, *edid = text.split(":")
        size, self.x, self.y = geometry.split("+")
        self.width, self.height = (int(v) for v in size.split("x"))
        self.x, self.y = int(self.x), int(self.y)
        self.name, self.gamma, self.index = name, int(gamma), index
        self.edid = open(edid[0], "rb").read() if edid else None
        # An untouched table: the identity, i * 65535 / (size - 1).
        self.table = [[i * 65535 // (self.gamma - 1) for i in range(self.gamma)] for _ in range(3)] if self.gamma else []


class Service:
    def __init__(self, args):
        self.monitors = [Monitor(text, i) for i, text in enumerate(args.monitor)]
        self.calls = []
        self.serial = 7
        self.refuse = set()
        self.silent = set()
        self.misanswer = {}
        self.lut_size = args.lut_size

    def output_properties(self, monitor):
        properties = {"primary": dbus.Boolean(monitor.index == 0), "display-name": dbus.String(monitor.name)}
        if monitor.edid is not None:
            properties["edid"] = dbus.ByteArray(monitor.edid)
        return properties

    def crtc_of(self, monitor):
        return [m for m in self.monitors if m.gamma].index(monitor)

    def spare_crtc(self):
        return len([m for m in self.monitors if m.gamma])

    def monitor_of_crtc(self, crtc):
        for monitor in self.monitors:
            if monitor.gamma and self.crtc_of(monitor) == crtc:
                return monitor
        raise dbus.exceptions.DBusException("Invalid crtc id", name="org.freedesktop.DBus.Error.InvalidArgs")

    def record(self, method, *values):
        self.calls.append([method] + [json_of(v) for v in values])
        if method in self.silent:
            # Past the run's 5 s deadline; what the call does, it does after.
            time.sleep(6)
        if method in self.refuse:
            raise dbus.exceptions.DBusException(method + " is not allowed here",
                                                name="org.freedesktop.DBus.Error.AccessDenied")


def json_of(value):
    if isinstance(value, (list, dbus.Array)):
        return [json_of(v) for v in value]
    if isinstance(value, (str, dbus.String, dbus.ObjectPath)):
        return str(value)
    return int(value)


class DisplayConfig(dbus.service.Object):
    def __init__(self, bus, service):
        super().__init__(bus, "/org/gnome/Mutter/DisplayConfig")
        self.s = service

    @dbus.service.method(DISPLAY_CONFIG, in_signature="", out_signature="ua(uxiiiiiuaua{sv})a(uxiausauaua{sv})a(uxuudu)ii")
    def GetResources(self):
        self.s.record("GetResources")
        crtcs = [(self.s.crtc_of(m), 100 + m.index, m.x, m.y, m.width, m.height, 0, 0, dbus.Array([0], "u"),
                  dbus.Dictionary({}, "sv")) for m in self.s.monitors if m.gamma]
        crtcs.append((self.s.spare_crtc(), 99, 0, 0, 0, 0, -1, 0, dbus.Array([0], "u"), dbus.Dictionary({}, "sv")))
        outputs = [(60 + m.index, 200 + m.index, self.s.crtc_of(m) if m.gamma else -1,
                    dbus.Array([self.s.crtc_of(m)] if m.gamma else [], "u"), m.name, dbus.Array([0], "u"),
                    dbus.Array([], "u"), dbus.Dictionary(self.s.output_properties(m), "sv"))
                   for m in self.s.monitors]
        modes = [(0, 300, 1024, 768, 60.0, 0)]
        return (self.s.serial, dbus.Array(crtcs, "(uxiiiiiuaua{sv})"), dbus.Array(outputs, "(uxiausauaua{sv})"),
                dbus.Array(modes, "(uxuudu)"), 8192, 8192)

    @dbus.service.method(DISPLAY_CONFIG, in_signature="",
                         out_signature="ua((ssss)a(siiddada{sv})a{sv})a(iiduba(ssss)a{sv})a{sv}")
    def GetCurrentState(self):
        self.s.record("GetCurrentState")
        monitors = []
        for m in self.s.monitors:
            modes = [("other", 640, 480, 60.0, 1.0, dbus.Array([1.0], "d"), dbus.Dictionary({}, "sv")),
                     ("current", m.width, m.height, 60.0, 1.0, dbus.Array([1.0, 2.0], "d"),
                      dbus.Dictionary({"is-current": dbus.Boolean(True)}, "sv"))]
            monitors.append(((m.name, "KLV", "Test", "0"), dbus.Array(modes, "(siiddada{sv})"),
                             dbus.Dictionary({"display-name": m.name}, "sv")))
        logical = [(m.x, m.y, 1.0, 0, m.index == 0, dbus.Array([(m.name, "KLV", "Test", "0")], "(ssss)"),
                    dbus.Dictionary({}, "sv")) for m in self.s.monitors]
        return (self.s.serial, dbus.Array(monitors, "((ssss)a(siiddada{sv})a{sv})"),
                dbus.Array(logical, "(iiduba(ssss)a{sv})"), dbus.Dictionary({"layout-mode": dbus.UInt32(1)}, "sv"))

    def check_serial(self, serial):
        if serial != self.s.serial:
            raise dbus.exceptions.DBusException("The requested configuration is based on stale information",
                                                name="org.freedesktop.DBus.Error.AccessDenied")

    # No out_signature: a misanswer may have another (the values carry their types).
    @dbus.service.method(DISPLAY_CONFIG, in_signature="uu")
    def GetCrtcGamma(self, serial, crtc):
        self.s.record("GetCrtcGamma", serial, crtc)
        self.check_serial(serial)
        table = self.s.monitor_of_crtc(crtc).table
        how = self.s.misanswer.get("GetCrtcGamma")
        if how == "two planes":
            table = table[:2]
        elif how == "unequal planes":
            table = [table[0], table[1], table[2][:-1]]
        return tuple(dbus.Array(plane, "q") for plane in table)

    @dbus.service.method(DISPLAY_CONFIG, in_signature="uuaqaqaq", out_signature="")
    def SetCrtcGamma(self, serial, crtc, red, green, blue):
        self.s.record("SetCrtcGamma", serial, crtc, red, green, blue)
        self.check_serial(serial)
        monitor = self.s.monitor_of_crtc(crtc)
        if not len(red) == len(green) == len(blue) == monitor.gamma:
            raise dbus.exceptions.DBusException("Invalid gamma size", name="org.freedesktop.DBus.Error.InvalidArgs")
        monitor.table = [[int(v) for v in plane] for plane in (red, green, blue)]

    @dbus.service.signal(DISPLAY_CONFIG, signature="")
    def MonitorsChanged(self):
        pass


class CalibrationSession(dbus.service.Object):
    def __init__(self, bus, path, service, monitor):
        super().__init__(bus, path)
        self.s, self.monitor = service, monitor

    @dbus.service.method(CALIBRATION, in_signature="aqaqaq", out_signature="")
    def SetCrtcGammaLut(self, red, green, blue):
        self.s.record("SetCrtcGammaLut", red, green, blue)
        if self.monitor.gamma:
            self.monitor.table = [[int(v) for v in plane] for plane in (red, green, blue)]

    @dbus.service.method(CALIBRATION, in_signature="", out_signature="")
    def Stop(self):
        self.s.record("Stop")
        self.Stopped()

    @dbus.service.signal(CALIBRATION, signature="")
    def Stopped(self):
        pass

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        self.s.record("Get", interface, name)
        return dbus.UInt32(self.s.lut_size)


class ColorManager(dbus.service.Object):
    def __init__(self, bus, service):
        super().__init__(bus, "/org/gnome/Mutter/ColorManager")
        self.bus, self.s, self.sessions = bus, service, []

    @dbus.service.method(COLOR_MANAGER, in_signature="s", out_signature="o")
    def CalibrateMonitor(self, connector):
        self.s.record("CalibrateMonitor", connector)
        monitor = next(m for m in self.s.monitors if m.name == connector)
        path = "/org/gnome/Mutter/ColorManager/Session/u%d" % len(self.sessions)
        self.sessions.append(CalibrationSession(self.bus, path, self.s, monitor))
        return dbus.ObjectPath(path)


class Steer(dbus.service.Object):
    """The test's handle on the stand-in."""

    def __init__(self, bus, service, display, colors, loop):
        super().__init__(bus, "/org/kelvara/Steer")
        self.s, self.display, self.colors, self.loop = service, display, colors, loop

    @dbus.service.method(STEER, in_signature="", out_signature="s")
    def Calls(self):
        return json.dumps(self.s.calls)

    @dbus.service.method(STEER, in_signature="saq", out_signature="")
    def Rewrite(self, name, plane):
        monitor = next(m for m in self.s.monitors if m.name == name)
        monitor.table = [[int(v) for v in plane] for _ in range(3)]

    @dbus.service.method(STEER, in_signature="", out_signature="")
    def EmitMonitorsChanged(self):
        self.display.MonitorsChanged()

    @dbus.service.method(STEER, in_signature="", out_signature="")
    def NewSerial(self):
        """A new configuration, as after a mode set: calls on the old serial are refused."""
        self.s.serial += 1
        self.display.MonitorsChanged()

    @dbus.service.method(STEER, in_signature="", out_signature="")
    def StopSessions(self):
        for session in self.colors.sessions if self.colors else []:
            session.Stopped()

    @dbus.service.method(STEER, in_signature="s", out_signature="")
    def Refuse(self, method):
        self.s.refuse.add(str(method))

    @dbus.service.method(STEER, in_signature="s", out_signature="")
    def Silence(self, method):
        self.s.silent.add(str(method))

    @dbus.service.method(STEER, in_signature="ss", out_signature="")
    def Misanswer(self, method, how):
        self.s.misanswer[str(method)] = str(how)

    @dbus.service.method(STEER, in_signature="", out_signature="")
    def Quit(self):
        GLib.idle_add(self.loop.quit)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--monitor", action="append", required=True)
    parser.add_argument("--calibrate", action="store_true")
    parser.add_argument("--lut-size", type=int, default=0)
    # MonitorsChanged ten times a millisecond, as a mutter that announces its
    # monitors in a loop.
    parser.add_argument("--storm", action="store_true")
    args = parser.parse_args()
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    service = Service(args)
    loop = GLib.MainLoop()
    display = DisplayConfig(bus, service)
    colors = ColorManager(bus, service) if args.calibrate else None
    Steer(bus, service, display, colors, loop)
    names = [dbus.service.BusName(STEER, bus), dbus.service.BusName(DISPLAY_CONFIG, bus)]
    if colors:
        names.append(dbus.service.BusName(COLOR_MANAGER, bus))
    if args.storm:
        GLib.timeout_add(1, lambda: [display.MonitorsChanged() for _ in range(10)] and True)
    loop.run()


if __name__ == "__main__":
    main()
