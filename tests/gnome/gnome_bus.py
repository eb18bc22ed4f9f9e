"""A private session bus, a stand-in or real service on it, and kelvara runs
in a GNOME Wayland session that reach it."""
import json
import os
import shutil
import signal
import struct
import subprocess
import tempfile
import time

import dbus

from expected import HELD

KELVARA = os.environ["KELVARA_BINARY"]
HERE = os.path.dirname(os.path.abspath(__file__))


def dump_bytes(red, green, blue):
    return struct.pack("<768H", *(list(red) + list(green) + list(blue)))


def wait_for(condition, what, seconds=15):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if condition():
            return
        time.sleep(0.05)
    raise AssertionError(what + " did not come up")


class PrivateBus:
    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="kelvara-gnome-")
        self.address = "unix:path=" + os.path.join(self.folder, "bus")
        self.daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--address=" + self.address],
                                       stderr=subprocess.DEVNULL)
        self.services = []
        self.wayland_display = "wayland-kelvara-absent"
        self.desktop = "GNOME"
        self.session_address = self.address
        # The socket's file is there from its bind, before the daemon listens.
        self.wait_for(self.answers, "the bus")

    def answers(self):
        try:
            self.connection().close()
            return True
        except dbus.exceptions.DBusException:
            return False

    def wait_for(self, condition, what):
        wait_for(condition, what)

    def connection(self):
        return dbus.bus.BusConnection(self.address)

    def has_name(self, name):
        return bool(self.connection().name_has_owner(name))

    def start_fake(self, *arguments):
        env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.address)
        self.services.append(subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "fake_mutter.py")] +
                                              list(arguments), env=env))
        self.wait_for(lambda: self.has_name("org.kelvara.Steer"), "the stand-in")

    def start_service(self, command, name):
        env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.address, XDG_RUNTIME_DIR=self.folder)
        self.services.append(subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        self.wait_for(lambda: self.has_name(name), name)

    def steer(self):
        return dbus.Interface(self.connection().get_object("org.kelvara.Steer", "/org/kelvara/Steer"),
                              "org.kelvara.Steer")

    def calls(self, method=None):
        calls = json.loads(self.steer().Calls())
        return [c for c in calls if method is None or c[0] == method]

    def environment(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update(DBUS_SESSION_BUS_ADDRESS=self.session_address, WAYLAND_DISPLAY=self.wayland_display,
                   XDG_CURRENT_DESKTOP=self.desktop, XDG_RUNTIME_DIR=self.folder)
        return env

    def run(self, *arguments, timeout=20):
        done = subprocess.run([KELVARA] + list(arguments), env=self.environment(), capture_output=True,
                              timeout=timeout)
        return done.returncode, done.stdout.decode(), done.stderr.decode()

    def start(self, *arguments):
        return subprocess.Popen([KELVARA] + list(arguments), env=self.environment(), stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)

    def file(self, name, content):
        path = os.path.join(self.folder, name)
        with open(path, "wb") as f:
            f.write(content)
        return path

    def close(self):
        for process in self.services + [self.daemon]:
            if process.poll() is None:
                process.send_signal(signal.SIGKILL)
            process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)


def read_until_held(run):
    """The run's first lines, up to the one that says the ramp is held: by
    then the run takes a stop request as one."""
    lines = b""
    while not lines.endswith(HELD.encode()):
        line = run.stdout.readline()
        if not line:
            break
        lines += line
    return lines.decode()


def ended(run, timeout=10):
    out, err = run.communicate(timeout=timeout)
    return run.returncode, out.decode(), err.decode()


def stop(run, timeout=5):
    run.send_signal(signal.SIGTERM)
    return ended(run, timeout)
