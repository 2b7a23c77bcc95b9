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

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import road  # noqa: E402
from road import eventually  # noqa: E402
from general_port_road import form_port, open_port_form, refuses  # noqa: E402
from profiles_road import Keyboard, pressable, showing  # noqa: E402
from settings_dns_road import add_list_value, add_override_key, open_dns_overrides, stored_dns  # noqa: E402
from tools_road import go_back  # noqa: E402
from story_common import run_story, started_window, text  # noqa: E402

# The server the story adds to the app-wide nameservers: a loopback one, asked for nothing here.
NAMESERVER = "udp://127.0.0.1:5353"


def listening(port):
    with socket.socket() as s:
        return s.connect_ex(("127.0.0.1", port)) == 0


def main(session, program, story):
    started, window = started_window(program)
    keys = Keyboard(session.display)
    old = program.config().get("patchClashConfig", {}).get("mixed-port", 7890)
    road.start_proxy(window)
    eventually(lambda: listening(old), 60, f"the core listening on the mixed port {old}")
    session.step("running")

    # The mixed port: 0 refused with its message, then a port of the story's.
    open_port_form(window)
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
    go_back(window, lambda: pressable(window, "Advanced configuration"), "the tools page again")

    # One DNS override: the nameservers with the story's own server added.
    open_dns_overrides(window)
    eventually(lambda: showing(window, "No Override entries yet"), 20, '"No Override entries yet"')
    add_override_key(window, keys, program, "Nameserver", "nameserver")
    add_list_value(window, keys, "Nameserver", NAMESERVER,
                   lambda: NAMESERVER in stored_dns(program)[0].get("nameserver", []), "the server stored")
    eventually(lambda: showing(window, "3 items"), 20, 'the "Nameserver" entry with three servers')
    session.step("dns-added")
    story.note(mixed_port=new, nameserver=NAMESERVER)
    print("road: story 2 (settings) passed")
    return started


if __name__ == "__main__":
    run_story(main, __doc__, needs="subscription")
