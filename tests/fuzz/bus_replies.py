#!/usr/bin/python3
"""Writes the seeds of fuzz_bus_reply into the folder named: replies of the
kinds the profile line reads, as GLib's D-Bus code (colord's own) writes
them, in both byte orders, and a signal and an error of the bus."""
import os
import sys

from gi.repository import Gio, GLib


def call(serial):
    message = Gio.DBusMessage.new_method_call("org.freedesktop.ColorManager", "/org/freedesktop/ColorManager",
                                              "org.freedesktop.ColorManager", "FindDeviceByProperty")
    message.set_serial(serial)
    return message


def replies():
    bodies = {
        "device": GLib.Variant("(o)", ("/org/freedesktop/ColorManager/devices/xrandr_DP_1",)),
        "profiles": GLib.Variant("(v)", (GLib.Variant("ao", ["/org/freedesktop/ColorManager/profiles/a", "/b"]),)),
        "no-profiles": GLib.Variant("(v)", (GLib.Variant("ao", []),)),
        "filename": GLib.Variant("(v)", (GLib.Variant("s", "/usr/share/color/icc/colord/sRGB.icc"),)),
        "hello": GLib.Variant("(s)", (":1.42",)),
    }
    for name, body in bodies.items():
        reply = Gio.DBusMessage.new_method_reply(call(2))
        reply.set_body(body)
        yield name, reply
    yield "unknown-service", Gio.DBusMessage.new_method_error_literal(
        call(2), "org.freedesktop.DBus.Error.ServiceUnknown", "The name is not activatable")
    signal = Gio.DBusMessage.new_signal("/org/freedesktop/DBus", "org.freedesktop.DBus", "NameAcquired")
    signal.set_body(GLib.Variant("(s)", (":1.42",)))
    yield "name-acquired", signal


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    serial = 1
    for name, message in replies():
        for order, suffix in ((Gio.DBusMessageByteOrder.LITTLE_ENDIAN, "l"),
                              (Gio.DBusMessageByteOrder.BIG_ENDIAN, "B")):
            message.set_serial(serial)
            serial += 1
            message.set_byte_order(order)
            with open(os.path.join(folder, "%s-%s" % (name, suffix)), "wb") as f:
                f.write(message.to_blob(Gio.DBusCapabilityFlags.NONE))


if __name__ == "__main__":
    main()
