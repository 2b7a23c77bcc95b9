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
import os
import ssl
import subprocess
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import road  # noqa: E402
from road import RoadError, eventually, reach, start_proxy  # noqa: E402
import requests_road  # noqa: E402
from requests_road import pressable_row  # noqa: E402
from profiles_road import USERINFO, free_port, import_subscription, pressable, proxied_get, showing  # noqa: E402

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
    return [road.text_held(a) for a in road.find_all(window, "text")]


def field_holding(window, text):
    return [t for t in field_texts(window) if text in t]


def open_menu_entry(window, entry):
    """The exchange's "More" pressed until its menu shows `entry`."""
    road.press_until_effect(lambda: pressable(window, "More"), lambda: pressable(window, entry),
                            f'the menu with "{entry}"', again=3)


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
    start_proxy(window)
    eventually(lambda: " 200" in (proxied_get(mixed, f"http://127.0.0.1:{site}/sub") or ""), 60, "the mixed port answering")
    curl_page(mixed, f"https://{HOST}:{secure}/page")

    control.send("httpSegment", on=True)
    reach(window, "Dashboard", lambda: pressable(window, "Recent requests"))
    road.press_until_effect(lambda: pressable(window, "Recent requests"), lambda: pressable(window, "HTTP"),
                            "the requests page with its HTTP segment")
    row = road.press_until_effect(lambda: pressable(window, "HTTP"), lambda: pressable_row(window, "/page"),
                                  "the captured exchange's row")
    session.step("http-list")
    # The exchange's detail opens on its overview; its "Response" tab shows the body.
    road.press_until_effect(lambda: row, lambda: pressable(window, "Response"), 'the exchange\'s "Response" tab')
    road.press_until_effect(lambda: pressable(window, "Response"), lambda: containing(window, PAGE_TEXT),
                            f"the response body reading {PAGE_TEXT!r}")
    session.step("exchange")

    # Declined, the privacy question copies nothing and comes again.
    for attempt in ("first", "again"):
        open_menu_entry(window, "Copy as cURL")
        road.press_until_effect(lambda: pressable(window, "Copy as cURL"), lambda: showing(window, "Contains private data"),
                                f'"Contains private data" ({attempt})')
        session.step(f"private-{attempt}")
        road.press_until_effect(lambda: pressable(window, "Cancel"), lambda: not showing(window, "Contains private data"),
                                "the question closed")

    open_menu_entry(window, "Add a reject rule")
    road.press_until_effect(lambda: pressable(window, "Add a reject rule"), lambda: pressable(window, "New module"),
                            '"New module" among the reject rule\'s places')
    road.press_until_effect(lambda: pressable(window, "New module"), lambda: field_holding(window, "New module"),
                            'the editor titled "New module"')
    text = eventually(lambda: field_holding(window, "[URL Rewrite]"), 30, "the editor on the new module's text")[0]
    if " reject" not in text or "#!name=Module" not in text:
        raise RoadError(f"the editor shows {text!r}")
    session.step("editor")
    modules = road.press_until_effect(lambda: pressable(window, "Save"), lambda: stored_modules(program), "the module stored")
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
