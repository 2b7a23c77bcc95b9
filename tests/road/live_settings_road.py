#!/usr/bin/python3
"""The live settings road: a loopback subscription (its group "Out" holds DIRECT, its own DNS a
loopback server that does not know "road.test") applied with the proxy started. Through the
window, in turn: Tools → General → Port moves the mixed port; "Allow LAN" is switched on and off
again; the dashboard's outbound mode card goes to Global, Direct and back to Rule; Tools →
Advanced configuration → DNS adds a "Nameserver" entry with a second loopback DNS server that
knows "road.test". After each change the road reads the running core's own listening sockets
(its descriptors matched against /proc/net/tcp and tcp6) and sends a request through the mixed
port to the road's HTTP server in a tunnel it holds open while it reads the core's record of it
(the chain of proxies and groups it went through); for DNS, which of the two servers the core
asked and that the name then reaches the HTTP server.

Usage: live_settings_road.py PROGRAM_DIR OUTPUT_DIR
"""

import http.server
import json
import os
import socket
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import road  # noqa: E402
from road import RoadError, press_until_effect, reach, start_proxy, wait_until  # noqa: E402
from general_port_road import form_port, mixed_port_field, stored_mixed_port  # noqa: E402
from profiles_road import Keyboard, focused_field, free_port, go_to, import_subscription, pressable, showing  # noqa: E402
from settings_dns_road import HOST, Resolver, last_pressable, stored_dns  # noqa: E402
import settings_dns_road  # noqa: E402


class Sites(settings_dns_road.Sites):
    """The subscription and the pages; an answer leaves the connection open (HTTP/1.1), so that
    the core still holds its record while the road reads it."""
    protocol_version = "HTTP/1.1"


def stored_patch(program):
    raw = program.preferences()
    return json.loads(json.loads(raw)["ovprefs.config"]).get("patchClashConfig", {}) if raw else {}


def _address(hex_address):
    """An address of /proc/net/tcp{,6}: 32-bit words in the host's (little-endian) order."""
    raw = bytes.fromhex(hex_address)
    words = b"".join(raw[i:i + 4][::-1] for i in range(0, len(raw), 4))
    return socket.inet_ntop(socket.AF_INET if len(raw) == 4 else socket.AF_INET6, words)


def core_listeners(pid):
    """The (address, port) pairs the process `pid` listens on over TCP: its socket descriptors
    matched against the listening entries of /proc/<pid>/net/tcp and tcp6."""
    inodes = set()
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            target = os.readlink(f"/proc/{pid}/fd/{fd}")
        except OSError:
            continue  # closed meanwhile
        if target.startswith("socket:["):
            inodes.add(target[len("socket:["):-1])
    found = set()
    for table in ("tcp", "tcp6"):
        with open(f"/proc/{pid}/net/{table}") as f:
            next(f)
            for line in f:
                fields = line.split()
                if fields[3] == "0A" and fields[9] in inodes:  # LISTEN
                    address, port = fields[1].split(":")
                    found.add((_address(address), int(port, 16)))
    return found


class Route:
    """A GET of http://HOST:PORT/routed through a CONNECT tunnel to the mixed port at `via`,
    held open until closed: the status line of the answer, and the core's record of it."""

    def __init__(self, control, via, mixed, host, port):
        self.control, self.host, self.port = control, host, port
        self.sock = socket.create_connection((via, mixed), timeout=10)
        self.sock.sendall(f"CONNECT {host}:{port} HTTP/1.1\r\nHost: {host}:{port}\r\n\r\n".encode())
        self.tunnel = self._head()
        self.status = None
        if " 200" in self.tunnel:
            self.sock.sendall(f"GET /routed HTTP/1.1\r\nHost: {host}:{port}\r\n\r\n".encode())
            self.status = self._head()

    def _head(self):
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = self.sock.recv(4096)
            if not chunk:
                break
            head += chunk
        return head.split(b"\r\n", 1)[0].decode(errors="replace")

    def record(self):
        """The core's record of this tunnel (its destination and the tunnel's own source port)."""
        source = str(self.sock.getsockname()[1])
        for c in self.control.send("connections") or []:
            m = c.get("metadata", {})
            if str(m.get("destinationPort")) == str(self.port) and str(m.get("sourcePort")) == source:
                return c
        return None

    def close(self):
        self.sock.close()


def routed(control, mixed, host, port, via="127.0.0.1"):
    """(the answer's status line, the record's chains, the record's host) of one request; the
    record is waited for while the tunnel stays open."""
    route = Route(control, via, mixed, host, port)
    try:
        if route.status is None:
            return route.tunnel, None, None
        record = wait_until(route.record, 30, f"the core's record of the request to {host}:{port}")
        return route.status, record.get("chains"), record.get("metadata", {}).get("host")
    finally:
        route.close()


class Servers(road.Managed):
    """The road's HTTP server and its two loopback DNS servers: the profile's own, which does
    not know HOST, and the one the DNS page adds, which does."""

    def _start(self):
        self.http = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Sites)
        threading.Thread(target=self.http.serve_forever, daemon=True).start()
        self.site = self.http.server_address[1]
        self.unknowing, self.knowing = Resolver([]), Resolver([HOST])
        settings_dns_road.Sites.profile_dns = self.unknowing.address  # the subscription's body reads it there

    def notes(self):
        return [f"the profile's DNS asked: {self.unknowing.queries}", f"the added DNS asked: {self.knowing.queries}",
                f"HTTP hits: {Sites.hits}"]

    def close(self):
        for name in ("unknowing", "knowing"):
            if hasattr(self, name):
                getattr(self, name).close()
        if hasattr(self, "http"):
            self.http.shutdown()


def main(program_dir, out_dir):
    mixed = free_port()
    with Servers() as servers, road.Session(out_dir) as session:
        control = road.TestControl(os.path.join(session.home, "control.sock"))
        program = road.Program(session, program_dir, extra_env={"OV_TEST_CONTROL_SOCKET": control.path})
        program.store_patch({"mixed-port": mixed})
        started = program.start()
        try:
            run(session, program, started, control, servers, mixed)
        except Exception:
            program.report(started.pid, *servers.notes())
            raise
    print("road: live settings road passed")


def run(session, program, started, control, servers, mixed):
    site, unknowing, knowing = servers.site, servers.unknowing, servers.knowing
    window = road.eventually(lambda: road.find(road.application(started.pid), "frame"), 60, "the program's window")
    import_subscription(session, program, window, f"http://127.0.0.1:{site}/sub")
    start_proxy(window)
    core = wait_until(lambda: (control.send("status") or {}).get("corePid"), 60, "the core's pid")
    listens = lambda: core_listeners(core)  # noqa: E731
    wait_until(lambda: ("127.0.0.1", mixed) in listens(), 60, f"the core listening on 127.0.0.1:{mixed}")
    expect_route(control, mixed, "127.0.0.1", site, ["DIRECT", "Out"], "the rule's group")
    session.step("started")

    # The mixed port, typed anew in the ports form: the core's listener moves, the old one goes.
    keys = Keyboard(session.display)
    go_to(window, "Tools")
    press_until_effect(lambda: pressable(window, "General"), lambda: pressable(window, "Allow LAN"), "the general page")
    press_until_effect(lambda: pressable(window, "Port"), lambda: showing(window, "TProxy port"), "the ports form")
    give_keyboard(window, lambda: mixed_port_field(window), "the mixed port's field")
    keys._key("End")
    for _ in range(6):
        keys._key("BackSpace")
    wait_until(lambda: showing(window, "Mixed port cannot be empty"), 20, "the emptied field's message")
    moved = form_port({mixed})
    keys.type(str(moved) + "\n")
    wait_until(lambda: stored_mixed_port(program) == moved, 30, f"the mixed port {moved} stored")
    wait_until(lambda: listens() == {("127.0.0.1", moved)}, 60, f"the core listening on 127.0.0.1:{moved} alone")
    expect_route(control, moved, "127.0.0.1", site, ["DIRECT", "Out"], "the moved port")
    session.step("mixed-port")

    # Allow LAN: the listener on every address, a client of another address served; then off again.
    press_until_effect(lambda: pressable(window, "Allow LAN"), lambda: stored_patch(program).get("allow-lan") is True,
                       '"Allow LAN" stored on', again=15)
    wait_until(lambda: listens() == {("0.0.0.0", moved)}, 60, f"the core listening on 0.0.0.0:{moved}")
    expect_route(control, moved, "127.0.0.1", site, ["DIRECT", "Out"], "a client of 127.0.0.2", via="127.0.0.2")
    session.step("allow-lan-on")
    press_until_effect(lambda: pressable(window, "Allow LAN"), lambda: stored_patch(program).get("allow-lan") is False,
                       '"Allow LAN" stored off', again=15)
    wait_until(lambda: listens() == {("127.0.0.1", moved)}, 60, f"the core back on 127.0.0.1:{moved}")
    session.step("allow-lan-off")
    press_until_effect(lambda: pressable(window, "Close") or pressable(window, "Back"), lambda: not pressable(window, "Allow LAN"),
                       "the general page closed")

    # The outbound mode: Global goes through the GLOBAL group, Direct through no group, Rule
    # through the rule's group again; the listener stays.
    reach(window, "Dashboard", lambda: pressable(window, "Global"))
    for label, mode, chains in (("Global", "global", ["DIRECT", "GLOBAL"]), ("Direct", "direct", ["DIRECT"]),
                                ("Rule", "rule", ["DIRECT", "Out"])):
        press_until_effect(lambda: pressable(window, label), lambda: stored_patch(program).get("mode") == mode,
                           f"the mode {mode} stored")
        wait_until(lambda: route_chains(control, moved, site) == chains, 60, f"requests going through {chains} in {mode} mode")
        if listens() != {("127.0.0.1", moved)}:
            raise RoadError(f"the listener changed with the mode: {listens()}")
        session.step(f"mode-{mode}")

    # A DNS nameserver: before, the profile's own server refuses the name; the app-wide entry adds
    # the server that knows it, the profile is applied again, and the name reaches the page.
    def refused():
        return route_status(control, moved, HOST, site) != "HTTP/1.1 200 OK" and HOST in unknowing.queries
    wait_until(refused, 60, f"{HOST} asked of the profile's nameserver and not reached")
    add_app_nameserver(session, program, window, keys, knowing.address)
    wait_until(lambda: route_status(control, moved, HOST, site) == "HTTP/1.1 200 OK", 90, f"{HOST} reached after the entry")
    if HOST not in knowing.queries:
        raise RoadError(f"the second DNS server was never asked for {HOST}")
    if not any(host.startswith(HOST) for host, _ in Sites.hits):
        raise RoadError(f"the HTTP server saw no request for {HOST}: {Sites.hits}")
    if listens() != {("127.0.0.1", moved)}:
        raise RoadError(f"the listener changed with the nameserver: {listens()}")
    session.step("nameserver")


def give_keyboard(window, find_field, what):
    """The keyboard for the field `find_field()` finds, its focus taken until a text field has it."""
    press_until_effect(lambda: None if focused_field(window) else find_field(), lambda: focused_field(window),
                       f"{what} with the keyboard", act=lambda field: field.queryComponent().grabFocus())


def expect_route(control, mixed, host, site, chains, what, via="127.0.0.1"):
    status, seen, _ = routed(control, mixed, host, site, via)
    if status != "HTTP/1.1 200 OK" or seen != chains:
        raise RoadError(f"{what}: the request through {via}:{mixed} answered {status!r} by way of {seen}, not {chains}")


def route_chains(control, mixed, site):
    status, chains, _ = routed(control, mixed, "127.0.0.1", site)
    return chains if status == "HTTP/1.1 200 OK" else None


def route_status(control, mixed, host, site):
    return routed(control, mixed, host, site)[0]


def add_app_nameserver(session, program, window, keys, address):
    """Tools → Advanced configuration → DNS: the empty page's "Add override entry" adds
    "Nameserver" (its two default servers), whose list sheet gets `address` and is saved."""
    go_to(window, "Tools")
    press_until_effect(lambda: pressable(window, "Advanced configuration"), lambda: pressable(window, "DNS"), "the hub")
    press_until_effect(lambda: pressable(window, "DNS"), lambda: showing(window, "No Override entries yet"), "the DNS page")
    press_until_effect(lambda: pressable(window, "Add override entry"), lambda: pressable(window, "Nameserver"), "the add sheet")
    press_until_effect(lambda: pressable(window, "Nameserver"), lambda: "nameserver" in stored_dns(program)[1],
                       '"nameserver" among the stored override keys')
    # Picking keeps the sheet open; it leaves with Escape.
    press_until_effect(lambda: pressable(window, "Use system hosts"), lambda: showing(window, "2 items"),
                       'the sheet closed on the "Nameserver" entry', act=lambda _: keys._key("Escape"))
    session.step("nameserver-entry")
    press_until_effect(lambda: pressable(window, "Nameserver"), lambda: pressable(window, "Add"), "the nameserver list")
    # The bar's add opens a menu of "Add" and "Quick edit"; its "Add" is the last one listed.
    press_until_effect(lambda: pressable(window, "Add"), lambda: pressable(window, "Quick edit"), "the add menu")
    press_until_effect(lambda: last_pressable(window, "Add"), lambda: road.find(window, "dialog"), "the entry dialog")
    give_keyboard(window, lambda: road.find(road.find(window, "dialog"), "text"), "the entry dialog's field")
    keys.type(address)
    press_until_effect(lambda: pressable(window, "Confirm"), lambda: showing(window, address), "the new server in the list")
    press_until_effect(lambda: pressable(window, "Save"), lambda: address in stored_dns(program)[0].get("nameserver", []),
                       "the server stored under the app-wide nameservers")
    session.step("nameserver-saved")


if __name__ == "__main__":
    road.run(main, __doc__)
