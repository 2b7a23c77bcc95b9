#!/usr/bin/python3
"""The requests road: a loopback subscription (everything DIRECT) applied with the proxy started
on a mixed port of the road's own. Through that port curl fetches three pages of a loopback
server, a long download from the same server named "localhost", and a page of a loopback port
where nothing listens.

On a window of 1920 × 1080 the dashboard's four-column grid shows the connections table card:
its "Requests" button opens the requests page on active connections; the download's row opens
its detail, whose "Back" leads to the list again. The program is started anew on a window of
1100 × 700, where the dashboard shows the connection stats card instead: its "Live connections"
opens the page on active connections; with the status "All" it shows the rows as
"127.0.0.1:<port>" and the refused one as "Refused", its row saying why as the core tells it
("connect to 127.0.0.1:<port>: Connection refused"). Searching the download's host leaves its
row; opened, its "Close connection" ends it (the download stops and the detail reads "Closed
locally", not "Closed by the Core"), and "Back" leads to the list. Opened anew from the card's
"DNS queries", "Clear DNS cache" shows "DNS cache cleared".

Usage: requests_road.py PROGRAM_DIR OUTPUT_DIR
"""

import http.server
import json
import os
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import road  # noqa: E402
from road import RoadError, eventually  # noqa: E402
from profiles_road import (USERINFO, Keyboard, focused_field, free_port, go_to, import_subscription,  # noqa: E402
                           press_for, pressable, proxied_get, showing)
from proxies_road import every_status, open_requests  # noqa: E402

DOWNLOAD_SECONDS = 120


class Sites(http.server.BaseHTTPRequestHandler):
    """/sub: the subscription; /download: a body trickling for two minutes; anything else: a page."""
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        if self.path.endswith("/sub"):
            body = b"proxies: []\nproxy-groups:\n  - {name: Out, type: select, proxies: [DIRECT]}\nrules:\n  - MATCH,Out\n"
            self._send(body, [("subscription-userinfo", USERINFO), ("Content-Disposition", "attachment; filename=Sub")])
        elif self.path == "/download":
            chunk = b"x" * 1024
            self.send_response(200)
            self.send_header("Content-Length", str(len(chunk) * DOWNLOAD_SECONDS * 10))
            self.end_headers()
            try:
                for _ in range(DOWNLOAD_SECONDS * 10):
                    self.wfile.write(chunk)
                    self.wfile.flush()
                    time.sleep(0.1)
            except OSError:
                pass  # the road closed it
        else:
            self._send(b"through the mixed port\n", [])

    def _send(self, body, headers):
        self.send_response(200)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def curl(mixed, url, seconds=10):
    return subprocess.run(["curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", str(seconds),
                           "-x", f"http://127.0.0.1:{mixed}", url], capture_output=True, text=True)


def rows_named(window, prefix):
    return [a for a in road.walk(window) if any(line.startswith(prefix) for line in road.lines_of(a))]


def pressable_row(window, prefix):
    """The innermost pressable accessible that holds a line starting with `prefix` (a row's
    texts may be its children)."""
    found = None
    for a in road.walk(window):
        try:
            if a.queryAction().nActions == 0:
                continue
        except NotImplementedError:
            continue
        if any(line.startswith(prefix) for d in road.walk(a) for line in road.lines_of(d)):
            found = a
    return found


def started_with(session, program, started, url, seconds=120):
    """The program's window once the subscription at `url` is imported and the status card's
    "Start" (which needs a profile) reads "Stop"."""
    app = eventually(lambda: road.application(started.pid), seconds, "the program on the accessibility bus")
    window = eventually(lambda: road.find(app, "frame"), seconds, "the program's window")
    import_subscription(session, program, window, url)
    return running(window, seconds)


def running(window, seconds=120):
    """`window` once its dashboard's "Start" reads "Stop"."""
    road.start_proxy(window, seconds)
    return window


def store_window(program, width, height):
    """A saved window size beside what store_patch wrote, for the program's next start."""
    path = os.path.join(program.data_folder, "shared_preferences.json")
    with open(path) as f:
        prefs = json.load(f)
    config = json.loads(prefs["ovprefs.config"])
    config["windowGeometry"] = {"width": width, "height": height}
    prefs["ovprefs.config"] = json.dumps(config)
    with open(path, "w") as f:
        json.dump(prefs, f)


class Run:
    """The program's current start, for the report of a failure."""

    def __init__(self, program):
        self.program = program
        self.started = None

    def start(self):
        self.started = self.program.start()
        return self.started

    def end(self):
        """Ends the program by its pid, as a user quits it."""
        self.started.terminate()
        try:
            self.started.wait(30)
        except subprocess.TimeoutExpired:
            raise RoadError("the program did not end on SIGTERM")


def main(program_dir, out_dir):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Sites)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    site = server.server_address[1]
    mixed = free_port()
    try:
        with road.Session(out_dir, screen="1920x1080") as session:
            program = road.Program(session, program_dir)
            program.store_patch({"mixed-port": mixed})
            current = Run(program)
            try:
                run(session, program, current, site, mixed)
            except Exception:
                if current.started is not None:
                    program.report(current.started.pid)
                raise
    finally:
        server.shutdown()
    print("road: requests road passed")


def traffic(mixed, site):
    """Three pages of the server on port `site` and a refused one through the mixed port, then
    the download left running; the refused port and the download's process."""
    base = f"http://127.0.0.1:{site}"
    eventually(lambda: " 200" in (proxied_get(mixed, base + "/ping") or ""), 60, "the mixed port answering")
    for page in ("/one", "/two", "/three"):
        done = curl(mixed, base + page)
        if done.stdout != "200":
            raise RoadError(f"curl {page} through the mixed port gave {done.stdout!r}: {done.stderr}")
    refused = free_port()
    curl(mixed, f"http://127.0.0.1:{refused}/")
    download = subprocess.Popen(["curl", "-s", "-o", "/dev/null", "--max-time", str(DOWNLOAD_SECONDS),
                                 "-x", f"http://127.0.0.1:{mixed}", f"http://localhost:{site}/download"])
    return refused, download


def stopped(download):
    if download.poll() is None:
        download.terminate()
        download.wait(10)


def run(session, program, current, site, mixed):
    store_window(program, 1920, 1080)
    window = started_with(session, program, current.start(), f"http://127.0.0.1:{site}/sub")
    _, download = traffic(mixed, site)
    try:
        wide(session, window)
    finally:
        stopped(download)

    current.end()
    store_window(program, 1100, 700)
    started = current.start()
    app = eventually(lambda: road.application(started.pid), 60, "the program on the accessibility bus again")
    window = running(eventually(lambda: road.find(app, "frame"), 60, "the program's window again"))
    refused, download = traffic(mixed, site)
    try:
        browse(session, window, site, refused, download)
    finally:
        stopped(download)


def open_download(window):
    """The download's row pressed: its detail, with its "Timeline", shown."""
    road.press_until_effect(lambda: pressable_row(window, "localhost"), lambda: showing(window, "Timeline"),
                            "the download's detail")


def back_to_list(window):
    """The detail's "Back": the list of the requests page again."""
    press_for(window, "Back", lambda: not showing(window, "Timeline") and showing(window, "Connections")
              and showing(window, "DNS"), "the requests page's list again")


def search_requests(window, keys, text):
    """The requests page's "Search" pressed until its field has the keyboard, and `text` typed
    into it."""
    press_for(window, "Search", lambda: focused_field(window), "the search field with the keyboard")
    keys.type(text)


def leave_requests(window, keys):
    """Escape, out of the search and the page, until the requests page (its "Connections"
    segment) has gone."""
    keys.press_until("Escape", lambda: not showing(window, "Connections"), "the requests page closed")


def reads(window, text):
    """Whether some accessible's name holds `text` (a row's notes are lines of its name)."""
    return any(text in (a.name or "") for a in road.walk(window))


def wide(session, window):
    """At 1920 × 1080: the connections table card's "Requests" (the card's only way into the
    page; nothing else on the dashboard is named so), the download's detail and back."""
    go_to(window, "Dashboard", lambda: pressable(window, "Requests"))
    press_for(window, "Requests", lambda: showing(window, "Connections") and showing(window, "DNS"),
              "the requests page's segments")
    eventually(lambda: rows_named(window, "localhost"), 20, "the download's row under the status Active")
    session.step("wide-active")
    open_download(window)
    session.step("wide-detail")
    back_to_list(window)
    session.step("wide-back")


def browse(session, window, site, refused, download):
    """At 1100 × 700: the stats card's "Live connections", every status, the search, the
    download's detail closing it and back; the page anew on DNS."""
    open_requests(window)
    eventually(lambda: showing(window, "DNS"), 20, "the requests page's segments")
    eventually(lambda: rows_named(window, "localhost"), 20, "the download's row under the status Active")
    session.step("active")

    # Every status: the finished pages and the refused one too.
    every_status(window)
    eventually(lambda: showing(window, "Refused"), 20, 'the refused request\'s "Refused"')
    eventually(lambda: rows_named(window, f"127.0.0.1:{site}"), 20, f'rows "127.0.0.1:{site}"')
    if not rows_named(window, f"127.0.0.1:{refused}"):
        raise RoadError(f"no row for the refused port {refused}")
    why = f"connect to 127.0.0.1:{refused}: Connection refused"
    eventually(lambda: reads(window, why), 20, f'the refused row saying "{why}"')
    session.step("all")

    # The download's host alone, then its detail and its end, closed from here.
    keys = Keyboard(session.display)
    search_requests(window, keys, "localhost")
    eventually(lambda: not rows_named(window, f"127.0.0.1:{site}") and rows_named(window, "localhost"), 20,
               "only the download's row")
    session.step("search")
    open_download(window)
    press_for(window, "Close connection", lambda: download.poll() is not None, "the download ended by the core")
    eventually(lambda: reads(window, "Closed locally"), 20, 'the connection shown "Closed locally"')
    if reads(window, "Closed by the Core"):
        raise RoadError('the connection closed from the program reads "Closed by the Core"')
    session.step("closed")
    back_to_list(window)
    session.step("back")

    # Out of the search and the page, the page anew: its DNS segment.
    leave_requests(window, keys)
    press_for(window, "DNS queries", lambda: showing(window, "Connections") and showing(window, "DNS"),
              "the requests page on DNS")
    session.step("dns")
    press_for(window, "More", lambda: pressable(window, "Clear DNS cache"), '"Clear DNS cache"')
    press_for(window, "Clear DNS cache", lambda: showing(window, "DNS cache cleared"), '"DNS cache cleared"')
    session.step("dns-cleared")


if __name__ == "__main__":
    road.run(main, __doc__)
