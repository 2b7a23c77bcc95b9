#!/usr/bin/python3
"""The app-wide DNS road: a loopback subscription (everything DIRECT) whose own "dns" section is
enabled with one nameserver, a loopback DNS server that does not know "road.test". With the
proxy started from the dashboard, http://road.test:<port>/ through the mixed port does not reach
the road's HTTP server. Tools, Advanced configuration, DNS: the empty page's "Add override entry"
adds "Nameserver", whose list gets a second loopback DNS server that knows "road.test"; the same
request then reaches the HTTP server.

Usage: settings_dns_road.py PROGRAM_DIR OUTPUT_DIR
"""

import http.server
import json
import os
import socket
import struct
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import road  # noqa: E402
from road import RoadError, eventually  # noqa: E402
from profiles_road import (USERINFO, Keyboard, focus_field, focused_field, free_port, go_to,  # noqa: E402
                           import_subscription, press_for, pressable, proxied_get, showing, switch_on)

HOST = "road.test"


class Resolver:
    """A DNS server on loopback UDP answering A queries: `known` names get 127.0.0.1, every other
    name NXDOMAIN. Runs on a thread of the road; `queries` lists the names asked."""

    def __init__(self, known):
        self.known = set(known)
        self.queries = []
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.settimeout(0.2)
        self.port = self.sock.getsockname()[1]
        self.running = True
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    @property
    def address(self):
        return f"udp://127.0.0.1:{self.port}"

    def _serve(self):
        while self.running:
            try:
                query, peer = self.sock.recvfrom(512)
            except socket.timeout:
                continue
            except OSError:
                return
            reply = self._answer(query)
            if reply:
                self.sock.sendto(reply, peer)

    def _answer(self, query):
        if len(query) < 12:
            return None
        ident, _flags, qdcount = struct.unpack(">HHH", query[:6])
        if qdcount != 1:
            return None
        labels, i = [], 12
        while i < len(query) and query[i] != 0:
            n = query[i]
            labels.append(query[i + 1:i + 1 + n].decode(errors="replace"))
            i += 1 + n
        question = query[12:i + 5]
        qtype = struct.unpack(">H", query[i + 1:i + 3])[0] if i + 3 <= len(query) else 0
        name = ".".join(labels).lower()
        self.queries.append(name)
        header = lambda rcode, answers: struct.pack(">HHHHHH", ident, 0x8180 | rcode, 1, answers, 0, 0)  # noqa: E731
        if name not in self.known:
            return header(3, 0) + question
        if qtype != 1:  # known, but only an IPv4 address
            return header(0, 0) + question
        answer = struct.pack(">HHHIH", 0xC00C, 1, 1, 60, 4) + socket.inet_aton("127.0.0.1")
        return header(0, 1) + question + answer

    def close(self):
        self.running = False
        self.thread.join(2)
        self.sock.close()


class Sites(http.server.BaseHTTPRequestHandler):
    """/sub: the subscription with its own DNS; a request for road.test: the page the road wants."""
    profile_dns = ""
    hits = []

    def do_GET(self):
        if self.path.endswith("/sub"):
            body = ("proxies: []\nproxy-groups:\n  - {name: Out, type: select, proxies: [DIRECT]}\n"
                    "rules:\n  - MATCH,Out\n"
                    f"dns:\n  enable: true\n  nameserver:\n    - {Sites.profile_dns}\n").encode()
            headers = [("subscription-userinfo", USERINFO), ("Content-Disposition", "attachment; filename=Sub")]
        else:
            Sites.hits.append((self.headers.get("Host") or "", self.path))
            body, headers = b"reached through road.test\n", []
        self.send_response(200)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def ok(status):
    """Whether a status line ("HTTP/1.1 200 OK") says 200."""
    parts = (status or "").split(" ")
    return len(parts) > 1 and parts[1] == "200"


def last_pressable(window, name):
    found = None
    for a in road.walk(window):
        if a.name == name:
            try:
                if a.queryAction().nActions > 0:
                    found = a
            except NotImplementedError:
                continue
    return found


def stored_dns(program):
    raw = program.preferences()
    if raw is None:
        return {}, []
    patch = json.loads(json.loads(raw)["ovprefs.config"]).get("patchClashConfig", {})
    return patch.get("dns", {}), patch.get("dns-override-keys", [])


def open_dns_overrides(window, tools="Tools", advanced="Advanced configuration"):
    """Tools → Advanced configuration → DNS: the page of the app-wide DNS overrides."""
    go_to(window, tools, lambda: pressable(window, advanced))
    press_for(window, advanced, lambda: pressable(window, "DNS"), "the hub's DNS")
    press_for(window, "DNS", lambda: road.find(window, "heading", "DNS"), "the DNS page")


def add_override_key(window, keys, program, label, key):
    """The page's "Add override entry" and its sheet's `label`, until `key` is stored; picking
    keeps the sheet open, and it leaves with Escape."""
    adding = lambda: road.find(window, "heading", "Add override entry")  # noqa: E731
    press_for(window, "Add override entry", adding, "the sheet of override entries")
    press_for(window, label, lambda: key in stored_dns(program)[1], f'"{key}" among the stored override keys', again=10)
    keys.press_until("Escape", lambda: not adding(), "the sheet of override entries closed")


def add_list_value(window, keys, entry, value, stored, what):
    """The override entry `entry`'s list page, whose bar's "Add" menu's "Add" opens the entry
    dialog: `value` typed and confirmed, the page saved until `stored()` holds."""
    press_for(window, entry, lambda: pressable(window, "Add"), f'the list of "{entry}"')
    # The bar's add opens a menu of "Add" and "Quick edit"; its "Add" is the last one listed.
    press_for(window, "Add", lambda: pressable(window, "Quick edit"), 'the add menu\'s "Quick edit"')
    dialog = road.press_until_effect(lambda: last_pressable(window, "Add"), lambda: road.find(window, "dialog"),
                                     "the entry dialog")
    focus_field(window, lambda: road.find(dialog, "text"), "the entry dialog's field")
    keys.type(value)
    eventually(lambda: value in road.text_held(focused_field(window) or window), 20, f"the field holding {value!r}")
    press_for(window, "Confirm", lambda: showing(window, value) and not road.find(window, "dialog"),
              "the new value in the list")
    press_for(window, "Save", stored, what)


def main(program_dir, out_dir):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Sites)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    unknowing, knowing = Resolver([]), Resolver([HOST])
    Sites.profile_dns = unknowing.address
    mixed = free_port()
    try:
        with road.Session(out_dir) as session:
            program = road.Program(session, program_dir)
            program.store_patch({"mixed-port": mixed})
            started = program.start()
            try:
                run(session, program, started, server.server_address[1], mixed, unknowing, knowing)
            except Exception:
                program.report(started.pid, f"first DNS asked: {unknowing.queries}",
                               f"second DNS asked: {knowing.queries}", f"HTTP hits: {Sites.hits}")
                raise
    finally:
        server.shutdown()
        unknowing.close()
        knowing.close()
    print("road: settings DNS road passed")


def run(session, program, started, site, mixed, unknowing, knowing):
    base = f"http://127.0.0.1:{site}"
    target = f"http://{HOST}:{site}/"
    app = eventually(lambda: road.application(started.pid), 60, "the program on the accessibility bus")
    window = eventually(lambda: road.find(app, "frame"), 60, "the program's window")
    import_subscription(session, program, window, base + "/sub")
    switch_on(window)
    eventually(lambda: proxied_get(mixed, base + "/ping"), 60, "the mixed port answering")

    # The profile's own nameserver does not know the name: nothing reaches the page.
    def refused():
        status = proxied_get(mixed, target)
        return status is not None and not ok(status) and HOST in unknowing.queries
    eventually(refused, 30, f"{HOST} asked of the profile's nameserver and refused")
    if any(path == "/" for _, path in Sites.hits):
        raise RoadError(f"{HOST} reached the HTTP server before the override: {Sites.hits}")
    session.step("profile-dns")

    keys = Keyboard(session.display)
    open_dns_overrides(window)
    eventually(lambda: showing(window, "No Override entries yet"), 20, '"No Override entries yet"')
    session.step("dns-empty")
    add_override_key(window, keys, program, "Nameserver", "nameserver")
    eventually(lambda: showing(window, "2 items"), 20, 'the "Nameserver" entry with its two default servers')
    session.step("nameserver-added")

    add_list_value(window, keys, "Nameserver", knowing.address,
                   lambda: knowing.address in stored_dns(program)[0].get("nameserver", []),
                   "the second DNS server stored under the app-wide nameservers")
    eventually(lambda: showing(window, "3 items"), 20, 'the "Nameserver" entry with three servers')
    session.step("nameserver-saved")

    # The setup re-applies the profile with the entry; road.test now resolves.
    eventually(lambda: ok(proxied_get(mixed, target)), 90, f"{target} through the mixed port")
    if not any(host.startswith(HOST) for host, _ in Sites.hits):
        raise RoadError(f"the HTTP server saw no request for {HOST}: {Sites.hits}")
    if HOST not in knowing.queries:
        raise RoadError(f"the second DNS server was never asked for {HOST}")
    session.step("reached")


if __name__ == "__main__":
    road.run(main, __doc__)
