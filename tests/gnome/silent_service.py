#!/usr/bin/python3
"""Owns a name on the bus at the address given (argv 1: address, argv 2:
name) and never answers a method call: a service that hangs."""
import sys

import dbus
import dbus.lowlevel
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib


def swallow(_connection, message):
    if message.get_type() == dbus.lowlevel.MESSAGE_TYPE_METHOD_CALL:
        return dbus.lowlevel.HANDLER_RESULT_HANDLED
    return dbus.lowlevel.HANDLER_RESULT_NOT_YET_HANDLED


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(sys.argv[1])
    bus.request_name(sys.argv[2])
    bus.add_message_filter(swallow)
    print("ready", flush=True)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
