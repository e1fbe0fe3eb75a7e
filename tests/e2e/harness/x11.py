"""Just enough of the X11 protocol to close a window politely.

Run inside the sandbox: `python3 -m harness.x11 DISPLAY WINDOW`.

Without a window manager nobody turns a close request into the
WM_DELETE_WINDOW message that a GTK window answers, and `xdotool windowclose`
destroys the window under its client. So the harness sends the message itself.
"""

import socket
import struct
import sys

_INTERN_ATOM = 16
_SEND_EVENT = 25
_GET_INPUT_FOCUS = 43
_CLIENT_MESSAGE = 33


class XError(RuntimeError):
    pass


def _pad(n):
    return (4 - n % 4) % 4


class Connection:
    def __init__(self, display, timeout=10):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.settimeout(timeout)
        # The abstract socket: the sandbox's network namespace is its only
        # holder, so nothing outside can take it away.
        self.sock.connect(f"\0/tmp/.X11-unix/X{int(display)}")
        # Little-endian, protocol 11.0, no authorisation (the sandbox's
        # Xvfb runs without an auth file).
        self.sock.sendall(struct.pack("<BxHHHHxx", 0x6C, 11, 0, 0, 0))
        head = self._recv(8)
        extra = self._recv(struct.unpack_from("<H", head, 6)[0] * 4)
        if head[0] != 1:
            reason = extra[:head[1]].decode("latin-1", "replace")
            raise XError(f"X server refused the connection: {reason}")

    def _recv(self, n):
        out = b""
        while len(out) < n:
            part = self.sock.recv(n - len(out))
            if not part:
                raise XError("X server closed the connection")
            out += part
        return out

    def _reply(self):
        msg = self._recv(32)
        if msg[0] == 0:
            code, bad = msg[1], struct.unpack_from("<I", msg, 4)[0]
            raise XError(f"X error {code} (resource 0x{bad:x})")
        if msg[0] != 1:
            return self._reply()          # an event: not ours to handle
        extra = struct.unpack_from("<I", msg, 4)[0] * 4
        return msg + (self._recv(extra) if extra else b"")

    def intern_atom(self, name):
        raw = name.encode()
        self.sock.sendall(struct.pack("<BBHHxx", _INTERN_ATOM, 0,
                                      (8 + len(raw) + _pad(len(raw))) // 4, len(raw))
                          + raw + b"\0" * _pad(len(raw)))
        return struct.unpack_from("<I", self._reply(), 8)[0]

    def sync(self):
        """Round trip; raises the X error of any earlier request."""
        self.sock.sendall(struct.pack("<BxH", _GET_INPUT_FOCUS, 1))
        self._reply()

    def client_message(self, window, type_atom, data):
        words = (list(data) + [0] * 5)[:5]
        event = struct.pack("<BBHII5I", _CLIENT_MESSAGE, 32, 0, window, type_atom, *words)
        # Event mask 0: delivered to the client that created the window.
        self.sock.sendall(struct.pack("<BBHII", _SEND_EVENT, 0, 11, window, 0) + event)

    def close(self):
        self.sock.close()


def send_wm_delete(display, window):
    """Ask the client of `window` to close it, as a window manager would."""
    conn = Connection(display)
    try:
        protocols = conn.intern_atom("WM_PROTOCOLS")
        delete = conn.intern_atom("WM_DELETE_WINDOW")
        conn.client_message(int(window), protocols, [delete, 0])
        conn.sync()
    finally:
        conn.close()


if __name__ == "__main__":
    send_wm_delete(int(sys.argv[1].lstrip(":")), int(sys.argv[2], 0))
