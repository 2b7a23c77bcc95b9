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
import time

from gi.repository import GLib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import road  # noqa: E402
from road import RoadError, eventually  # noqa: E402
from profiles_road import (Keyboard, close_profiles, focused_field, free_port, go_to, open_profiles,  # noqa: E402
                           press_named, pressable, program_window, showing, switch_on, text_of)
from proxies_road import (GROUP, SS_CIPHER, SS_PASSWORD, Sites, Upstreams, carried_by, select_card,  # noqa: E402
                          unfold_group)
from settings_dns_road import Resolver, last_pressable  # noqa: E402
from capture_road import field_holding  # noqa: E402
from custom_groups_road import decline_rename_offer, group_row  # noqa: E402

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


def focus_field(window, field, what):
    if not focused_field(window):
        try:
            road.press(field)
        except (RoadError, NotImplementedError):
            try:
                field.queryComponent().grabFocus()
            except NotImplementedError:
                pass
    eventually(lambda: focused_field(window), 20, f"{what} with the keyboard")


def open_quick_edit(window):
    """The top page's bar "Add" (the last one listed; an empty page's own "Add" opens the editor
    instead) opens a menu of "Add" and "Quick edit"."""
    for _ in range(5):
        # Only buttons: while a page comes in, a text of the same name may be listed beside them.
        add = last_pressable(window, "Add")
        if add:
            try:
                road.press(add)
            except GLib.Error:  # no reply in time from a loaded machine: the menu may show all the same
                pass
            except NotImplementedError:  # the button went with its page between the walk and the press
                time.sleep(0.5)
                continue
            deadline = time.monotonic() + 3
            while time.monotonic() < deadline:
                if pressable(window, "Quick edit"):
                    press_named(window, "Quick edit", 10)
                    return
                time.sleep(0.1)
        time.sleep(0.5)
    raise RoadError('the bar\'s "Add" never opened a menu with "Quick edit"')


def quick_edit(session, window, keys, text, what):
    """Types `text` into the open quick edit's editor (it opens with the keyboard) and leaves it."""
    # The editor takes the keyboard once it has come in.
    time.sleep(2)
    eventually(lambda: road.find(window, "text"), 30, f"the quick edit of {what}")
    keys.select_all()  # the editor opens on the current text ("{}" for no settings)
    keys.type(text)
    first = text.split("\n", 1)[0]
    session.step("quick-edit")
    eventually(lambda: field_holding(window, first), 20, f"{what} typed")
    # Leaving the quick edit asks whether to save its text; confirmed, it is stored.
    road.press(eventually(lambda: last_pressable(window, "Back"), 20, 'the quick edit\'s "Back"'))
    eventually(lambda: [a for a in road.walk(window) if "Save the changes?" in text_of(a)], 20, '"Save the changes?"')
    road.press(eventually(lambda: road.find_all(window, "push button", "Confirm"), 20, 'the question\'s "Confirm"')[-1])
    eventually(lambda: not field_holding(window, first), 30, "the quick edit left")


def pick_member(window, keys, name):
    """Adds `name` to the open group editor through the member picker, found by a search."""
    press_named(window, "Add nodes", 20)
    search = eventually(lambda: road.find(window, "text"), 20, "the picker's search field")
    eventually(lambda: showing(window, "Add nodes"), 20, "the member picker")
    focus_field(window, search, "the picker's search field")
    keys.type(name)
    road.press(eventually(lambda: pressable(window, name), 30, f'"{name}" in the picker'))
    # The picker closes with the pick or is left by its back button.
    time.sleep(0.5)
    if not pressable(window, "Save"):
        backs = [a for a in road.walk(window) if a.name == "Back"]
        road.press(backs[-1])
    eventually(lambda: pressable(window, "Save") and showing(window, name), 30, f'"{name}" among the members')


def new_custom_group(window, keys, name):
    """From the open profiles sheet: the add menu's "Custom" opens a new profile, whose "Add"
    opens the group editor, with `name` typed; the group's type starts as Selector."""
    press_named(window, "Add profile", 60)
    press_named(window, "Custom", 20)
    eventually(lambda: showing(window, "Proxy group is empty"), 30, "the new profile's empty groups")
    press_named(window, "Add", 20)
    eventually(lambda: showing(window, "Add proxy group"), 30, "the group editor")
    focus_field(window, eventually(lambda: road.find(window, "text"), 20, "the name field"), "the name field")
    keys.type(name)
    eventually(lambda: showing(window, "Selector"), 20, "the new group's type Selector")


def save_group(window, name):
    """Saves the open group editor and waits for the group's row."""
    press_named(window, "Save", 20)
    eventually(lambda: not showing(window, "Add proxy group") and group_row(window, name), 30, f'the row "{name}"')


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

    go_to(window, "Tools")
    press_named(window, "Advanced configuration", 20)
    press_named(window, "Proxies", 20)
    eventually(lambda: showing(window, "No Proxies yet"), 30, "the empty custom proxies")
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

    press_named(window, "Rule", 20)
    eventually(lambda: road.find(window, "heading", "Rule"), 30, "the rules page")
    open_quick_edit(window)
    quick_edit(session, window, keys, f"- MATCH,{GROUP}", "the rules")
    eventually(lambda: showing(window, f"MATCH,{GROUP}") or pressable(window, "MATCH"), 30, "the rule in the list")
    session.step("rule")
    road.press(eventually(lambda: last_pressable(window, "Back"), 20, 'the rules page\'s "Back"'))

    press_named(window, "DNS", 20)
    eventually(lambda: road.find(window, "heading", "DNS"), 30, "the profile's DNS page")
    press_named(window, "Quick edit", 20)
    # One line: the editor indents after a line break. The upstreams' names are resolved by the
    # proxy server nameserver; with only "nameserver" the core leaves them to the system.
    server = resolver.address
    quick_edit(session, window, keys, f"{{nameserver: [{server}], proxy-server-nameserver: [{server}]}}", "the DNS")
    eventually(lambda: pressable(window, "Nameserver") and pressable(window, "Proxy Server Nameserver"), 30,
               "the nameserver settings on the DNS page")
    session.step("dns")
    road.press(eventually(lambda: last_pressable(window, "Back"), 20, 'the DNS page\'s "Back"'))

    press_named(window, "Back", 20)
    decline_rename_offer(window)
    road.press(eventually(lambda: pressable(window, "Unnamed"), 30, "the profile's card"))
    close_profiles(window)
    switch_on(window, 120)
    eventually(lambda: "setup ===> Unnamed" in program.log(), 120, "the core set up with the custom profile")
    eventually(lambda: carried_by(upstreams, mixed, base + "/first") == ["S5"], 120, "the mixed port answering through S5")
    if not set(SERVERS.values()) & set(resolver.queries):
        raise RoadError(f"the road's DNS server was never asked for an upstream: {resolver.queries}")
    session.step("applied")

    go_to(window, "Proxies")
    unfold_group(window)
    select_card(window, "SS")
    eventually(lambda: carried_by(upstreams, mixed, base + "/switched") == ["SS"], 60, "a request carried by SS once selected")
    carriers = carried_by(upstreams, mixed, base + "/through/SS")
    if carriers != ["SS"] or "/through/SS" not in Sites.hits:
        raise RoadError(f"with SS selected the request was carried by {carriers}; the site saw {Sites.hits}")
    session.step("switched")


if __name__ == "__main__":
    road.run(main, __doc__)
