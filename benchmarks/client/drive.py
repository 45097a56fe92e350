#!/usr/bin/env python3
"""Drives the built client as a user does, with many live connections, and measures its UI thread.

The client (software scene graph, a temporary home, the X display it is given) signs in to the demo
account of the stand-in panel through its own sign-in stage, closes the Welcome notice, starts the
proxy with the dashboard's start button and then, on a stand-in core that lists made-up connections
with churn:

  page closed   the dashboard showing: UI-thread CPU per second, and the interval between the
                client's connection fetches (the core's request log) if it fetches any.
  page open     the connections page, reached through the navigation rail and the settings list:
                UI-thread CPU per refresh (between two fetches, drawing included, since the software
                scene graph draws on the UI thread); then, for a while more, the input gap.
  close all     the page's close-all button pressed: the input gap in the seconds after.
  back          the dashboard again (the page stays on the settings tab's stack): UI-thread CPU and
                the fetches that still come.
  memory        resident and private dirty memory (smaps_rollup) at each step.
The opening of the page (from the click on its row until it settled) is reported on its own.

The UI thread (the process's main thread) is sampled about every millisecond: its CPU time
(schedstat), its state (stat) and its count of voluntary context switches (status).

The input gap is measured as an input waits: the driver sends the window a _NET_WM_PING client
message, which Qt answers on the UI thread in the pass that also handles key presses and clicks,
one ping in flight at a time (xping.py). A ping's wait is how long an input sent at that moment
waited; the longest is short of the longest gap by at most the pause between pings (2 ms). Answering
wakes the UI thread, so the driver pings only in the stretches measured for it (the opening, a
stretch after the steady phase, close all), never while it reads the thread's CPU time.

A stretch without sleeping is a run of samples in which the thread was running or waiting to run
without a voluntary switch. It is not the input gap: the thread also switches voluntarily in the
middle of one piece of work (a lock, a wait for a worker), which ends a stretch while input still
waits (after close all a 48.7 ms stretch sat inside a 513 ms wait). It is shown for what it is, with
the CPU time the thread had in it (the rest it waited for a CPU: the machine is loaded).

Positions of what is clicked are fixed points of the client's default window (650 x 570), which a
fresh home opens with; the driver refuses another size rather than clicking at the wrong place. The
points live in points.js beside this file, which the screen test tests/screens/driver presses in the
client in the same order, checking that each sets off what the driver waits for next. On
the way to the connections page it checks what the window shows before each press: it presses the
settings row again only while the window still shows the settings list as it was before the press,
never whatever else lies under the pointer then (a slow page on its way in, a connection's row).
Needs xdotool and xwd and an X display; benchmarks/client/run.sh provides one and the load beside it.
"""

import argparse
import json
import os
import re
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time

from xping import Pinger

WINDOW_SIZE = (650, 570)


def load_points():
    """Window-relative points of the default window (sign-in stage, Welcome notice, dashboard, rail, the
    settings list, the connections page's bar) from points.js beside this file, whose object is JSON;
    tests/screens/driver presses the same points in the client and checks what each one sets off."""
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "points.js")) as f:
        text = f.read()
    found = re.search(r"var points = (\{.*?\n\})", text, re.S)
    if not found:
        raise SystemExit("points.js holds no point table")
    return {name: tuple(at) for name, at in json.loads(found.group(1)).items()}


AT = load_points()
DEMO_EMAIL = "demo@varnel.test"
DEMO_PASSWORD = "varnel-demo"


def parse_cpus(text):
    cpus = set()
    for part in text.split(","):
        a, _, b = part.partition("-")
        cpus.update(range(int(a), int(b or a) + 1))
    return cpus


def log(msg):
    print(f"[drive {time.strftime('%H:%M:%S')}] {msg}", flush=True)


class Failure(Exception):
    pass


def xdotool(*args):
    return subprocess.run(["xdotool", *map(str, args)], check=True, capture_output=True,
                          text=True).stdout


# ---- the processes --------------------------------------------------------------------------------


class Client:
    def __init__(self, bin_dir, home, env_extra, cpus):
        self.bin_dir = bin_dir
        self.home = home
        self.lines = []  # (monotonic seconds, text)
        self.lock = threading.Lock()
        prefix = ["taskset", "-c", cpus] if cpus else []
        port_file = os.path.join(home, "panel.port")
        self.panel = subprocess.Popen(prefix + [os.path.join(bin_dir, "standin_panel"), "--port", "0",
                                                "--port-file", port_file],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while not (os.path.exists(port_file) and open(port_file).read().strip()):
            if time.monotonic() > deadline:
                raise Failure("the stand-in panel did not start")
            time.sleep(0.05)
        port = open(port_file).read().strip()
        env = dict(os.environ)
        env.update({
            "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, "config"),
            "XDG_DATA_HOME": os.path.join(home, "data"),
            "XDG_CACHE_HOME": os.path.join(home, "cache"),
            "QT_QUICK_BACKEND": "software",
            "QT_QPA_PLATFORM": "xcb",
            "VARNEL_DEV_PANEL": f"http://127.0.0.1:{port}",
        })
        env.update(env_extra)
        self.proc = subprocess.Popen(prefix + [os.path.join(bin_dir, "varnel")], env=env,
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.pid = self.proc.pid
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in self.proc.stdout:
            with self.lock:
                self.lines.append((time.monotonic(), raw.decode("utf-8", "replace").rstrip("\n")))

    def wait_line(self, pattern, timeout, since=0):
        """Index of the first line from `since` on that matches; Failure after the timeout."""
        rx = re.compile(pattern)
        deadline = time.monotonic() + timeout
        i = since
        while True:
            with self.lock:
                n = len(self.lines)
                while i < n:
                    if rx.search(self.lines[i][1]):
                        return i
                    i += 1
            if self.proc.poll() is not None:
                raise Failure(f"the client ended ({self.proc.returncode}) waiting for /{pattern}/")
            if time.monotonic() > deadline:
                raise Failure(f"no line /{pattern}/ within {timeout} s")
            time.sleep(0.05)

    def line_count(self):
        with self.lock:
            return len(self.lines)

    def stop(self):
        for p in (self.proc, self.panel):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()


def window_of(pid, timeout=20):
    """The client's shown window: the largest visible window of the process."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            ids = xdotool("search", "--onlyvisible", "--pid", pid).split()
        except subprocess.CalledProcessError:
            ids = []
        best = None
        for wid in ids:
            geo = dict(l.split("=") for l in xdotool("getwindowgeometry", "--shell", wid).split())
            size = (int(geo["WIDTH"]), int(geo["HEIGHT"]))
            if best is None or size[0] * size[1] > best[1][0] * best[1][1]:
                best = (wid, size)
        if best and best[1][0] > 100:
            return best
        time.sleep(0.2)
    raise Failure("the client showed no window")


def point_at(wid, name):
    x, y = AT[name]
    xdotool("mousemove", "--window", wid, x, y)
    time.sleep(0.3)


def click(wid, name):
    """Moves the pointer to the point, then presses: a press that comes with the move can reach the
    item the pointer was over before (the scene takes the move's hover first)."""
    point_at(wid, name)
    xdotool("click", "1")


def capture(wid):
    """The window's pixels: (width, height, bytes per pixel, bytes per line, pixel bytes)."""
    data = subprocess.run(["xwd", "-id", wid, "-silent"], check=True, capture_output=True).stdout
    h = struct.unpack(">25I", data[:100])
    header, width, height, bpp, bpl, ncolors = h[0], h[4], h[5], h[11] // 8, h[12], h[19]
    return width, height, bpp, bpl, data[header + ncolors * 12:]


def pixel(shot, x, y):
    _, _, bpp, bpl, px = shot
    o = y * bpl + x * bpp
    return tuple(px[o:o + 3])


def save_png(shot, path):
    """Writes a capture as a PNG (for a look at what the driver saw when a step failed)."""
    import zlib
    width, height, bpp, bpl, px = shot
    raw = bytearray()
    for y in range(height):
        row = px[y * bpl:y * bpl + width * bpp]
        line = bytearray(width * 3)
        line[0::3], line[1::3], line[2::3] = row[2::bpp], row[1::bpp], row[0::bpp]
        raw += b"\0" + line

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xffffffff))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(bytes(raw))) + chunk(b"IEND", b""))


# What a page shows: right of the navigation rail, below the title bar.
CONTENT = (90, 45, WINDOW_SIZE[0], WINDOW_SIZE[1])


def changed_share(a, b):
    """The share of the content area's pixels (every fourth in each direction) that differ."""
    x0, y0, x1, y1 = CONTENT
    total = changed = 0
    for y in range(y0, y1, 4):
        for x in range(x0, x1, 4):
            total += 1
            changed += pixel(a, x, y) != pixel(b, x, y)
    return changed / total


def wait_still(wid, timeout):
    """The window once two captures 0.3 s apart show the same page (a page sliding in does not)."""
    deadline = time.monotonic() + timeout
    last = capture(wid)
    while True:
        time.sleep(0.3)
        now = capture(wid)
        if changed_share(last, now) < 0.005:
            return now
        if time.monotonic() > deadline:
            raise Failure(f"the window did not come to rest within {timeout} s")
        last = now


def notice_up(wid):
    """Whether the Welcome notice's card covers the middle of the window: five points of its blank
    surface (above the title, beside and below the text) have one colour, unlike anything the
    dashboard or the sign-in stage has at those points, and it is not the nav rail's dimmed colour."""
    shot = capture(wid)
    points = [(325, 220), (160, 300), (325, 300), (490, 300), (325, 390)]
    colours = {pixel(shot, x, y) for x, y in points}
    return len(colours) == 1 and colours != {pixel(shot, 20, 300)}


def prefs(home):
    path = os.path.join(home, "data", "Varnel", "shared_preferences.json")
    try:
        with open(path) as f:
            return json.load(f)
    except (OSError, ValueError):
        return {}


def wait_until(predicate, timeout, what, step=0.1):
    deadline = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > deadline:
            raise Failure(f"{what} did not happen within {timeout} s")
        time.sleep(step)


def rollup(pid):
    """Rss and Private_Dirty of /proc/<pid>/smaps_rollup in MB."""
    out = {}
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            key, _, rest = line.partition(":")
            if key in ("Rss", "Private_Dirty"):
                out[key] = int(rest.split()[0]) / 1024
    return out


# ---- the UI thread's sampler -----------------------------------------------------------------------


def hold(sampler, pid, seconds):
    """Lets a phase run for that long, reading the memory each second: (its start mark, its end
    mark, the readings)."""
    start = sampler.mark()
    readings = []
    while (time.monotonic_ns() - start) / 1e9 < seconds:
        time.sleep(1)
        readings.append(rollup(pid))
    return start, sampler.mark(), readings


class Sampler(threading.Thread):
    """Samples the UI thread about every millisecond and the core's request log every 20 ms."""

    def __init__(self, pid, request_log):
        super().__init__(daemon=True)
        base = f"/proc/{pid}/task/{pid}/"
        self.fd_sched = os.open(base + "schedstat", os.O_RDONLY)
        self.fd_stat = os.open(base + "stat", os.O_RDONLY)
        self.fd_status = os.open(base + "status", os.O_RDONLY)
        self.request_log = request_log
        self.log_offset = os.path.getsize(request_log) if os.path.exists(request_log) else 0
        self.samples = []  # (t ns, cpu ns, running or runnable, voluntary switches)
        self.fetches = []  # t ns at which a getConnections request was seen
        self.closes = []
        self.stopping = False

    def _read(self, fd):
        return os.pread(fd, 4096, 0)

    def sample(self):
        t = time.monotonic_ns()
        cpu = int(self._read(self.fd_sched).split()[0])
        stat = self._read(self.fd_stat)
        state = stat[stat.rindex(b")") + 2:stat.rindex(b")") + 3]
        status = self._read(self.fd_status)
        i = status.index(b"voluntary_ctxt_switches:")
        vol = int(status[i + 24:status.index(b"\n", i)])
        return t, cpu, state == b"R", vol

    def _scan_log(self):
        try:
            with open(self.request_log, "rb") as f:
                f.seek(self.log_offset)
                chunk = f.read()
        except OSError:
            return
        end = chunk.rfind(b"\n") + 1
        self.log_offset += end
        now = time.monotonic_ns()
        for line in chunk[:end].split(b"\n"):
            if b'"getConnections"' in line:
                self.fetches.append(now)
            elif b'"closeConnections"' in line:
                self.closes.append(now)

    def run(self):
        n = 0
        while not self.stopping:
            try:
                self.samples.append(self.sample())
            except (OSError, ValueError):
                return
            n += 1
            if n % 20 == 0:
                self._scan_log()
            time.sleep(0.001)

    def mark(self):
        return time.monotonic_ns()


def window_samples(samples, t0, t1):
    return [s for s in samples if t0 <= s[0] <= t1]


def cpu_ms_per_s(ss):
    if len(ss) < 2:
        return float("nan")
    return (ss[-1][1] - ss[0][1]) / 1e6 / ((ss[-1][0] - ss[0][0]) / 1e9)


def per_second(ss):
    """UI-thread CPU ms in each whole second of the window."""
    out, start = [], 0
    for i in range(1, len(ss)):
        if ss[i][0] - ss[start][0] >= 1e9:
            out.append((ss[i][1] - ss[start][1]) / 1e6 * 1e9 / (ss[i][0] - ss[start][0]))
            start = i
    return out


def stretches(ss):
    """Stretches without sleeping: (wall ms, CPU ms, start t) of each run of samples in which the
    thread stayed running or runnable without a voluntary switch."""
    out, first = [], None
    for i in range(1, len(ss)):
        busy = ss[i][2] and ss[i - 1][2] and ss[i][3] == ss[i - 1][3]
        if busy and first is None:
            first = i - 1
        if not busy and first is not None:
            out.append(((ss[i - 1][0] - ss[first][0]) / 1e6, (ss[i - 1][1] - ss[first][1]) / 1e6,
                        ss[first][0]))
            first = None
    if first is not None:
        out.append(((ss[-1][0] - ss[first][0]) / 1e6, (ss[-1][1] - ss[first][1]) / 1e6, ss[first][0]))
    return out


def per_refresh(ss, fetches):
    """UI-thread CPU ms between consecutive fetches inside the window."""
    out = []
    if not ss:
        return out
    inside = [t for t in fetches if ss[0][0] <= t <= ss[-1][0]]
    j = 0
    cpu_at = []
    for t in inside:
        while j + 1 < len(ss) and ss[j + 1][0] <= t:
            j += 1
        cpu_at.append(ss[j][1])
    for a, b in zip(cpu_at, cpu_at[1:]):
        out.append((b - a) / 1e6)
    return out


def intervals_ms(ts):
    return [(b - a) / 1e6 for a, b in zip(ts, ts[1:])]


def fmt(values, digits=1):
    if not values:
        return "n/a"
    v = sorted(values)
    return (f"median {statistics.median(v):.{digits}f}, p90 {v[int(0.9 * (len(v) - 1))]:.{digits}f}, "
            f"max {v[-1]:.{digits}f} (n={len(v)})")


def sampling_note(ss):
    gaps = [(b[0] - a[0]) / 1e6 for a, b in zip(ss, ss[1:])]
    return f"sampling interval median {statistics.median(gaps):.2f} ms, max {max(gaps):.1f} ms" if gaps \
        else "no samples"


# ---- the run ---------------------------------------------------------------------------------------


def sign_in(client, wid):
    # The client's one automatic update check runs a while after the start and, once signed in,
    # offers the panel's newer version in a dialog of its own; a user who signs in after it (as here)
    # sees only the Welcome notice.
    try:
        client.wait_line(r"skip automatic update check before login", 30)
    except Failure:
        pass
    click(wid, "email")
    time.sleep(0.3)
    xdotool("type", "--delay", "15", DEMO_EMAIL)
    xdotool("key", "Tab")
    xdotool("type", "--delay", "15", DEMO_PASSWORD)
    xdotool("key", "Return")
    client.wait_line(r"\[AUTH\] submit tapped", 10)
    client.wait_line(r"\[AUTH\] post-login subscription sync ok .*profile=", 90)
    wait_until(lambda: any(k.startswith("auth.managed_profile.") for k in prefs(client.home)), 10,
               "the managed profile's record")
    log("signed in; the subscription is imported as the managed profile")
    wait_until(lambda: notice_up(wid), 30, "the Welcome notice", step=0.3)
    log("the Welcome notice is up")


def close_notice(client, wid):
    click(wid, "notice_close")
    wait_until(lambda: "auth.announcement.read.zone1" in prefs(client.home), 10,
               "the notice's read mark")
    wait_until(lambda: not notice_up(wid), 10, "the notice's close", step=0.3)
    log("the Welcome notice is closed")


def open_connections_page(wid, sampler):
    """Opens the connections page through the rail's settings destination and the settings list;
    answers the mark of the row's press that opened it. Each press is checked against what the
    window shows, so no press lands on whatever happens to lie under the pointer."""
    # The start button turns into the run-time pill under the pointer; a press after that can be
    # taken by what held the last one, so the next press goes to an empty spot first.
    click(wid, "dashboard_blank")
    dashboard = capture(wid)
    for attempt in range(3):
        click(wid, "rail_tools")
        settings = wait_still(wid, 30)
        if changed_share(dashboard, settings) > 0.2:
            break
        if attempt == 2:
            raise Failure("the settings page did not open")
        log("the settings page did not open; its rail button again")
    for attempt in range(3):
        point_at(wid, "tools_connections")
        # The settings list as the press finds it (the row under the pointer drawn hovered).
        before = wait_still(wid, 30)
        fetches_before = len(sampler.fetches)
        pressed = sampler.mark()
        xdotool("click", "1")
        try:
            wait_until(lambda: len(sampler.fetches) > fetches_before, 15,
                       "the connections page's first fetch")
            return pressed
        except Failure:
            if changed_share(before, capture(wid)) > 0.02:
                # Something else shows: the page on its way in (slow on a busy machine). A second
                # press would land on it; wait for its first fetch instead.
                log("the window changed but the page does not fetch yet; waiting")
                wait_until(lambda: len(sampler.fetches) > fetches_before, 120,
                           "the connections page's first fetch")
                return pressed
            if attempt == 2:
                raise
            log("the settings list still shows as before the press; the row again")


def input_waits(pinger, t0, t1):
    w = sorted(pinger.waits(t0, t1))
    if not w:
        return "no pings answered"
    return (f"longest {w[-1]:.1f} ms, p99 {w[int(0.99 * (len(w) - 1))]:.1f} ms, "
            f"{sum(1 for x in w if x > 16)} of {len(w)} pings over 16 ms")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--bin-dir", required=True, help="folder with varnel, OrvaneCore, standin_panel")
    ap.add_argument("--connections", type=int, default=30000)
    ap.add_argument("--churn", type=int, default=20, help="per mille of connections replaced a second")
    ap.add_argument("--closed-seconds", type=float, default=180, help="page closed phase")
    ap.add_argument("--open-seconds", type=float, default=180, help="page open phase (after it settled)")
    ap.add_argument("--settle-seconds", type=float, default=15,
                    help="after the page opened, before the page open phase")
    ap.add_argument("--after-close-seconds", type=float, default=5)
    ap.add_argument("--input-seconds", type=float, default=30,
                    help="after the page open phase: the input gap with the page open")
    ap.add_argument("--cpus", default="", help="taskset CPU list for the client, its core and panel")
    ap.add_argument("--keep-home", action="store_true")
    args = ap.parse_args()

    if args.cpus:
        # The driver's own sampling stays off the client's CPUs where the machine has others.
        rest = set(range(os.cpu_count())) - parse_cpus(args.cpus)
        if rest:
            os.sched_setaffinity(0, rest)
    for tool in ("xdotool", "xwd"):
        if not shutil.which(tool):
            raise Failure(f"{tool} is missing (scripts/install-deps.sh installs it)")
    home = tempfile.mkdtemp(prefix="varnel-client-bench-")
    request_log = os.path.join(home, "core-requests.log")
    client = Client(args.bin_dir, home, {
        "STANDIN_SYNTHETIC_CONNECTIONS": str(args.connections),
        "STANDIN_SYNTHETIC_CHURN": str(args.churn),
        "STANDIN_REQUEST_LOG": request_log,
    }, args.cpus)
    memory = []
    wid = None
    try:
        client.wait_line(r"first frame elapsedMs=", 30)
        client.wait_line(r"\[INIT\] attach complete", 30)
        wid, size = window_of(client.pid)
        if size != WINDOW_SIZE:
            raise Failure(f"the window is {size[0]}x{size[1]}, the driver's points need "
                          f"{WINDOW_SIZE[0]}x{WINDOW_SIZE[1]}")
        sign_in(client, wid)
        close_notice(client, wid)
        mark = client.line_count()
        click(wid, "start")
        client.wait_line(r"\[INIT\] updateStatus complete isStart=true", 30, mark)
        log("the proxy runs")
        time.sleep(5)
        memory.append(("start (signed in, proxy running)", rollup(client.pid)))

        sampler = Sampler(client.pid, request_log)
        sampler.start()
        pinger = Pinger(wid)
        pinger.start()
        log(f"page closed for {args.closed_seconds:.0f} s")
        closed0, closed1, closed_mem = hold(sampler, client.pid, args.closed_seconds)
        memory.append(("page closed, end", closed_mem[-1]))

        pinger.start_pinging()
        open0 = open_connections_page(wid, sampler)
        fetches_open = len(sampler.fetches)
        wait_until(lambda: len(sampler.fetches) > fetches_open + 2, 120, "the page's fetches")
        opened = sampler.mark()
        pinger.stop_pinging()
        log(f"the connections page is open; settling {args.settle_seconds:.0f} s, "
            f"then page open for {args.open_seconds:.0f} s")
        time.sleep(args.settle_seconds)
        steady0, steady1, open_mem = hold(sampler, client.pid, args.open_seconds)
        memory.append(("page open, end", open_mem[-1]))
        log(f"the input gap with the page open for {args.input_seconds:.0f} s")
        pinger.start_pinging()
        input0 = sampler.mark()
        time.sleep(args.input_seconds)
        input1 = sampler.mark()

        closes_before = len(sampler.closes)
        point_at(wid, "close_all")
        close0 = sampler.mark()
        xdotool("click", "1")
        wait_until(lambda: len(sampler.closes) > closes_before, 10, "the close-all request")
        log("close all pressed")
        time.sleep(args.after_close_seconds)
        close1 = sampler.mark()
        pinger.stop_pinging()
        memory.append((f"{args.after_close_seconds:.0f} s after close all", rollup(client.pid)))

        # Back to the dashboard; the connections page stays on the settings tab's stack, so whether
        # it still fetches there is counted, not required.
        click(wid, "dashboard_blank")
        click(wid, "rail_dashboard")
        time.sleep(2)
        back0 = sampler.mark()
        time.sleep(10)
        back1 = sampler.mark()
        memory.append(("back on the dashboard, 12 s", rollup(client.pid)))
        sampler.stopping = True
        sampler.join()
        pinger.stop()
    except Failure:
        with client.lock:
            tail = client.lines[-40:]
        print("the client's last lines:", *(l for _, l in tail), sep="\n  ", file=sys.stderr)
        if wid:
            shot = os.path.join(tempfile.gettempdir(), f"varnel-client-bench-{client.pid}.png")
            save_png(capture(wid), shot)
            print(f"the window at the failure: {shot}", file=sys.stderr)
        raise
    finally:
        client.stop()
        if not args.keep_home:
            shutil.rmtree(home, ignore_errors=True)

    ss = sampler.samples
    closed = window_samples(ss, closed0, closed1)
    opening = window_samples(ss, open0, opened)
    steady = window_samples(ss, steady0, steady1)
    after_close = window_samples(ss, close0, close1)
    closed_fetches = [t for t in sampler.fetches if closed0 <= t <= closed1]
    steady_fetches = [t for t in sampler.fetches if steady0 <= t <= steady1]

    def longest(s):
        st = stretches(s)
        if not st:
            return "none"
        w = max(st)
        c = max(st, key=lambda x: x[1])
        return (f"{w[0]:.1f} ms ({w[1]:.1f} ms of it on CPU); most CPU in one: {c[1]:.1f} ms "
                f"(of {c[0]:.1f} ms)")

    def over(s, limit):
        return sum(1 for w in stretches(s) if w[0] > limit)

    try:
        affinity = ",".join(map(str, sorted(os.sched_getaffinity(0))))
    except OSError:
        affinity = "?"
    rows = [
        ("conditions", ""),
        ("  connections, churn", f"{args.connections}, {args.churn / 10:.1f} % a second"),
        ("  client CPUs", args.cpus or "all"),
        ("  cores online, driver CPUs", f"{os.cpu_count()}, {affinity}"),
        ("  load average at the end", " ".join(f"{x:.2f}" for x in os.getloadavg())),
        ("  sampler", sampling_note(ss)),
        ("page closed (dashboard)", f"{args.closed_seconds:.0f} s"),
        ("  UI-thread CPU", f"{cpu_ms_per_s(closed):.2f} ms/s (target < 10)"),
        ("  per second", fmt(per_second(closed))),
        ("  connection fetches", f"{len(closed_fetches)}; interval {fmt(intervals_ms(closed_fetches), 0)} ms"
         if closed_fetches else "none"),
        ("  longest stretch without sleeping", longest(closed)),
        ("page opening", "(from the settings row's press to the page's third fetch)"),
        ("  input gap (ping waits)", input_waits(pinger, open0, opened)),
        ("  longest stretch without sleeping", longest(opening)),
        ("page open", f"{args.open_seconds:.0f} s after {args.settle_seconds:.0f} s settling"),
        ("  refresh interval", f"{fmt(intervals_ms(steady_fetches), 0)} ms"),
        ("  UI-thread CPU", f"{cpu_ms_per_s(steady):.2f} ms/s"),
        ("  UI-thread CPU per refresh", f"{fmt(per_refresh(steady, steady_fetches))} ms (target < 16)"),
        ("  longest stretch without sleeping", longest(steady)),
        ("  stretches without sleeping over 16 ms", str(over(steady, 16))),
        (f"page open, input gap over {args.input_seconds:.0f} s", ""),
        ("  input gap (ping waits)", input_waits(pinger, input0, input1) + " (target <= 16 ms)"),
        (f"close all, {args.after_close_seconds:.0f} s after", ""),
        ("  UI-thread CPU (pings answered)", f"{cpu_ms_per_s(after_close):.2f} ms/s"),
        ("  input gap (ping waits)", input_waits(pinger, close0, close1) + " (target <= 50 ms)"),
        ("  longest stretch without sleeping", longest(after_close)),
        ("back on the dashboard (page on the settings tab's stack)", "10 s"),
        ("  UI-thread CPU", f"{cpu_ms_per_s(window_samples(ss, back0, back1)):.2f} ms/s"),
        ("  connection fetches", str(sum(1 for t in sampler.fetches if back0 <= t <= back1))),
        ("memory (smaps_rollup)", "Rss MB / Private_Dirty MB"),
    ]
    for name, m in memory:
        rows.append((f"  {name}", f"{m['Rss']:.1f} / {m['Private_Dirty']:.1f}"))
    for name, ms in (("page closed", closed_mem), ("page open", open_mem)):
        rows.append((f"  {name}, min-max over the phase",
                     f"{min(m['Rss'] for m in ms):.1f}-{max(m['Rss'] for m in ms):.1f} / "
                     f"{min(m['Private_Dirty'] for m in ms):.1f}-{max(m['Private_Dirty'] for m in ms):.1f}"))
    width = max(len(r[0]) for r in rows)
    print()
    for name, value in rows:
        print(f"{name:<{width}}  {value}")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failure as e:
        print(f"drive.py: {e}", file=sys.stderr)
        sys.exit(1)
