#!/usr/bin/python3
"""The ports road: a loopback subscription (everything DIRECT) applied with the proxy started on
a mixed port of the road's own. In Tools → General → Port the mixed port is typed anew and
submitted: the stored patch holds it, the core answers as a proxy there, and the old port
refuses a connection.

Usage: general_port_road.py PROGRAM_DIR OUTPUT_DIR
"""

import http.server
import json
import os
import random
import socket
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import road  # noqa: E402
from road import RoadError, eventually  # noqa: E402
from profiles_road import Keyboard, focus_field, go_to, press_for, pressable, proxied_get, showing  # noqa: E402
from requests_road import Sites, started_with  # noqa: E402


def stored_mixed_port(program):
    raw = program.preferences()
    if raw is None:
        return None
    config = json.loads(json.loads(raw)["ovprefs.config"])
    return config.get("patchClashConfig", {}).get("mixed-port")


def form_port(taken=()):
    """A free loopback port the form accepts (1024 to 49151); the system's own picks lie above."""
    for port in random.sample(range(20000, 49152), 200):
        if port in taken:
            continue
        with socket.socket() as s:
            try:
                s.bind(("127.0.0.1", port))
            except OSError:
                continue
            return port
    raise RoadError("no free port between 20000 and 49151")


def refuses(port):
    """Whether a connection to the loopback port is refused."""
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=3):
            return False
    except ConnectionRefusedError:
        return True
    except OSError:
        return False


def answers(port, url):
    return " 200" in (proxied_get(port, url) or "")


def mixed_port_field(window):
    """The form's first text field: the mixed port's, its first row."""
    sheet_fields = [a for a in road.walk(window) if road.role(a) == "text"]
    return sheet_fields[0] if sheet_fields else None


def open_port_form(window):
    """Tools → General → Port: the ports form, its mixed port's field with the keyboard."""
    go_to(window, "Tools", lambda: pressable(window, "General"))
    press_for(window, "General", lambda: pressable(window, "Port"), 'the general page\'s "Port"')
    press_for(window, "Port", lambda: showing(window, "Mixed port") and showing(window, "TProxy port"), "the ports form")
    focus_field(window, lambda: mixed_port_field(window), "the mixed port's field")


def main(program_dir, out_dir):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Sites)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    site = server.server_address[1]
    old = form_port()
    try:
        with road.Session(out_dir) as session:
            program = road.Program(session, program_dir)
            program.store_patch({"mixed-port": old})
            started = program.start()
            try:
                run(session, program, started, site, old)
            except Exception:
                program.report(started.pid)
                raise
    finally:
        server.shutdown()
    print("road: ports road passed")


def run(session, program, started, site, old):
    base = f"http://127.0.0.1:{site}"
    window = started_with(session, program, started, base + "/sub")
    eventually(lambda: answers(old, base + "/ping"), 60, f"the core answering on the old port {old}")
    session.step("started")

    open_port_form(window)
    keys = Keyboard(session.display)
    keys._key("End")
    for _ in range(6):
        keys._key("BackSpace")
    eventually(lambda: showing(window, "Mixed port cannot be empty"), 20, "the emptied field's message in the banner")
    new = form_port({old})
    keys.type(str(new))
    eventually(lambda: not showing(window, "Mixed port must be between 1024 and 49151")
               and not showing(window, "Mixed port cannot be empty"), 20, f"{new} accepted by the form")
    session.step("typed")
    # Submitting the field from the keyboard saves the form.
    keys.type("\n")
    eventually(lambda: stored_mixed_port(program) == new, 30, f"the mixed port {new} stored")
    eventually(lambda: not showing(window, "TProxy port"), 20, "the form closed")
    session.step("saved")

    eventually(lambda: answers(new, base + "/ping"), 60, f"the core answering on the new port {new}")
    eventually(lambda: refuses(old), 60, f"the old port {old} refusing a connection")
    session.step("moved")


if __name__ == "__main__":
    road.run(main, __doc__)
