"""Buses that misbehave, for the profile line's connection: a unix socket
whose listen queue is full, and a listener that authenticates and then
answers with what the case says (nothing, malformed messages, a flood)."""
import os
import socket
import struct
import tempfile
import threading

GUID = b"0123456789abcdef0123456789abcdef"


def header(kind, serial, fields, body_length):
    """A little-endian message header: the fixed part, then the fields
    padded to 8 bytes."""
    padded = fields + b"\0" * (-len(fields) % 8)
    return struct.pack("<4sIII", bytes([ord("l"), kind, 0, 1]), body_length, serial, len(fields)) + padded


def field(code, signature, value):
    """One header field, as its own 8-byte-aligned struct at an aligned place."""
    return bytes([code, 1]) + signature.encode() + b"\0" + value


# A return to the call of serial 2 (the first after Hello), with body signature `signature`.
def reply_to_call(signature, body):
    fields = field(5, "u", struct.pack("<I", 2))
    fields += bytes([8, 1]) + b"g\0" + bytes([len(signature)]) + signature.encode() + b"\0"
    return header(2, 9, fields, len(body)) + body


# A header field whose variant's signature says 200 bytes where the message has 4 more.
SIGNATURE_PAST_THE_END = header(2, 9, bytes([8, 200]) + b"g\0", 0)
# An object path whose length runs 1000 bytes past the body.
STRING_PAST_THE_BODY = reply_to_call("o", struct.pack("<I", 1000) + b"/org\0\0\0\0")
# A number where an object path was asked.
OTHER_SIGNATURE = reply_to_call("u", struct.pack("<I", 7))
NAME_ACQUIRED = header(4, 3, field(3, "s", struct.pack("<I", 12) + b"NameAcquired\0"), 0)


class HostileBus:
    """A listener at `address`. `behaviour`: "full queue", "full queue for a
    second" (then it takes what waits and is silent after auth), "silent after
    auth", "no auth", "flood", or the bytes to answer the first message after
    auth with."""

    def __init__(self, behaviour):
        self.folder = tempfile.mkdtemp(prefix="kelvara-hostile-bus-")
        self.path = os.path.join(self.folder, "bus")
        self.address = "unix:path=" + self.path
        self.behaviour = behaviour
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(self.path)
        self.held = []
        self.stopping = threading.Event()
        if behaviour in ("full queue", "full queue for a second"):
            # Linux queues one connection more than the backlog; the rest are refused at once (EAGAIN).
            self.listener.listen(0)
            while True:
                waiting = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                waiting.setblocking(False)
                try:
                    waiting.connect(self.path)
                except BlockingIOError:
                    waiting.close()
                    break
                self.held.append(waiting)
            if behaviour == "full queue for a second":
                self.behaviour = "silent after auth"
                self.thread = threading.Thread(target=self.serve, args=(1.0,), daemon=True)
                self.thread.start()
            return
        self.listener.listen(8)
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self, after=0.0):
        if self.stopping.wait(after):
            return
        self.listener.settimeout(0.1)
        while not self.stopping.is_set():
            try:
                connection, _ = self.listener.accept()
            except (socket.timeout, OSError):
                continue
            self.held.append(connection)
            threading.Thread(target=self.answer, args=(connection,), daemon=True).start()

    def answer(self, connection):
        try:
            # A client may send BEGIN with AUTH or after the OK.
            received = self.receive_until(connection, b"", b"\r\n")
            if self.behaviour == "no auth":
                self.stopping.wait()
                return
            connection.sendall(b"OK " + GUID + b"\r\n")
            if self.behaviour == "silent after auth":
                self.stopping.wait()
            elif self.behaviour == "flood":
                while not self.stopping.is_set():
                    connection.sendall(NAME_ACQUIRED * 64)
            else:
                # The first message (Hello) has begun to come.
                received = self.receive_until(connection, received, b"BEGIN\r\n")
                if received.endswith(b"BEGIN\r\n"):
                    connection.recv(4096)
                connection.sendall(self.behaviour)
                self.stopping.wait()
        except OSError:
            pass

    @staticmethod
    def receive_until(connection, received, mark):
        while mark not in received:
            chunk = connection.recv(4096)
            if not chunk:
                raise OSError("the client left")
            received += chunk
        return received

    def close(self):
        self.stopping.set()
        for connection in self.held:
            connection.close()
        self.listener.close()
        os.unlink(self.path)
        os.rmdir(self.folder)
