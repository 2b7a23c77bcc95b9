#!/usr/bin/python3
"""The story's second road: the program started again on the story's data folder. Tools →
General → Port refuses the mixed port 0 with its message and takes a new one: stored, the core
listens there once the proxy runs and the old port refuses. Tools → Advanced configuration →
DNS gets the override entry "Nameserver" with one more server, stored under the app-wide
nameservers.

Usage: story_2_settings.py PROGRAM_DIR OUTPUT_DIR
"""

import os
import socket
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import road  # noqa: E402
from road import RoadError, eventually  # noqa: E402
from general_port_road import form_port, mixed_port_field, refuses  # noqa: E402
from profiles_road import Keyboard, focused_field, go_to, press_named, pressable, showing  # noqa: E402
from settings_dns_road import last_pressable, stored_dns  # noqa: E402
from tools_road import go_back  # noqa: E402
from story_common import run_story, started_window, text  # noqa: E402

# The server the story adds to the app-wide nameservers: a loopback one, asked for nothing here.
NAMESERVER = "udp://127.0.0.1:5353"


def listening(port):
    with socket.socket() as s:
        return s.connect_ex(("127.0.0.1", port)) == 0


def focus(window, field, what):
    if not focused_field(window):
        try:
            road.press(field)
        except (RoadError, NotImplementedError):
            field.queryComponent().grabFocus()
    eventually(lambda: focused_field(window), 20, f"{what} with the keyboard")


def main(session, program, story):
    started, window = started_window(program)
    keys = Keyboard(session.display)
    old = program.config().get("patchClashConfig", {}).get("mixed-port", 7890)
    go_to(window, "Dashboard")
    if not pressable(window, "Stop"):
        road.press(eventually(lambda: pressable(window, "Start"), 60, 'the status card\'s "Start"'))
    eventually(lambda: pressable(window, "Stop"), 90, '"Stop" once started')
    eventually(lambda: listening(old), 60, f"the core listening on the mixed port {old}")
    session.step("running")

    # The mixed port: 0 refused with its message, then a port of the story's.
    go_to(window, "Tools")
    press_named(window, "General")
    press_named(window, "Port")
    eventually(lambda: showing(window, "Mixed port") and showing(window, "TProxy port"), 20, "the ports form")
    focus(window, eventually(lambda: mixed_port_field(window), 20, "the mixed port's field"), "the mixed port's field")
    keys._key("End")
    for _ in range(6):
        keys._key("BackSpace")
    keys.type("0")
    refused = text("portTip", field=text("mixedPort"))
    eventually(lambda: showing(window, refused), 20, f'"{refused}" for 0')
    session.step("port-refused")
    keys._key("BackSpace")
    new = form_port({old})
    keys.type(str(new))
    eventually(lambda: not showing(window, refused), 20, f"{new} accepted by the form")
    keys.type("\n")
    eventually(lambda: program.config().get("patchClashConfig", {}).get("mixed-port") == new, 30, f"the port {new} stored")
    eventually(lambda: not showing(window, "TProxy port"), 20, "the form closed")
    eventually(lambda: listening(new), 60, f"the core listening on {new}")
    eventually(lambda: refuses(old), 60, f"the old port {old} refusing")
    session.step("port-moved")
    go_back(window)

    # One DNS override: the nameservers with the story's own server added.
    go_to(window, "Tools")
    press_named(window, "Advanced configuration", 20)
    press_named(window, "DNS", 20)
    eventually(lambda: showing(window, "No Override entries yet"), 20, '"No Override entries yet"')
    press_named(window, "Add override entry", 20)
    press_named(window, "Nameserver", 20)
    # Picking keeps the sheet open; it leaves with Escape.
    time.sleep(1)
    keys._key("Escape")
    eventually(lambda: "nameserver" in stored_dns(program)[1], 20, '"nameserver" among the stored override keys')
    press_named(window, "Nameserver", 20)
    press_named(window, "Add", 20)
    # The bar's add opens a menu of "Add" and "Quick edit"; its "Add" is the last one listed.
    eventually(lambda: pressable(window, "Quick edit"), 20, 'the add menu\'s "Quick edit"')
    road.press(eventually(lambda: last_pressable(window, "Add"), 20, 'the add menu\'s "Add"'))
    dialog = eventually(lambda: road.find(window, "dialog"), 20, "the entry dialog")
    focus(window, eventually(lambda: road.find(dialog, "text"), 20, "the entry dialog's field"), "the entry's field")
    keys.type(NAMESERVER)
    press_named(window, "Confirm", 20)
    eventually(lambda: showing(window, NAMESERVER), 20, "the new server in the list")
    press_named(window, "Save", 20)
    eventually(lambda: NAMESERVER in stored_dns(program)[0].get("nameserver", []), 20, "the server stored")
    eventually(lambda: showing(window, "3 items"), 20, 'the "Nameserver" entry with three servers')
    session.step("dns-added")
    story.note(mixed_port=new, nameserver=NAMESERVER)
    print("road: story 2 (settings) passed")
    return started


if __name__ == "__main__":
    run_story(main, __doc__, needs="subscription")
