#!/usr/bin/env python3
"""The account page's "Sync Subscription" against a subscription whose body never ends, on the built
client as a user runs it, beside an ordinary import of the same body.

The stand-in panel sits behind a small reverse proxy of this script's, which the client's built-in
zones point at (VARNEL_DEV_PANEL): every request goes on to the panel, except the subscription
download once the endless switch is on, which then answers 200 and writes 256 KB blocks for as long
as the client reads. The client (software scene graph, a temporary home, the X display it is given)
signs in to the demo account through its sign-in stage (the first import is the panel's own small
subscription), closes the Welcome notice and starts the proxy. Then, with the body endless:

  sync      the account page's sync button (the light sync of the profile's URL, then, unless that
            was cut, the full sync with the account read again), until the failure dialog shows.
  import    the profiles page's "Node Import", "URL": the subscription URL typed and submitted,
            until the failure shows (--no-import leaves it out).

For each: the client's resident memory before and its peak (sampled every 20 ms from
/proc/<pid>/status, and the kernel's high-water mark VmHWM, reset before each step through
/proc/<pid>/clear_refs), the number of downloads the proxy answered and the bytes it wrote, the time
from the click to the failure, and the dialog's text as the log tells it.

Needs xdotool and xwd and an X display:
    xvfb-run -a -s "-screen 0 1280x800x24" python3 benchmarks/client/sync_memory.py --bin-dir build-bench/bin
with a build for measuring (MEASURE=1 BUILD_DIR=build-bench scripts/build.sh varnel OrvaneCore standin_panel).
Points are clicked in the default 650 x 570 window, as drive.py does. --keep-home keeps the temporary
home with the client's log and the window at each step's end. About a minute when the sync is bounded.
"""

import argparse
import http.client
import http.server
import os
import re
import shutil
import socketserver
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import drive  # noqa: E402  (the sign-in, the window and the pointer of the client driver)

BLOCK = b"y" * (256 * 1024)
AT = {
    "rail_account": (40, 230),
    "rail_profiles": (40, 178),
    "page_middle": (360, 400),
    "sync": (365, 429),  # the account page scrolled to its end
    "node_import": (555, 524),
    "import_url": (400, 275),
    "url_submit": (436, 370),
}


class Proxy:
    """The reverse proxy in front of the panel; the panel's port is read from its port file."""

    def __init__(self, port_file):
        self.port_file = port_file
        self.endless = False
        self.downloads = 0
        self.written = 0
        self.lock = threading.Lock()
        proxy = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def forward(self, method):
                length = int(self.headers.get("content-length") or 0)
                body = self.rfile.read(length) if length else None
                if self.path.startswith("/api/v1/client/subscribe") and proxy.endless:
                    with proxy.lock:
                        proxy.downloads += 1
                    self.send_response(200)
                    self.send_header("Content-Type", "text/plain; charset=utf-8")
                    self.send_header("Connection", "close")
                    self.end_headers()
                    try:
                        while True:
                            self.wfile.write(BLOCK)
                            with proxy.lock:
                                proxy.written += len(BLOCK)
                    except OSError:
                        pass
                    self.close_connection = True
                    return
                upstream = http.client.HTTPConnection("127.0.0.1", proxy.panel_port(), timeout=120)
                upstream.request(method, self.path, body=body, headers=dict(self.headers.items()))
                answer = upstream.getresponse()
                data = answer.read()
                self.send_response(answer.status)
                for name, value in answer.getheaders():
                    if name.lower() not in ("content-length", "transfer-encoding", "connection"):
                        self.send_header(name, value)
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)
                upstream.close()

            def do_GET(self):
                self.forward("GET")

            def do_POST(self):
                self.forward("POST")

        class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
            daemon_threads = True

        self.server = Server(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def panel_port(self):
        return int(open(self.port_file).read().strip())

    def counts(self):
        with self.lock:
            return self.downloads, self.written


class Memory(threading.Thread):
    """The client's resident memory every 20 ms; the peak since the last reset."""

    def __init__(self, pid):
        super().__init__(daemon=True)
        self.pid = pid
        self.peak = 0
        self.stopping = False

    def rss_mb(self):
        with open(f"/proc/{self.pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) / 1024
        return 0.0

    def hwm_mb(self):
        with open(f"/proc/{self.pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) / 1024
        return 0.0

    def reset(self):
        # "5" resets the kernel's peak resident size of the process to its present size.
        with open(f"/proc/{self.pid}/clear_refs", "w") as f:
            f.write("5")
        self.peak = self.rss_mb()

    def run(self):
        while not self.stopping:
            try:
                self.peak = max(self.peak, self.rss_mb())
            except OSError:
                return
            time.sleep(0.02)


def click_at(wid, point):
    drive.xdotool("mousemove", "--window", wid, *point)
    time.sleep(0.3)
    drive.xdotool("click", "1")


def open_account_page_end(wid):
    click_at(wid, AT["rail_account"])
    time.sleep(2)
    drive.xdotool("mousemove", "--window", wid, *AT["page_middle"])
    for _ in range(15):
        drive.xdotool("click", "5")
        time.sleep(0.05)
    time.sleep(1.5)


def open_url_import(wid, url):
    click_at(wid, AT["rail_profiles"])
    time.sleep(2)
    click_at(wid, AT["node_import"])
    time.sleep(1.5)
    click_at(wid, AT["import_url"])
    time.sleep(1.5)
    drive.xdotool("type", "--delay", "5", url)


def step(name, client, memory, proxy, prepare, trigger, done_pattern, timeout):
    """prepare() walks to the place, trigger() presses what starts the download."""
    prepare()
    time.sleep(3)  # the client settles after the walk
    downloads0, written0 = proxy.counts()
    memory.reset()
    before = memory.rss_mb()
    mark = client.line_count()
    t0 = time.monotonic()
    trigger()
    index = client.wait_line(done_pattern, timeout, mark)
    elapsed = client.lines[index][0] - t0
    time.sleep(1)
    downloads1, written1 = proxy.counts()
    with client.lock:
        told = client.lines[index][1]
    return {
        "name": name,
        "before": before,
        "peak": max(memory.peak, memory.hwm_mb()),
        "after": memory.rss_mb(),
        "downloads": downloads1 - downloads0,
        "written": (written1 - written0) / (1024 * 1024),
        "seconds": elapsed,
        "told": told,
    }


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--bin-dir", required=True, help="folder with varnel, OrvaneCore, standin_panel")
    ap.add_argument("--no-proxy-start", action="store_true", help="leave the proxy stopped")
    ap.add_argument("--no-import", action="store_true", help="leave the ordinary import out")
    ap.add_argument("--timeout", type=float, default=240, help="seconds a step may take")
    ap.add_argument("--keep-home", action="store_true")
    args = ap.parse_args()
    home = tempfile.mkdtemp(prefix="varnel-sync-memory-")
    proxy = Proxy(os.path.join(home, "panel.port"))
    client = drive.Client(args.bin_dir, home, {"VARNEL_DEV_PANEL": f"http://127.0.0.1:{proxy.port}"}, "")
    results = []
    wid = None
    try:
        client.wait_line(r"first frame elapsedMs=", 30)
        client.wait_line(r"\[INIT\] attach complete", 30)
        wid, size = drive.window_of(client.pid)
        if size != drive.WINDOW_SIZE:
            raise drive.Failure(f"the window is {size[0]}x{size[1]}, the points need {drive.WINDOW_SIZE}")
        drive.sign_in(client, wid)
        drive.close_notice(client, wid)
        if not args.no_proxy_start:
            mark = client.line_count()
            drive.click(wid, "start")
            client.wait_line(r"\[INIT\] updateStatus complete isStart=true", 30, mark)
            drive.log("the proxy runs")
        memory = Memory(client.pid)
        memory.start()
        proxy.endless = True
        results.append(step("sync", client, memory, proxy, lambda: open_account_page_end(wid),
                            lambda: click_at(wid, AT["sync"]), r"Update ===> ", args.timeout))
        time.sleep(1)
        drive.save_png(drive.capture(wid), os.path.join(home, "sync-failed.png"))
        drive.xdotool("key", "Escape")
        time.sleep(1.5)
        if not args.no_import:
            url = f"http://127.0.0.1:{proxy.port}/api/v1/client/subscribe?token=endless"
            results.append(step("import", client, memory, proxy, lambda: open_url_import(wid, url),
                                lambda: click_at(wid, AT["url_submit"]), r" ===> ", args.timeout))
            time.sleep(1)
            drive.save_png(drive.capture(wid), os.path.join(home, "import-failed.png"))
        memory.stopping = True
    except drive.Failure:
        with client.lock:
            tail = client.lines[-60:]
        print("the client's last lines:", *(l for _, l in tail), sep="\n  ", file=sys.stderr)
        if wid:
            shot = os.path.join(home, "failure.png")
            drive.save_png(drive.capture(wid), shot)
            print(f"the window at the failure: {shot}", file=sys.stderr)
        raise
    finally:
        client.stop()
        if args.keep_home:
            with open(os.path.join(home, "client.log"), "w") as f, client.lock:
                for t, line in client.lines:
                    f.write(f"{t:.3f} {line}\n")
            print(f"home: {home}", file=sys.stderr)
        if not args.keep_home:
            shutil.rmtree(home, ignore_errors=True)
    print()
    print(f"{'step':<8} {'before MB':>10} {'peak MB':>9} {'after MB':>9} {'downloads':>10} "
          f"{'written MB':>11} {'seconds':>8}")
    for r in results:
        print(f"{r['name']:<8} {r['before']:>10.1f} {r['peak']:>9.1f} {r['after']:>9.1f} "
              f"{r['downloads']:>10} {r['written']:>11.1f} {r['seconds']:>8.1f}")
        print(f"  told: {re.sub(r'^.*?===> ', '', r['told'])[:300]}")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except drive.Failure as e:
        print(f"sync_memory.py: {e}", file=sys.stderr)
        sys.exit(1)
