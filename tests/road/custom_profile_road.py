#!/usr/bin/python3
"""The custom profile road: two custom proxies typed as share links in the proxies' quick edit (a
SOCKS5 and a Shadowsocks upstream of the road's, each behind a relay that counts what it
carries), whose server names only the road's loopback DNS server knows. The add menu's "Custom"
opens a new profile: the select group "Out" gets both proxies, the rules' quick edit gets
"MATCH,Out" and the quick edit of the profile's DNS page makes that DNS server its nameserver and
its proxy server nameserver. Made current and started, a request through the mixed port is carried
by the group's first proxy; picked on the Proxies page, the other one carries it.

Usage: custom_profile_road.py PROGRAM_DIR OUTPUT_DIR
"""

import http.server
import os
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import road  # noqa: E402
from road import RoadError, eventually, reach, start_proxy  # noqa: E402
from profiles_road import (Keyboard, close_profiles, focused_field, free_port, open_profiles,  # noqa: E402
                           pressable, program_window, showing, text_of)
from proxies_road import (GROUP, SS_CIPHER, SS_PASSWORD, Sites, Upstreams, carried_by, header_button,  # noqa: E402
                          select_card, unfold_group)
from settings_dns_road import Resolver, last_pressable  # noqa: E402
from capture_road import field_holding  # noqa: E402
from custom_groups_road import group_row, leave_new_profile, new_custom_group, pick_member, save_group  # noqa: E402

# The upstreams' server names: only the road's DNS server answers them.
SERVERS = {"S5": "s5.road.test", "SS": "ss.road.test"}


class LinkKeyboard(Keyboard):
    """The keyboard with the signs of share links and rules too."""
    SYMBOLS = dict(Keyboard.SYMBOLS, **{"#": ("numbersign", True), "@": ("at", True), ",": ("comma", False),
                                        " ": ("space", False), "[": ("bracketleft", False), "]": ("bracketright", False),
                                        "{": ("braceleft", True), "}": ("braceright", True)})

    def select_all(self):
        control = self.x11.XKeysymToKeycode(self.dpy, self.x11.XStringToKeysym(b"Control_L"))
        self.xtst.XTestFakeKeyEvent(self.dpy, control, 1, 0)
        self._key("a")
        self.xtst.XTestFakeKeyEvent(self.dpy, control, 0, 0)
        self.x11.XFlush(self.dpy)


def quick_editor(window):
    """The open quick edit's editor once it has come in and taken the keyboard."""
    field = focused_field(window)
    return field if field is not None and road.role(field) == "text" else None


def open_quick_edit(window):
    """The top page's bar "Add" (the last one listed; an empty page's own "Add" opens the editor
    instead) opens a menu of "Add" and "Quick edit"; "Quick edit" opens the editor."""
    # Only buttons: while a page comes in, a text of the same name may be listed beside them.
    road.press_until_effect(lambda: last_pressable(window, "Add"), lambda: pressable(window, "Quick edit"),
                            'the bar\'s "Add" menu with "Quick edit"', again=3)
    road.press_until_effect(lambda: pressable(window, "Quick edit"), lambda: quick_editor(window),
                            "the quick edit's editor with the keyboard")


def quick_edit(session, window, keys, text, what):
    """Types `text` into the open quick edit's editor, once it has the keyboard, and leaves it."""
    eventually(lambda: quick_editor(window), 30, f"the quick edit of {what} with the keyboard")
    keys.select_all()  # the editor opens on the current text ("{}" for no settings)
    keys.type(text)
    first = text.split("\n", 1)[0]
    session.step("quick-edit")
    eventually(lambda: field_holding(window, first), 20, f"{what} typed")
    # Leaving the quick edit with changed text asks whether to save it; confirmed, it is stored.
    road.press_until_effect(lambda: last_pressable(window, "Back"),
                            lambda: [a for a in road.walk(window) if "Save the changes?" in text_of(a)],
                            '"Save the changes?"')
    road.press_until_effect(lambda: (road.find_all(window, "push button", "Confirm") or [None])[-1],
                            lambda: not field_holding(window, first), "the quick edit left")


def main(program_dir, out_dir):
    resolver = Resolver(SERVERS.values())
    with Upstreams() as upstreams:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Sites)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        base = f"http://127.0.0.1:{server.server_address[1]}"
        mixed = free_port()
        try:
            with road.Session(out_dir) as session:
                program = road.Program(session, program_dir)
                program.store_patch({"mixed-port": mixed, "test-url": base + "/delay"})
                started = program.start()
                try:
                    run(session, program, started, upstreams, resolver, base, mixed)
                except Exception:
                    program.report(started.pid, f"road: upstream counts {upstreams.counts()}; DNS asked {resolver.queries}; "
                                   f"the mixed port's last answer {getattr(carried_by, 'last', None)!r}")
                    raise
        finally:
            server.shutdown()
            resolver.close()
    print("road: custom profile road passed")


def run(session, program, started, upstreams, resolver, base, mixed):
    keys = LinkKeyboard(session.display)
    window = program_window(started, 120)
    relays = upstreams.relays
    links = (f"socks5://{SERVERS['S5']}:{relays['S5'].port}#S5\n"
             f"ss://{SS_CIPHER}:{SS_PASSWORD}@{SERVERS['SS']}:{relays['SS'].port}#SS")

    reach(window, "Tools", lambda: pressable(window, "Advanced configuration"))
    road.press_until_effect(lambda: pressable(window, "Advanced configuration"), lambda: pressable(window, "Proxies"),
                            "the advanced configuration")
    road.press_until_effect(lambda: pressable(window, "Proxies"), lambda: showing(window, "No Proxies yet"),
                            "the empty custom proxies")
    open_quick_edit(window)
    quick_edit(session, window, keys, links, "the proxies")
    eventually(lambda: group_row(window, "S5") and group_row(window, "SS"), 60, "the rows of S5 and SS")
    session.step("proxies")

    open_profiles(window, 60)
    eventually(lambda: showing(window, "No Profiles yet"), 60, '"No Profiles yet" on a fresh data folder')
    new_custom_group(window, keys, GROUP)
    for name in ("S5", "SS"):
        pick_member(window, keys, name)
    session.step("members")
    save_group(window, GROUP)

    road.press_until_effect(lambda: pressable(window, "Rule"), lambda: road.find(window, "heading", "Rule"), "the rules page")
    open_quick_edit(window)
    quick_edit(session, window, keys, f"- MATCH,{GROUP}", "the rules")
    eventually(lambda: showing(window, f"MATCH,{GROUP}") or pressable(window, "MATCH"), 30, "the rule in the list")
    session.step("rule")
    road.press_until_effect(lambda: last_pressable(window, "Back"), lambda: not road.find(window, "heading", "Rule"),
                            "the rules page left")

    road.press_until_effect(lambda: pressable(window, "DNS"), lambda: road.find(window, "heading", "DNS"),
                            "the profile's DNS page")
    road.press_until_effect(lambda: pressable(window, "Quick edit"), lambda: quick_editor(window),
                            "the DNS quick edit's editor with the keyboard")
    # One line: the editor indents after a line break. The upstreams' names are resolved by the
    # proxy server nameserver; with only "nameserver" the core leaves them to the system.
    server = resolver.address
    quick_edit(session, window, keys, f"{{nameserver: [{server}], proxy-server-nameserver: [{server}]}}", "the DNS")
    eventually(lambda: pressable(window, "Nameserver") and pressable(window, "Proxy Server Nameserver"), 30,
               "the nameserver settings on the DNS page")
    session.step("dns")
    road.press_until_effect(lambda: last_pressable(window, "Back"), lambda: not road.find(window, "heading", "DNS"),
                            "the DNS page left")

    leave_new_profile(window)
    close_profiles(window)
    start_proxy(window)
    eventually(lambda: "setup ===> Unnamed" in program.log(), 120, "the core set up with the custom profile")
    eventually(lambda: carried_by(upstreams, mixed, base + "/first") == ["S5"], 120, "the mixed port answering through S5")
    if not set(SERVERS.values()) & set(resolver.queries):
        raise RoadError(f"the road's DNS server was never asked for an upstream: {resolver.queries}")
    session.step("applied")

    reach(window, "Proxies", lambda: header_button(window, "Collapse") or header_button(window, "Expand"))
    unfold_group(window)
    select_card(window, "SS")
    eventually(lambda: carried_by(upstreams, mixed, base + "/switched") == ["SS"], 60, "a request carried by SS once selected")
    carriers = carried_by(upstreams, mixed, base + "/through/SS")
    if carriers != ["SS"] or "/through/SS" not in Sites.hits:
        raise RoadError(f"with SS selected the request was carried by {carriers}; the site saw {Sites.hits}")
    session.step("switched")


if __name__ == "__main__":
    road.run(main, __doc__)
