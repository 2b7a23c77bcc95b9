#!/usr/bin/python3
"""The dashboard road: on a fresh data folder the dashboard reads "Not running"; the profile card
("Add profile") opens the profiles sheet, where a loopback subscription is imported; the card then shows
the subscription's usage from its header; the proxy is started from the dashboard: "Start" turns into
"Stop", and with no reachable IP service the status card reads "Check failed"; traffic fetched
through the mixed port moves the speed cards off "0 B/s" and the connection stats off 0; "Live
connections" opens the requests page on the active connections; "Global" on the outbound mode card
stores the global mode; "Live status" opens the deck on "Core running", whose "Force restart"
turns the card into its question and "Cancel" turns it back; nothing under the open deck can be
pressed, and Escape closes it; "Edit dashboard" moves the
outbound mode card to the end (removed and added back), "Done" leaves edit mode, and the order
stays after the program starts again.

Usage: dashboard_road.py PROGRAM_DIR OUTPUT_DIR
"""

import http.server
import json
import os
import re
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import road  # noqa: E402
from road import RoadError, eventually  # noqa: E402
from profiles_road import (CONFIG, USERINFO, Keyboard, cards, free_port, open_link_form, pressable,  # noqa: E402
                           profile_card, proxied_get, showing, submit_link_form)

# A speed above zero as the speed cards show it ("1.5 KB/s").
MOVING = re.compile(r"^(?!0 B/s$)\d+(\.\d)? (B|KB|MB|GB|TB)/s$")
BULK = b"x" * (4 << 20)


class Sites(http.server.BaseHTTPRequestHandler):
    """/sub: the subscription (every request goes DIRECT); /bulk: 4 MiB to move the speeds."""

    def do_GET(self):
        if self.path.endswith("/sub"):
            body, headers = CONFIG, [("subscription-userinfo", USERINFO), ("Content-Disposition", "attachment; filename=Sub")]
        elif self.path.endswith("/bulk"):
            body, headers = BULK, []
        else:
            body, headers = b"ok\n", []
        self.send_response(200)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def stored_widgets(program):
    raw = program.preferences()
    if raw is None:
        return None
    return json.loads(json.loads(raw)["ovprefs.config"]).get("appSettingProps", {}).get("dashboardWidgets")


def stored_mode(program):
    raw = program.preferences()
    if raw is None:
        return None
    return json.loads(json.loads(raw)["ovprefs.config"]).get("patchClashConfig", {}).get("mode")


def stats_counting(window):
    """The connection stats card's numbers once one of the three is above 0."""
    for card in road.walk(window):
        if card.name == "Connection stats":
            numbers = [lines[0] for a in road.walk(card) for lines in [road.lines_of(a)]
                       if lines and re.fullmatch(r"[\d,.]+[KM]?", lines[0])]
            if any(n != "0" for n in numbers):
                return numbers
    return None


def speeds_moving(window):
    return [line for a in road.walk(window) for line in road.lines_of(a) if MOVING.match(line)]


class Traffic:
    """Fetches the bulk page through the mixed port over and over, in the background, until closed."""

    def __init__(self, mixed, url):
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, args=(mixed, url), daemon=True)
        self._thread.start()

    def _run(self, mixed, url):
        import socket
        while not self._stop.is_set():
            try:
                with socket.create_connection(("127.0.0.1", mixed), timeout=5) as s:
                    s.sendall(f"GET {url} HTTP/1.1\r\nHost: {url.split('/')[2]}\r\nConnection: close\r\n\r\n".encode())
                    while s.recv(65536):
                        pass
            except OSError:
                self._stop.wait(0.2)

    def close(self):
        self._stop.set()
        self._thread.join(10)


def main(program_dir, out_dir):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Sites)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = f"http://127.0.0.1:{server.server_address[1]}"
    mixed = free_port()
    try:
        # A screen 600 wide: the dashboard's narrow layout.
        with road.Session(out_dir, screen="600x900") as session:
            program = road.Program(session, program_dir)
            program.store_patch({"mixed-port": mixed})
            started = program.start()
            try:
                run(session, program, started, base, mixed)
                started = edit(session, program, started)
            except Exception:
                program.report(started.pid)
                raise
    finally:
        server.shutdown()
    print("road: dashboard road passed")


def run(session, program, started, base, mixed):
    app = eventually(lambda: road.application(started.pid), 60, "the program on the accessibility bus")
    window = eventually(lambda: road.find(app, "frame"), 60, "the program's window")
    eventually(lambda: showing(window, "Not running"), 60, '"Not running" on a fresh data folder')
    eventually(lambda: showing(window, "Network speed") and showing(window, "Outbound"), 20, "the dashboard's cards")
    session.step("fresh")

    # The profile card opens the profiles sheet, where the subscription is imported.
    keys = Keyboard(session.display)
    road.press_until_effect(lambda: profile_card(window), lambda: showing(window, "No Profiles yet"), "the profiles sheet")
    road.press_until_effect(lambda: pressable(window, "Add profile"), lambda: pressable(window, "Link"),
                            'the sheet\'s add menu with "Link"')
    open_link_form(window, 20)
    submit_link_form(window, keys, base + "/sub")
    eventually(lambda: cards(window), 120, "the subscription's card in the sheet")
    eventually(lambda: "setup ===> Sub" in program.log(), 120, "the core set up with the subscription")
    session.step("profiles sheet")
    keys._key("Escape")
    eventually(lambda: not showing(window, "No Profiles yet") and not cards(window), 20, "the sheet closed")
    session.step("sheet closed")
    # The card shows the usage that the subscription's header gives: 512 MiB of 1 GiB.
    eventually(lambda: showing(window, "50% used") and showing(window, "512 MB / 1 GB"), 20, 'the profile card\'s usage')
    session.step("usage")
    # A start takes a while on a loaded machine: the press is made again only after a long wait.
    road.press_until_effect(lambda: pressable(window, "Start"), lambda: pressable(window, "Stop"),
                            'the status card\'s "Stop" once started', timeout=90, again=30)
    eventually(lambda: proxied_get(mixed, base + "/ping"), 60, "the mixed port answering")
    session.step("running")
    # The road offers no IP-information service: the status card's address check fails.
    eventually(lambda: showing(window, "Check failed"), 90, '"Check failed" with no reachable IP service')
    session.step("check-failed")

    traffic = Traffic(mixed, base + "/bulk")
    try:
        eventually(lambda: speeds_moving(window), 30, "the speed cards moving off 0 B/s")
        eventually(lambda: stats_counting(window), 30, "the connection stats counting the traffic")
    finally:
        traffic.close()
    session.step("speeds")

    road.press_until_effect(lambda: pressable(window, "Live connections"),
                            lambda: showing(window, "Connections") and showing(window, "DNS") and pressable(window, "Active"),
                            "the requests page on the active connections")
    session.step("requests")
    keys._key("Escape")
    eventually(lambda: pressable(window, "Global"), 20, "the dashboard again")

    road.press_until_effect(lambda: pressable(window, "Global"), lambda: stored_mode(program) == "global",
                            "the global mode stored")
    session.step("global")

    road.press_until_effect(lambda: pressable(window, "Live status"), lambda: showing(window, "Core running"),
                            'the deck on "Core running"')
    session.step("live status")
    road.press_until_effect(lambda: pressable(window, "Force restart"), lambda: showing(window, "Force restart the core?"),
                            'the card asking "Force restart the core?"')
    session.step("force restart asked")
    road.press_until_effect(lambda: pressable(window, "Cancel"),
                            lambda: not showing(window, "Force restart the core?") and pressable(window, "Force restart"),
                            'the card turned back to "Force restart"')
    session.step("force restart cancelled")
    # The deck is modal: the page under it cannot be pressed through the bus until it closes.
    if pressable(window, "Edit dashboard") or pressable(window, "Global"):
        raise RoadError("the page under the open deck can be pressed:\n" + road.describe(window))
    keys._key("Escape")
    eventually(lambda: not pressable(window, "Force restart") and pressable(window, "Edit dashboard"), 20,
               "the deck closed and the page back")
    session.step("deck closed")



def edit(session, program, started):
    """Moves the outbound mode card to the end in edit mode (removed, then added back), leaves
    edit mode, and finds the order kept after a restart. Returns the new program."""
    window = road.find(road.application(started.pid), "frame")
    road.press_until_effect(lambda: pressable(window, "Edit dashboard"),
                            lambda: pressable(window, "Done") and showing(window, "Available to add"), 'edit mode with "Done"')
    session.step("editing")
    # Added back while it is still leaving, a card returns to its place: the removal must have
    # run its course (the card gone from the list) before "Add" moves it to the end.
    road.press_until_effect(lambda: pressable(window, "Remove Outbound mode"),
                            lambda: not road.find_by_text(window, "push button", "Remove Outbound mode")
                            and pressable(window, "Add Outbound mode")
                            and "outboundMode" not in (stored_widgets(program) or ["outboundMode"]),
                            "the outbound mode card removed")
    road.press_until_effect(lambda: pressable(window, "Add Outbound mode"),
                            lambda: (stored_widgets(program) or [""])[-1] == "outboundMode"
                            and road.find_by_text(window, "push button", "Remove Outbound mode"), "the outbound mode card added last")
    moved = stored_widgets(program)
    road.press_until_effect(lambda: pressable(window, "Done"),
                            lambda: pressable(window, "Edit dashboard") and not pressable(window, "Done"), "edit mode left")
    session.step("edited")
    # The order is stored: the program is ended by its pid and started again.
    started.terminate()
    try:
        started.wait(30)
    except Exception:
        raise RoadError("the program did not end on SIGTERM")
    again = program.start()
    window = eventually(lambda: road.find(road.application(again.pid), "frame"), 60, "the program's window again")
    eventually(lambda: pressable(window, "Edit dashboard"), 60, "the dashboard after the restart")
    if stored_widgets(program) != moved:
        raise RoadError(f"the card order changed over the restart: {stored_widgets(program)} after {moved}")
    session.step("order kept")
    return again


if __name__ == "__main__":
    road.run(main, __doc__)
