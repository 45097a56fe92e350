"""How long an input waits for the client's UI thread, measured from outside the process.

A window manager asks whether a window still answers with a _NET_WM_PING client message; Qt answers
it on the UI thread while it handles the window's X events, the same pass that handles a key press or
a click. So the time from sending a ping to seeing its answer is how long an input sent at that moment
waited. The pinger keeps one ping in flight, sending the next one a moment after an answer, and
records every wait with its send time: the longest wait is the longest an input waited, short by at
most the pause between pings.

Speaks the X11 protocol over the display's socket (Python's standard library only): the connection
set-up with the display's MIT-MAGIC-COOKIE-1 from XAUTHORITY, InternAtom, ChangeWindowAttributes
(the root window's structure events, where Qt sends the answers) and SendEvent.
"""

import os
import socket
import struct
import threading
import time

_CLIENT_MESSAGE = 33
_STRUCTURE_NOTIFY = 0x00020000
_SUBSTRUCTURE_NOTIFY = 0x00080000
_CW_EVENT_MASK = 0x00000800


def _pad(n):
    return (4 - n % 4) % 4


def _display_number():
    display = os.environ.get("DISPLAY", "")
    host, _, rest = display.rpartition(":")
    if host not in ("", "unix"):
        raise OSError(f"only a local display is supported, not {display!r}")
    return rest.split(".")[0]


def _cookie(number):
    """The MIT-MAGIC-COOKIE-1 of the display from the authority file, or None."""
    path = os.environ.get("XAUTHORITY") or os.path.join(os.path.expanduser("~"), ".Xauthority")
    try:
        data = open(path, "rb").read()
    except OSError:
        return None
    i = 0
    while i + 2 <= len(data):
        fields = []
        i += 2  # family
        for _ in range(4):  # address, display number, name, data
            (n,) = struct.unpack(">H", data[i:i + 2])
            fields.append(data[i + 2:i + 2 + n])
            i += 2 + n
        if fields[1].decode(errors="replace") == number and fields[2] == b"MIT-MAGIC-COOKIE-1":
            return fields[3]
    return None


class Pinger(threading.Thread):
    """Pings a window while it is active (start_pinging/stop_pinging); waits(t0, t1) gives the waits
    of the pings sent between two marks. Each answer costs the UI thread a wake-up, so it pings only
    in the stretches where the input gap is measured, not where the thread's CPU time is."""

    def __init__(self, window_id, interval_s=0.002):
        super().__init__(daemon=True)
        self.window = int(window_id)
        self.interval = interval_s
        self.lock = threading.Lock()
        self._waits = []
        self.stopping = False
        self.active = threading.Event()
        number = _display_number()
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(f"/tmp/.X11-unix/X{number}")
        cookie = _cookie(number)
        name = b"MIT-MAGIC-COOKIE-1" if cookie else b""
        cookie = cookie or b""
        self.sock.sendall(struct.pack("<BxHHHHxx", 0x6C, 11, 0, len(name), len(cookie)) +
                          name + b"\0" * _pad(len(name)) + cookie + b"\0" * _pad(len(cookie)))
        head = self._read(8)
        (extra,) = struct.unpack("<H", head[6:8])
        body = self._read(extra * 4)
        if head[0] != 1:
            raise OSError("the X server refused the connection: " +
                          body[:head[1]].decode(errors="replace"))
        vendor_len, = struct.unpack("<H", body[16:18])
        formats = body[21]
        screen = 32 + vendor_len + _pad(vendor_len) + 8 * formats
        (self.root,) = struct.unpack("<I", body[screen:screen + 4])
        self.sequence = 0
        self.wm_protocols = self._atom(b"WM_PROTOCOLS")
        self.net_wm_ping = self._atom(b"_NET_WM_PING")
        # Qt sends its answer to the root window, for the clients that watch the root's structure
        # (Qt 6) or its substructure (older versions).
        self._request(struct.pack("<BxHIII", 2, 4, self.root, _CW_EVENT_MASK,
                                  _STRUCTURE_NOTIFY | _SUBSTRUCTURE_NOTIFY))
        self.sock.settimeout(0.5)

    def _read(self, n):
        out = b""
        while len(out) < n:
            try:
                chunk = self.sock.recv(n - len(out))
            except socket.timeout:
                # An answer may take long (that is what is measured); only stop() ends the wait.
                if self.stopping:
                    raise
                continue
            if not chunk:
                raise OSError("the X server closed the connection")
            out += chunk
        return out

    def _request(self, data):
        self.sequence += 1
        self.sock.sendall(data)

    def _atom(self, name):
        self._request(struct.pack("<BBHHxx", 16, 0, 2 + (len(name) + _pad(len(name))) // 4, len(name)) +
                      name + b"\0" * _pad(len(name)))
        while True:
            packet = self._read(32)
            if packet[0] == 1:
                (extra,) = struct.unpack("<I", packet[4:8])
                self._read(extra * 4)
                return struct.unpack("<I", packet[8:12])[0]
            if packet[0] == 0:
                raise OSError(f"InternAtom {name!r} failed (error {packet[1]})")

    def _ping(self, serial):
        event = struct.pack("<BBHII5I", _CLIENT_MESSAGE, 32, 0, self.window, self.wm_protocols,
                            self.net_wm_ping, serial, self.window, 0, 0)
        self._request(struct.pack("<BBHII", 25, 0, 11, self.window, 0) + event)

    def _answer(self):
        """The serial of the next ping answer that arrives (other events are skipped)."""
        while True:
            packet = self._read(32)
            kind = packet[0] & 0x7F
            if kind == 1:  # a reply (none is expected): skip its body
                (extra,) = struct.unpack("<I", packet[4:8])
                self._read(extra * 4)
                continue
            if kind == 0:
                raise OSError(f"X error {packet[1]} while pinging the window")
            if kind != _CLIENT_MESSAGE:
                continue
            window, kind_atom, protocol, serial = struct.unpack("<IIII", packet[4:20])
            if kind_atom == self.wm_protocols and protocol == self.net_wm_ping and window == self.root:
                return serial

    def start_pinging(self):
        self.active.set()

    def stop_pinging(self):
        self.active.clear()

    def run(self):
        serial = 0
        try:
            while not self.stopping:
                if not self.active.wait(0.2):
                    continue
                serial += 1
                sent = time.monotonic_ns()
                self._ping(serial)
                while self._answer() != serial:
                    pass
                with self.lock:
                    self._waits.append((sent, time.monotonic_ns() - sent))
                time.sleep(self.interval)
        except OSError:
            # The client or the display went away: the waits so far stand.
            pass

    def mark(self):
        return time.monotonic_ns()

    def waits(self, t0, t1):
        """Waits in ms of the pings sent between the two marks."""
        with self.lock:
            return [w / 1e6 for s, w in self._waits if t0 <= s <= t1]

    def stop(self):
        self.stopping = True
        self.active.set()
        self.join(timeout=30)
        self.sock.close()
