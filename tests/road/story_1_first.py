#!/usr/bin/python3
"""The story's first road, on a fresh data folder: the disclaimer's "Exit" ends the program
storing nothing, and "Agree" at the next start shows the dashboard. The status card's "Start"
does nothing while no profile exists. The dashboard's profile card opens the profiles sheet,
whose link form refuses a link that is none and then takes a loopback subscription of five
upstreams (SOCKS5, HTTP, Shadowsocks, Trojan and VMess servers this road starts, each behind
a relay that counts what it carries) in one Selector group. The proxy is started from the
dashboard; each upstream is selected on the Proxies page in turn and a request through the mixed
port is answered by the road's sink, carried by that upstream alone; a request to a port where
nothing listens is refused. The requests page, opened from the dashboard's connection stats,
lists the requests with the refused one, and a search that matches nothing says so.

Usage: story_1_first.py PROGRAM_DIR OUTPUT_DIR
"""

import http.server
import json
import os
import socket
import sys
import threading
import uuid

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import road  # noqa: E402
from road import RoadError, eventually  # noqa: E402
from consent_road import accepted_version, consent_shown  # noqa: E402
from first_road import shows_page  # noqa: E402
from profiles_road import (Keyboard, cards, close_profiles, free_port, go_to, open_add_menu,  # noqa: E402
                           open_link_form, open_profiles, press_for, pressable, program_window, showing,
                           submit_link_form)
from proxies_road import (GROUP, CountingRelay, Sites, Upstreams, every_status, header_button, open_requests,  # noqa: E402
                          select_card, unfold_group)
from requests_road import leave_requests, search_requests  # noqa: E402
from story_common import eventually_text, run_story, text  # noqa: E402

NAMES = ("S5", "HP", "SS", "TJ", "VM")
TROJAN_PASSWORD = "story-trojan"
HERE = os.path.dirname(os.path.abspath(__file__))
# What the road's sink answers every page with.
ANSWER = "through an upstream\n"


class FiveUpstreams(Upstreams):
    """The three upstreams of the proxies road, with a Trojan server (trojan, the road's own
    certificate) and a VMess server (v2ray) beside them, each behind a counting relay."""

    def __init__(self, fallback_port):
        super().__init__()
        self.fallback_port = fallback_port
        self.vmess_id = str(uuid.uuid4())

    def _start(self):
        missing = [t for t in ("trojan", "v2ray") if not _which(t)]
        if missing:
            print("road: skipped, missing " + ", ".join(missing) + " (scripts/install-deps installs them)")
            sys.exit(road.SKIPPED)
        super()._start()
        trojan, vmess = free_port(), free_port()
        trojan_conf = os.path.join(self.folder, "trojan.json")
        with open(trojan_conf, "w") as f:
            json.dump({"run_type": "server", "local_addr": "127.0.0.1", "local_port": trojan,
                       "remote_addr": "127.0.0.1", "remote_port": self.fallback_port, "password": [TROJAN_PASSWORD],
                       "log_level": 3, "ssl": {"cert": os.path.join(HERE, "capture_origin.crt"),
                                               "key": os.path.join(HERE, "capture_origin.key")}}, f)
        self._spawn(["trojan", "-c", trojan_conf], trojan)
        v2ray_conf = os.path.join(self.folder, "v2ray.json")
        with open(v2ray_conf, "w") as f:
            json.dump({"log": {"loglevel": "error", "access": "none"},
                       "inbounds": [{"listen": "127.0.0.1", "port": vmess, "protocol": "vmess",
                                     "settings": {"clients": [{"id": self.vmess_id, "alterId": 0}]}}],
                       "outbounds": [{"protocol": "freedom"}]}, f)
        self._spawn(["v2ray", "-config", v2ray_conf], vmess)
        self.relays["TJ"] = CountingRelay(trojan)
        self.relays["VM"] = CountingRelay(vmess)

    def config(self, test_url):
        r = self.relays
        return (f"proxies:\n"
                f"  - {{name: S5, type: socks5, server: 127.0.0.1, port: {r['S5'].port}}}\n"
                f"  - {{name: HP, type: http, server: 127.0.0.1, port: {r['HP'].port}}}\n"
                f"  - {{name: SS, type: ss, server: 127.0.0.1, port: {r['SS'].port}, cipher: aes-128-gcm, "
                f"password: road-secret}}\n"
                f"  - {{name: TJ, type: trojan, server: 127.0.0.1, port: {r['TJ'].port}, password: {TROJAN_PASSWORD}, "
                f"sni: gbk.test, skip-cert-verify: true}}\n"
                f"  - {{name: VM, type: vmess, server: 127.0.0.1, port: {r['VM'].port}, uuid: {self.vmess_id}, "
                f"alterId: 0, cipher: auto}}\n"
                f"proxy-groups:\n"
                f"  - {{name: {GROUP}, type: select, url: '{test_url}', proxies: [{', '.join(NAMES)}]}}\n"
                f"rules:\n  - MATCH,{GROUP}\n").encode()


def _which(tool):
    import shutil
    return shutil.which(tool)


def fetch(mixed, url):
    """GET `url` through the mixed port as an HTTP proxy: (status line, body), or None."""
    try:
        with socket.create_connection(("127.0.0.1", mixed), timeout=5) as s:
            s.sendall(f"GET {url} HTTP/1.1\r\nHost: {url.split('/')[2]}\r\nConnection: close\r\n\r\n".encode())
            reply = b""
            while True:
                data = s.recv(65536)
                if not data:
                    break
                reply += data
    except OSError:
        return None
    head, _, body = reply.partition(b"\r\n\r\n")
    return head.split(b"\r\n", 1)[0].decode(errors="replace"), body.decode(errors="replace")


def carried(upstreams, mixed, url):
    """One request through the mixed port: the upstreams that carried it, or None unless the
    sink's answer came back."""
    before = upstreams.counts()
    answer = fetch(mixed, url)
    after = upstreams.counts()
    path = "/" + url.split("/", 3)[3]
    if not answer or " 200" not in answer[0] or answer[1] != ANSWER or path not in Sites.hits:
        carried.last = answer
        return None
    return [name for name in NAMES if after[name] > before[name]]


def main(session, program, story):
    story.begin()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Sites)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sink = server.server_address[1]
    base = f"http://127.0.0.1:{sink}"
    started = None
    try:
        with FiveUpstreams(sink) as upstreams:
            Sites.config = upstreams.config(base + "/delay")
            started = consent(session, program)
            try:
                story_of(session, program, story, started, upstreams, base)
            except Exception:
                print(f"road: upstream counts {upstreams.counts()}; the sink saw {Sites.hits}; "
                      f"the last answer {getattr(carried, 'last', None)!r}", file=sys.stderr)
                raise
    finally:
        server.shutdown()
    print("road: story 1 (first day) passed")
    return started


def consent(session, program):
    """Step 1: "Exit" refuses the disclaimer; "Agree" at the next start accepts it."""
    first = program.start()
    window = program_window(first)
    eventually(lambda: consent_shown(window), 60, 'the disclaimer with "Agree" and "Exit"')
    session.step("disclaimer")
    press_for(window, "Exit", lambda: first.poll() is not None, '"Exit" ending the program', timeout=60, again=20)
    code = first.wait()
    if code != 0 or accepted_version(program) != 0:
        raise RoadError(f'"Exit" ended the program with {code}, storing consent {accepted_version(program)}')

    started = program.start()
    window = program_window(started)
    eventually(lambda: consent_shown(window), 60, "the disclaimer asked again")
    press_for(window, "Agree", lambda: shows_page(window, "Dashboard", "Dashboard"), '"Dashboard" after "Agree"',
              timeout=60)
    eventually(lambda: accepted_version(program) == 1, 30, "the consent stored")
    session.step("agreed")
    return started


def story_of(session, program, story, started, upstreams, base):
    keys = Keyboard(session.display)
    window = program_window(started)
    mixed = program.config().get("patchClashConfig", {}).get("mixed-port", 7890)

    # Step 3's refusal first: with no profile "Start" offers no press.
    eventually(lambda: showing(window, "Not running"), 60, '"Not running" on a fresh data folder')
    eventually(lambda: road.find(window, "push button", "Start"), 30, 'the status card\'s "Start"')
    if pressable(window, "Start") or pressable(window, "Stop"):
        raise RoadError('"Start" can be pressed with no profile')

    # Step 2: the profile card, the sheet, the link form.
    open_profiles(window)
    eventually(lambda: showing(window, "No Profiles yet"), 30, "the profiles sheet")
    open_add_menu(window)
    open_link_form(window)
    submit_link_form(window, keys, "story")
    refused = text("invalidLinkTip")
    eventually_text(window, refused, 20, f'the link form saying "{refused}"')
    session.step("link-refused")
    link = eventually(lambda: link_field(window), 20, "the link field")
    link.queryComponent().grabFocus()
    eventually(lambda: road.has_state(link, road.atspi().STATE_FOCUSED), 20, "the link field with the keyboard")
    for _ in range(len("story")):
        keys._key("BackSpace")
    submit_link_form(window, keys, base + "/sub")
    eventually(lambda: cards(window), 120, "the subscription's card")
    eventually(lambda: "setup ===> Sub" in program.log(), 120, "the core set up with the subscription")
    session.step("subscribed")
    close_profiles(window)

    # Step 3: the proxy on from the dashboard.
    road.start_proxy(window)
    eventually(lambda: carried(upstreams, mixed, base + "/first") == ["S5"], 120, "the sink answering through S5")
    session.step("started")

    # Step 4: each upstream selected in turn.
    go_to(window, "Proxies", lambda: header_button(window, "Expand") or header_button(window, "Collapse"))
    unfold_group(window)
    for name in ("HP", "SS", "TJ", "VM", "S5"):
        select_card(window, name)
        # The core is told after the selection's debounce: until then requests take the last pick.
        eventually(lambda: carried(upstreams, mixed, f"{base}/switch/{name}") == [name], 60,
                   f"a request carried by {name} once selected")
        if carried(upstreams, mixed, f"{base}/through/{name}") != [name]:
            raise RoadError(f"with {name} selected a request was carried by others: {upstreams.counts()}")
        session.step("selected-" + name)
    # The refused value: a port where nothing listens answers no page.
    nowhere = free_port()
    answer = fetch(mixed, f"http://127.0.0.1:{nowhere}/")
    if answer and " 200" in answer[0]:
        raise RoadError(f"a port where nothing listens answered {answer!r}")

    # Step 5: the requests page from the dashboard's connection stats, every status shown. A walk
    # of the page's tree is slow with many rows: a search narrows them first, and each wait reads
    # the tree once.
    open_requests(window)
    every_status(window)
    search_requests(window, keys, "")
    # A search of "host:port" reads as a condition: the port alone is searched.
    sink = f"127.0.0.1:{sink_port(base)}"
    keys.type(str(sink_port(base)))
    rows = eventually(lambda: (lambda found: len(found) >= len(NAMES) + 1 and found)(rows_of(window, sink)), 30,
                      f"a row of {sink} for every request to the sink")
    session.step("requests")
    # The SOCKS5 upstream's refusal (its reply 5) reaches the core as a refused connection.
    failed = text("failureRefused")
    for _ in str(sink_port(base)):
        keys._key("BackSpace")
    keys.type(str(nowhere))
    eventually(lambda: [row for row in rows_of(window, f"127.0.0.1:{nowhere}") if failed in row], 30,
               f'the request to {nowhere} listed as "{failed}"')
    session.step("requests-refused")
    keys.type("9")
    nothing = text("noSearchResults")
    eventually(lambda: showing(window, nothing), 20, f'"{nothing}" for a search that matches no request')
    session.step("requests-none")
    print(f"road: {len(rows)} rows of the sink's requests")
    leave_requests(window, keys)
    story.note(subscription=base + "/sub", selected="S5")


def rows_of(window, host):
    """The lines of every row that shows `host`, read in one walk."""
    return [lines for a in road.walk(window) if road.role(a) == "push button"
            for lines in [road.lines_of(a)] if host in lines]


def sink_port(base):
    return int(base.rsplit(":", 1)[1])


def link_field(window):
    """The link form's link field: the text field that is no password field, after the name's."""
    fields = [a for a in road.walk(window) if road.role(a) == "text"]
    return fields[1] if len(fields) > 1 else None


if __name__ == "__main__":
    run_story(main, __doc__)
