#!/usr/bin/python3
"""The added rules road: a loopback subscription (everything DIRECT) whose hosts map
"blocked.test" and "open.test" to 127.0.0.1, served with a page by the road's HTTP server. With
the proxy started, both names reach the page through the mixed port. Tools, Advanced
configuration, Added rules: "Add" opens the rule form, whose content takes "blocked.test" and
whose target becomes "REJECT"; after "Save" the rule "DOMAIN,blocked.test,REJECT" is listed, the
setup applies the profile again, and a request for blocked.test through the mixed port is
refused while open.test still reaches the page.

Usage: added_rules_road.py PROGRAM_DIR OUTPUT_DIR
"""

import http.server
import os
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import road  # noqa: E402
from road import RoadError, eventually  # noqa: E402
from profiles_road import (USERINFO, Keyboard, focused_field, free_port, go_to, import_subscription,  # noqa: E402
                           press_named, pressable, proxied_get, showing, switch_on)
from settings_dns_road import ok  # noqa: E402

BLOCKED, OPEN = "blocked.test", "open.test"
PAGE = b"reached the road's page\n"


class Sites(http.server.BaseHTTPRequestHandler):
    """/sub: the subscription with its hosts; any other path: the page, its Host header noted."""
    hits = []

    def do_GET(self):
        if self.path.endswith("/sub"):
            body = ("proxies: []\nproxy-groups:\n  - {name: Out, type: select, proxies: [DIRECT]}\n"
                    f"hosts:\n  {BLOCKED}: 127.0.0.1\n  {OPEN}: 127.0.0.1\n"
                    "rules:\n  - MATCH,Out\n").encode()
            headers = [("subscription-userinfo", USERINFO), ("Content-Disposition", "attachment; filename=Sub")]
        else:
            Sites.hits.append(self.headers.get("Host") or "")
            body, headers = PAGE, []
        self.send_response(200)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def main(program_dir, out_dir):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Sites)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    mixed = free_port()
    try:
        with road.Session(out_dir) as session:
            program = road.Program(session, program_dir)
            program.store_patch({"mixed-port": mixed})
            started = program.start()
            try:
                run(session, program, started, server.server_address[1], mixed)
            except Exception:
                program.report(started.pid, f"HTTP hits: {Sites.hits}")
                raise
    finally:
        server.shutdown()
    print("road: added rules road passed")


def target_reads(window, value):
    """Whether the form's "Split strategy" row shows `value` (not merely its menu item)."""
    row = pressable(window, "Split strategy")
    return row is not None and any(value in road.lines_of(a) for a in road.walk(row))


def choose_target(window, value):
    """Picks the rule's target from its menu. A press that lands while the menu still opens is
    lost; the row is read back, and the menu's item (or the menu, if it closed) pressed again."""
    press_named(window, "Split strategy", 20)
    for attempt in range(3):
        item = eventually(lambda: pressable(window, value), 20, f'"{value}" in the targets\' menu')
        road.press(item)
        try:
            eventually(lambda: target_reads(window, value), 10, f'"{value}" as the rule\'s target')
            return
        except RoadError:
            if attempt == 2:
                raise
            if not target_reads(window, value) and pressable(window, value) is None:
                press_named(window, "Split strategy", 20)


def run(session, program, started, site, mixed):
    base = f"http://127.0.0.1:{site}"
    blocked, opened = f"http://{BLOCKED}:{site}/", f"http://{OPEN}:{site}/"
    app = eventually(lambda: road.application(started.pid), 60, "the program on the accessibility bus")
    window = eventually(lambda: road.find(app, "frame"), 60, "the program's window")
    import_subscription(session, program, window, base + "/sub")
    switch_on(window)
    eventually(lambda: ok(proxied_get(mixed, base + "/ping")), 60, "the mixed port answering")
    # Without the rule both names reach the page: a refusal later is the rule's doing.
    eventually(lambda: ok(proxied_get(mixed, blocked)), 30, f"{blocked} through the mixed port before the rule")
    eventually(lambda: ok(proxied_get(mixed, opened)), 30, f"{opened} through the mixed port")
    session.step("before-rule")

    go_to(window, "Tools")
    press_named(window, "Advanced configuration", 20)
    press_named(window, "Added rules", 20)
    eventually(lambda: showing(window, "No Rule yet"), 20, '"No Rule yet"')
    session.step("rules-empty")
    press_named(window, "Add", 20)
    eventually(lambda: showing(window, "Add rule"), 20, 'the "Add rule" form')
    field = eventually(lambda: road.find(window, "text"), 20, "the rule content field")
    if not focused_field(window):
        try:
            road.press(field)
        except (RoadError, NotImplementedError):
            field.queryComponent().grabFocus()
    eventually(lambda: focused_field(window), 20, "the content field with the keyboard")
    keys = Keyboard(session.display)
    keys.type(BLOCKED)
    choose_target(window, "REJECT")
    session.step("form-filled")
    press_named(window, "Save", 20)
    eventually(lambda: not pressable(window, "Split strategy") and showing(window, BLOCKED), 20,
               "the new rule listed")
    session.step("rule-added")

    # The setup applies the profile again with the rule at the head of its rules.
    def refused():
        return not ok(proxied_get(mixed, blocked))
    eventually(refused, 90, f"{blocked} refused through the mixed port")
    # Refused by the core: the page never sees the name again, while the other host still passes.
    seen = len(Sites.hits)
    status = proxied_get(mixed, blocked)
    if ok(status) or any(h.startswith(BLOCKED) for h in Sites.hits[seen:]):
        raise RoadError(f"{blocked} passed after the rule ({status}): {Sites.hits}")
    if not ok(proxied_get(mixed, opened)):
        raise RoadError(f"{opened} no longer passes: {Sites.hits}")
    if not any(h.startswith(OPEN) for h in Sites.hits[seen:]):
        raise RoadError(f"the page saw no request for {OPEN}: {Sites.hits}")
    session.step("refused")


if __name__ == "__main__":
    road.run(main, __doc__)
