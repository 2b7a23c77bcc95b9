#!/usr/bin/python3
"""The proxies road: a loopback subscription of three upstreams (a SOCKS5 proxy, an HTTP proxy
and a Shadowsocks server, each behind a relay of this road's that counts the connections it
carries) and two dead ones (SOCKS5 at a closed port, and at a listener that accepts and never
answers) in one Selector group, applied with the core listening on a mixed port of the road's
own. On the Proxies page each upstream is selected in turn by pressing its card; a request sent
through the mixed port afterwards is carried by the chosen upstream and by no other. The closed
one's own delay test reads "Failed"; the group's delay test then reaches the test address
through every live upstream, each of their cards shows its time, and the silent one's reads
"Timeout", each failed card saying why in its description. Selected, the closed one answers the next request with 502 while its card, marked
selected, still reads "Failed"; the requests page, opened from the dashboard's "Live
connections", shows that request as "Refused" with the core's reason.

Usage: proxies_road.py PROGRAM_DIR OUTPUT_DIR
"""

import http.server
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import road  # noqa: E402
from road import RoadError, eventually, find_all  # noqa: E402
from profiles_road import (USERINFO, free_port, go_to, import_subscription, press_for, pressable,  # noqa: E402
                           proxied_get, program_window, showing, switch_on)

GROUP = "Out"
SS_CIPHER = "aes-128-gcm"
SS_PASSWORD = "road-secret"
DELAY = re.compile(r"^\d+ ms$")
FAILED = re.compile(r"^Failed$")
TIMED_OUT = re.compile(r"^Timeout$")


class Sites(http.server.BaseHTTPRequestHandler):
    """/sub: the subscription (`config` set by the road); /delay: the group's test address;
    anything else: a plain page, what the mixed port fetches."""
    config = b""
    hits = []
    lock = threading.Lock()

    def do_GET(self):
        with Sites.lock:
            Sites.hits.append(self.path)
        if self.path.endswith("/sub"):
            status, body = 200, Sites.config
            headers = [("subscription-userinfo", USERINFO), ("Content-Disposition", "attachment; filename=Sub")]
        elif self.path == "/delay":
            status, body, headers = 204, b"", []
        else:
            status, body, headers = 200, b"through an upstream\n", []
        self.send_response(status)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_HEAD(self):
        self.do_GET()

    def log_message(self, *args):
        pass


class CountingRelay:
    """A loopback TCP relay in front of one upstream server: counts the connections it carries."""

    def __init__(self, target_port):
        self.target_port = target_port
        self._carried = 0
        self._lock = threading.Lock()
        self._listener = socket.socket()
        self._listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self._listener.bind(("127.0.0.1", 0))
        self._listener.listen(64)
        self.port = self._listener.getsockname()[1]
        threading.Thread(target=self._accept, daemon=True).start()

    @property
    def carried(self):
        with self._lock:
            return self._carried

    def close(self):
        try:
            self._listener.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self._listener.close()

    def _accept(self):
        while True:
            try:
                client, _ = self._listener.accept()
            except OSError:
                return
            with self._lock:
                self._carried += 1
            threading.Thread(target=self._serve, args=(client,), daemon=True).start()

    def _serve(self, client):
        try:
            upstream = socket.create_connection(("127.0.0.1", self.target_port), timeout=10)
        except OSError:
            client.close()
            return
        upstream.settimeout(None)
        threading.Thread(target=self._pump, args=(upstream, client), daemon=True).start()
        self._pump(client, upstream)

    @staticmethod
    def _pump(source, sink):
        try:
            while True:
                data = source.recv(65536)
                if not data:
                    break
                sink.sendall(data)
        except OSError:
            pass
        finally:
            for s in (sink, source):
                try:
                    s.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
            source.close()


class Upstreams(road.Managed):
    """The three upstream servers (Debian's microsocks, tinyproxy and ss-server on loopback),
    each ended by its pid, and a counting relay in front of each; and the two dead ones: a port
    where nothing listens ("Shut") and a listener that accepts and never reads or writes
    ("Mute")."""

    NAMES = ("S5", "HP", "SS")
    DEAD = ("Shut", "Mute")

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="road-upstreams-")
        self.processes = []
        self.relays = {}
        self.shut_port = free_port()
        self.mute = socket.socket()
        self.mute.bind(("127.0.0.1", 0))
        self.mute.listen(16)

    def _spawn(self, argv, port):
        log = open(os.path.join(self.folder, argv[0] + ".log"), "ab")
        p = subprocess.Popen(argv, start_new_session=True, stdout=log, stderr=log, stdin=subprocess.DEVNULL)
        log.close()
        self.processes.append(p)

        def listening():
            if p.poll() is not None:
                raise RoadError(f"{argv[0]} ended with {p.returncode}")
            with socket.socket() as s:
                return s.connect_ex(("127.0.0.1", port)) == 0
        eventually(listening, 30, f"{argv[0]} listening on {port}")

    def _start(self):
        missing = [t for t in ("microsocks", "tinyproxy", "ss-server") if shutil.which(t) is None]
        if missing:
            print("road: skipped, missing " + ", ".join(missing) + " (scripts/install-deps installs them)")
            sys.exit(road.SKIPPED)
        socks, http_proxy, ss = free_port(), free_port(), free_port()
        self._spawn(["microsocks", "-i", "127.0.0.1", "-p", str(socks)], socks)
        conf = os.path.join(self.folder, "tinyproxy.conf")
        with open(conf, "w") as f:
            f.write(f"Port {http_proxy}\nListen 127.0.0.1\nAllow 127.0.0.1\nMaxClients 50\nLogLevel Critical\n")
            if os.getuid() == 0:
                f.write("User nobody\nGroup nogroup\n")
        self._spawn(["tinyproxy", "-d", "-c", conf], http_proxy)
        self._spawn(["ss-server", "-s", "127.0.0.1", "-p", str(ss), "-k", SS_PASSWORD, "-m", SS_CIPHER], ss)
        for name, port in zip(self.NAMES, (socks, http_proxy, ss)):
            self.relays[name] = CountingRelay(port)

    def counts(self):
        return {name: relay.carried for name, relay in self.relays.items()}

    def config(self, test_url):
        r = self.relays
        return (f"proxies:\n"
                f"  - {{name: S5, type: socks5, server: 127.0.0.1, port: {r['S5'].port}}}\n"
                f"  - {{name: HP, type: http, server: 127.0.0.1, port: {r['HP'].port}}}\n"
                f"  - {{name: SS, type: ss, server: 127.0.0.1, port: {r['SS'].port}, cipher: {SS_CIPHER}, "
                f"password: {SS_PASSWORD}}}\n"
                f"  - {{name: Shut, type: socks5, server: 127.0.0.1, port: {self.shut_port}}}\n"
                f"  - {{name: Mute, type: socks5, server: 127.0.0.1, port: {self.mute.getsockname()[1]}}}\n"
                f"proxy-groups:\n"
                f"  - {{name: {GROUP}, type: select, url: '{test_url}', proxies: [S5, HP, SS, Shut, Mute]}}\n"
                f"rules:\n  - MATCH,{GROUP}\n").encode()

    def close(self):
        self.mute.close()
        for relay in self.relays.values():
            relay.close()
        for p in reversed(self.processes):
            road._end(p)
        self.processes.clear()
        shutil.rmtree(self.folder, ignore_errors=True)


def proxy_card(window, name):
    """The proxy's card: a push button whose first line is the proxy's name."""
    for a in find_all(window, "push button"):
        lines = road.lines_of(a)
        if lines and lines[0] == name:
            return a
    return None


def card_delay(window, name, shown=DELAY):
    """What the proxy's card shows as its delay when it matches `shown` (by default a time,
    "12 ms"), or None."""
    card = proxy_card(window, name)
    if card is None:
        return None
    for a in road.walk(card):
        for line in road.lines_of(a):
            if shown.match(line):
                return line
    return None


def card_says(window, name, why):
    """Whether the proxy's card holds an accessible whose description holds `why` (a failed
    delay's reason)."""
    card = proxy_card(window, name)
    return card is not None and any(why in (a.description or "") for a in road.walk(card))


def card_delay_test(window, name):
    """The proxy card's own "Delay test" (its lightning while no delay is known), or None."""
    card = proxy_card(window, name)
    if card is None:
        return None
    for a in road.walk(card):
        if a is not card and road.role(a) == "push button" and "Delay test" in (a.name, a.description):
            return a
    return None


def group_delay_test(window):
    """The unfolded group header's "Delay test", not a card's own."""
    for a in find_all(window, "push button"):
        if "Delay test" in (a.name, a.description) and proxy_card_of(window, a) is None:
            return a
    return None


def proxy_card_of(window, accessible):
    """The card `accessible` is inside, or None."""
    a = accessible
    while a is not None:
        lines = road.lines_of(a)
        if road.role(a) == "push button" and lines and lines[0] in Upstreams.NAMES + Upstreams.DEAD:
            return a
        a = a.parent
    return None


def header_button(window, name):
    """The group header's own button named `name` (the sidebar has a "Collapse" too)."""
    for a in find_all(window, "push button", name):
        parent = a.parent
        if parent is not None and GROUP in road.lines_of(parent):
            return a
    return None


def unfold_group(window, expand="Expand", collapse="Collapse"):
    """The group unfolded on the Proxies page (the list form folds it until its header unfolds it;
    it stays as it was left)."""
    eventually(lambda: header_button(window, collapse) or header_button(window, expand), 60, "the group's header")
    road.press_until_effect(lambda: header_button(window, expand), lambda: header_button(window, collapse),
                            "the group unfolded", timeout=60)


def select_card(window, name):
    """Presses the proxy's card until it is marked selected."""
    road.press_until_effect(lambda: proxy_card(window, name),
                            lambda: road.has_state(proxy_card(window, name), road.atspi().STATE_SELECTED),
                            f'the card of "{name}" marked selected')


def carried_by(upstreams, mixed, url):
    """Sends one request through the mixed port; the upstreams that carried it (by their
    counts), or None when it did not come back 200."""
    before = upstreams.counts()
    status = proxied_get(mixed, url)
    after = upstreams.counts()
    carried_by.last = status
    if status is None or " 200" not in status:
        return None
    return [name for name in Upstreams.NAMES if after[name] > before[name]]


def main(program_dir, out_dir):
    with Upstreams() as upstreams:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Sites)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        base = f"http://127.0.0.1:{server.server_address[1]}"
        Sites.config = upstreams.config(base + "/delay")
        mixed = free_port()
        try:
            with road.Session(out_dir) as session:
                program = road.Program(session, program_dir)
                # A mixed port of this road's own; delay tests of groups without an address of
                # their own would reach this one, on loopback too.
                program.store_patch({"mixed-port": mixed, "test-url": base + "/delay"})
                started = program.start()
                try:
                    run(session, program, started, upstreams, base, mixed)
                except Exception:
                    program.report(started.pid, f"road: upstream counts {upstreams.counts()}; the site saw {Sites.hits}; "
                                   f"the mixed port's last answer {getattr(carried_by, 'last', None)!r}")
                    raise
        finally:
            server.shutdown()
    print("road: proxies road passed")


def run(session, program, started, upstreams, base, mixed):
    window = program_window(started, 120)
    import_subscription(session, program, window, base + "/sub")
    switch_on(window, 120)
    # The group starts on its first member: the mixed port answers through the SOCKS5 upstream.
    eventually(lambda: carried_by(upstreams, mixed, base + "/first") == ["S5"], 120,
               "the mixed port answering through S5")
    session.step("applied")

    # The list form shows the group folded: its header unfolds it.
    go_to(window, "Proxies", lambda: header_button(window, "Expand") or header_button(window, "Collapse"))
    unfold_group(window)
    eventually(lambda: group_delay_test(window), 60, "the group's delay test")
    for name in Upstreams.NAMES + Upstreams.DEAD:
        eventually(lambda: proxy_card(window, name), 60, f'the card of "{name}"')
    session.step("proxies")

    for n, name in enumerate(("HP", "SS", "S5")):
        select_card(window, name)
        # The core is told after the selection's debounce: until then requests take the last pick.
        eventually(lambda: carried_by(upstreams, mixed, f"{base}/switch/{n}") == [name], 60,
                   f"a request carried by {name} once selected")
        path = f"/through/{name}"
        carriers = carried_by(upstreams, mixed, base + path)
        if carriers != [name] or path not in Sites.hits:
            raise RoadError(f"with {name} selected the request was carried by {carriers}; the site saw {Sites.hits}")
        session.step("selected-" + name)

    # The closed upstream's own test: its failure, not the lightning of an untested proxy.
    road.press_until_effect(lambda: card_delay_test(window, "Shut"), lambda: card_delay(window, "Shut", FAILED),
                            '"Failed" on the card of "Shut"', timeout=60, again=15)
    if card_delay_test(window, "Mute") is None:
        raise RoadError('the untested "Mute" no longer offers its delay test')
    session.step("failed")

    before = upstreams.counts()
    delay_hits = Sites.hits.count("/delay")
    # A test holds the silent upstream until its time-out: the press is made again only after it.
    times = road.press_until_effect(lambda: group_delay_test(window),
                                    lambda: all(card_delay(window, name) for name in Upstreams.NAMES)
                                    and {name: card_delay(window, name) for name in Upstreams.NAMES},
                                    "a time on every card", timeout=120, again=40)
    eventually(lambda: card_delay(window, "Mute", TIMED_OUT), 60, '"Timeout" on the card of "Mute"')
    if not card_delay(window, "Shut", FAILED):
        raise RoadError('after the group\'s test the card of "Shut" no longer reads "Failed"')
    # Each failed card says why, as the core tells it.
    for name, why in (("Shut", "Connection refused"), ("Mute", "no answer within")):
        eventually(lambda: card_says(window, name, why), 20, f'the card of "{name}" saying "{why}"')
    after = upstreams.counts()
    idle = [name for name in Upstreams.NAMES if after[name] <= before[name]]
    if idle or Sites.hits.count("/delay") - delay_hits < len(Upstreams.NAMES):
        raise RoadError(f"the delay test did not reach the test address through every upstream: "
                        f"counts {before} -> {after}, {Sites.hits.count('/delay') - delay_hits} tests arrived")
    print(f"road: delays {times}")
    session.step("delays")

    # Selected, the closed upstream fails the next request; its card says why.
    select_card(window, "Shut")
    eventually(lambda: carried_by(upstreams, mixed, base + "/dead") is None and " 502" in (carried_by.last or ""), 60,
               'the mixed port answering 502 through "Shut"')
    if not card_delay(window, "Shut", FAILED):
        raise RoadError('the selected "Shut" no longer reads "Failed"')
    session.step("selected-dead")

    # The failed request on the requests page, under every status (it is closed).
    open_requests(window)
    every_status(window)
    eventually(lambda: showing(window, "Refused"), 30, 'the request through "Shut" shown "Refused"')
    eventually(lambda: any("Connection refused" in (a.name or "") for a in road.walk(window)), 20,
               'the request through "Shut" saying "Connection refused"')
    session.step("refused")


def open_requests(window):
    """The requests page from the dashboard's "Live connections" (on the status Active)."""
    go_to(window, "Dashboard", lambda: pressable(window, "Live connections"))
    press_for(window, "Live connections", lambda: showing(window, "Connections") and pressable(window, "Active"),
              "the requests page")


def every_status(window):
    """The open requests page's status turned from "Active" to "All": its menu (a check box for
    each status) opened, and "All" pressed until the menu has gone and the status reads "All"."""
    press_for(window, "Active", lambda: pressable(window, "All"), 'the status menu\'s "All"')
    press_for(window, "All", lambda: pressable(window, "All") and not pressable(window, "Active"), 'the status "All"')


if __name__ == "__main__":
    road.run(main, __doc__)
