#!/usr/bin/python3
"""The capture road: a loopback HTTPS server (its own self-signed certificate) serves a page in
GBK; the subscription maps its host to the loopback address and the stored MITM settings
decrypt and capture that host. curl -k asks for the page through the mixed port. With the page's HTTP
segment offered (the test control's "httpSegment"), the dashboard's "Recent requests" opens the
requests page, "HTTP" lists the captured exchange and the exchange's response reads as the
page's text. "Copy as cURL" asks "Contains private data" and, declined, asks again next time;
"Add a reject rule", "New module" opens the editor on the new module's text with the rule, and
"Save" stores it with no question.

Usage: capture_road.py PROGRAM_DIR OUTPUT_DIR
"""

import glob
import http.server
import json
import os
import ssl
import subprocess
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import road  # noqa: E402
from road import RoadError, eventually  # noqa: E402
import requests_road  # noqa: E402
from requests_road import pressable_row  # noqa: E402
from profiles_road import USERINFO, free_port, go_to, import_subscription, pressable, press_named, proxied_get, showing  # noqa: E402,E501

HOST = "gbk.test"
PAGE_TEXT = "你好 世界"
PAGE = b"<html><body><p>" + PAGE_TEXT.encode("gbk") + b"</p></body></html>"


class Sites(requests_road.Sites):
    """Both servers: /sub the subscription (everything DIRECT, the page's host on the loopback
    address); anything else the GBK page."""

    def do_GET(self):
        if self.path.endswith("/sub"):
            body = (f"hosts:\n  {HOST}: 127.0.0.1\nproxies: []\n"
                    "proxy-groups:\n  - {name: Out, type: select, proxies: [DIRECT]}\nrules:\n  - MATCH,Out\n").encode()
            self._send(body, [("subscription-userinfo", USERINFO), ("Content-Disposition", "attachment; filename=Sub")])
        else:
            self._send(PAGE, [("Content-Type", "text/html; charset=GBK")])


def https_server():
    """The origin on a loopback port with the road's own self-signed certificate for HOST (valid
    for a hundred years; nothing trusts it: curl runs with -k, the core skips the check)."""
    here = os.path.dirname(os.path.abspath(__file__))
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Sites)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(here, "capture_origin.crt"), os.path.join(here, "capture_origin.key"))
    server.socket = context.wrap_socket(server.socket, server_side=True)
    return server


def curl_page(mixed, url):
    done = subprocess.run(["curl", "-ksS", "--max-time", "30", "-x", f"http://127.0.0.1:{mixed}", url],
                          capture_output=True)
    if done.returncode != 0 or done.stdout != PAGE:
        raise RoadError(f"curl {url} through the mixed port gave {done.returncode}, {done.stdout!r}: {done.stderr!r}")


def containing(window, text):
    """The accessibles one of whose lines holds `text`."""
    return [a for a in road.walk(window) if any(text in line for line in road.lines_of(a))]


def field_texts(window):
    """What the text fields hold (their text, not their name)."""
    held = []
    for a in road.find_all(window, "text"):
        try:
            held.append(a.queryText().getText(0, -1) or "")
        except NotImplementedError:
            continue
    return held


def field_holding(window, text):
    return [t for t in field_texts(window) if text in t]


def stored_modules(program):
    """The stored module files, wherever the data folder keeps its "mitm" folder."""
    return sorted(glob.glob(os.path.join(program.data_folder, "**", "mitm", "modules", "*.txt"), recursive=True))


def main(program_dir, out_dir):
    origin = https_server()
    subscription = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Sites)
    for server in (origin, subscription):
        threading.Thread(target=server.serve_forever, daemon=True).start()
    secure, site = origin.server_address[1], subscription.server_address[1]
    mixed = free_port()
    try:
        with road.Session(out_dir) as session:
            control = road.TestControl(os.path.join(session.home, "control.sock"))
            program = road.Program(session, program_dir, extra_env={"OV_TEST_CONTROL_SOCKET": control.path})
            program.store_patch({
                "mixed-port": mixed,
                "mitm": {"enable": True, "hostname": [f"{HOST}:{secure}"], "skip-server-cert-verify": True,
                         "decrypt-untrusted": True, "capture": True},
            })
            started = program.start()
            try:
                run(session, program, started, control, site, secure, mixed)
            except Exception:
                program.report(started.pid)
                raise
    finally:
        origin.shutdown()
        subscription.shutdown()
    print("road: capture road passed")


def run(session, program, started, control, site, secure, mixed):
    app = eventually(lambda: road.application(started.pid), 120, "the program on the accessibility bus")
    window = eventually(lambda: road.find(app, "frame"), 120, "the program's window")
    import_subscription(session, program, window, f"http://127.0.0.1:{site}/sub")
    go_to(window, "Dashboard")
    press_named(window, "Start", 120)
    eventually(lambda: pressable(window, "Stop"), 120, 'the status card\'s "Stop" once started')
    eventually(lambda: " 200" in (proxied_get(mixed, f"http://127.0.0.1:{site}/sub") or ""), 60, "the mixed port answering")
    curl_page(mixed, f"https://{HOST}:{secure}/page")

    control.send("httpSegment", on=True)
    go_to(window, "Dashboard")
    press_named(window, "Recent requests", 20)
    press_named(window, "HTTP", 20)
    row = eventually(lambda: pressable_row(window, "/page"), 30, "the captured exchange's row")
    session.step("http-list")
    road.press(row)
    if pressable(window, "Response"):
        press_named(window, "Response", 20)
    eventually(lambda: containing(window, PAGE_TEXT), 30, f"the response body reading {PAGE_TEXT!r}")
    session.step("exchange")

    # Declined, the privacy question copies nothing and comes again.
    for attempt in ("first", "again"):
        press_named(window, "More", 20)
        press_named(window, "Copy as cURL", 20)
        eventually(lambda: showing(window, "Contains private data"), 20, f'"Contains private data" ({attempt})')
        session.step(f"private-{attempt}")
        press_named(window, "Cancel", 20)
        eventually(lambda: not showing(window, "Contains private data"), 20, "the question closed")

    press_named(window, "More", 20)
    press_named(window, "Add a reject rule", 20)
    press_named(window, "New module", 20)
    eventually(lambda: field_holding(window, "New module"), 30, 'the editor titled "New module"')
    text = eventually(lambda: field_holding(window, "[URL Rewrite]"), 30, "the editor on the new module's text")[0]
    if " reject" not in text or "#!name=Module" not in text:
        raise RoadError(f"the editor shows {text!r}")
    session.step("editor")
    press_named(window, "Save", 20)
    modules = eventually(lambda: stored_modules(program), 30, "the module stored")
    with open(modules[0], encoding="utf-8") as f:
        text = f.read()
    if "[URL Rewrite]" not in text or " reject" not in text or "gbk" not in text:
        raise RoadError(f"the stored module reads {text!r}")
    eventually(lambda: not field_holding(window, "[URL Rewrite]"), 30, "the editor closed")
    for question in ("Turn on this module?", "Run this module's scripts?"):
        if showing(window, question):
            raise RoadError(f'saving the new module asked "{question}"')
    session.step("saved")


if __name__ == "__main__":
    road.run(main, __doc__)
