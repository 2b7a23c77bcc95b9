#!/usr/bin/python3
"""The screen reader's road: with the keyboard and the accessibility bus alone (no pointer), a
subscription that a loopback server serves is added through the profiles sheet's link form, whose
link field is named by its row; the card stands in a list, as an item of it, with a menu its
region offers as an action (its "Edit" shows, Escape closes it); the group is opened and its
proxy picked on the Proxies page; Tab moves the focus, and the bus tells each move as a focus
event and a focused state on the node that took it; Shift+F10 on the focused card opens its
menu, whose "Edit" opens the profile's sheet, where the name field (named by its row) takes a
new name, saved with the sheet's check mark: the card then shows it.

Usage: reader_road.py PROGRAM_DIR OUTPUT_DIR
"""

import http.server
import os
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import road  # noqa: E402
import profiles_road as pr  # noqa: E402
from road import RoadError, eventually  # noqa: E402


def ancestors(accessible):
    a = accessible.parent
    while a is not None:
        yield a
        a = a.parent


def named_field(window, name):
    """The text field the bus names `name`, or None."""
    for a in road.walk(window):
        if road.role(a) in ("text", "entry", "password text") and a.name == name:
            return a
    return None


def field_text(field):
    """What a text field holds, as the bus reads it."""
    return field.queryText().getText(0, -1) if field is not None else None


def focused_nodes(window):
    """Nodes below the window the bus reports as focused."""
    focused = road.atspi().STATE_FOCUSED
    return [a for a in road.walk(window) if a is not window and road.has_state(a, focused)]


class FocusEvents:
    """The focus moves the bus tells: "focus:" events and "object:state-changed:focused" ones
    that set the state, as (event type, role, name) in the order they came."""

    def __init__(self):
        self.seen = []
        road.atspi().Registry.registerEventListener(self._heard, "focus:", "object:state-changed:focused")

    def _heard(self, event):
        if event.type.startswith("object:state-changed") and event.detail1 != 1:
            return
        try:
            self.seen.append((event.type, road.role(event.source), event.source.name or ""))
        except Exception:  # the node went before it was read
            self.seen.append((event.type, "?", ""))

    def take(self):
        """The events delivered so far, then forgotten (the bus's messages are read here)."""
        from gi.repository import GLib
        context = GLib.MainContext.default()
        while context.iteration(False):
            pass
        seen, self.seen = self.seen, []
        return seen


def action_index(accessible, name):
    try:
        action = accessible.queryAction()
    except NotImplementedError:
        return None
    # Qt's bridge may spell a standard action its own way ("showMenu", "ShowMenu", "Show menu").
    wanted = name.lower().replace(" ", "")
    for i in range(action.nActions):
        if action.getName(i).lower().replace(" ", "") == wanted:
            return i
    return None


def card_region(window):
    """The region around the card that offers its menu as an action."""
    card = (pr.cards(window) or [None])[0]
    if card is None:
        return None
    for a in [card, *ancestors(card)]:
        if action_index(a, "showMenu") is not None:
            return a
    return None


def main(program_dir, out_dir):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), pr.Subscription)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = f"http://127.0.0.1:{server.server_address[1]}"
    try:
        with road.Session(out_dir) as session:
            program = road.Program(session, program_dir)
            program.store_patch({"mixed-port": pr.free_port()})
            started = program.start()
            try:
                run(session, program, started, base)
            except Exception:
                program.report(started.pid)
                raise
    finally:
        server.shutdown()
    print("road: reader road passed")


def run(session, program, started, base):
    keys = pr.Keyboard(session.display)
    app = eventually(lambda: road.application(started.pid), 60, "the program on the accessibility bus")
    window = eventually(lambda: road.find(app, "frame"), 60, "the program's window")

    # Add a subscription: the form's link field is named by its row.
    pr.open_profiles(window, 60)
    eventually(lambda: pr.showing(window, "No Profiles yet"), 60, '"No Profiles yet" on a fresh data folder')
    pr.press_named(window, "Add profile")
    pr.open_link_form(window)
    eventually(lambda: named_field(window, "Link"), 20, 'the link field named "Link"')
    field = eventually(lambda: pr.focused_field(window), 60, "the link field with the keyboard")
    if field.name != "Link":
        raise RoadError(f"the focused field is named {field.name!r}, not by its row")
    session.step("named-field")
    pr.submit_link_form(window, keys, base + "/sub")
    eventually(lambda: pr.cards(window), 60, 'the card with "512MB / 1GB"')
    eventually(lambda: "setup ===> Sub" in program.log(), 120, "the core set up with the subscription")

    # The card is an item of the profiles list and its menu is an action.
    card = pr.cards(window)[0]
    roles = [road.role(a) for a in ancestors(card)]
    if "list item" not in roles or "list" not in roles:
        raise RoadError(f"the card's ancestors are {roles}, no list and list item")
    region = eventually(lambda: card_region(window), 20, "the card's menu action")
    region.queryAction().doAction(action_index(region, "showMenu"))
    eventually(lambda: pr.pressable(window, "Edit"), 20, 'the card\'s menu with "Edit" (opened by its action)')
    session.step("menu-by-action")
    keys._key("Escape")
    eventually(lambda: not pr.pressable(window, "Edit"), 20, "the menu closed by Escape")

    # Pick a proxy of the group.
    pr.close_profiles(window)
    pr.go_to(window, "Proxies")
    pr.press_named(window, "Expand", 30)
    eventually(lambda: pr.pressable(window, "DIRECT"), 30, 'the proxy "DIRECT" in the opened group')
    road.press(pr.pressable(window, "DIRECT"))
    eventually(lambda: [a for a in road.walk(window) if "DIRECT" in road.lines_of(a)
                        and road.has_state(a, road.atspi().STATE_SELECTED)], 20, '"DIRECT" picked')
    session.step("proxy-picked")

    # Tab moves the focus: each move is told as a focus event and a focused state on a node below
    # the window, up to the card; Shift+F10 then opens its menu.
    pr.open_profiles(window)
    eventually(lambda: pr.cards(window), 30, "the card again")
    events = FocusEvents()
    events.take()
    seen = []
    for _ in range(60):
        keys._key("Tab")
        now = eventually(lambda: focused_nodes(window), 5, "a focused node below the window after Tab")
        told = []

        def both_told():
            told.extend(events.take())
            return all([e for e in told if e[0].startswith(kind) and e[1] != "frame"]
                       for kind in ("focus:", "object:state-changed:focused"))
        try:
            eventually(both_told, 5, "focus: and object:state-changed:focused on a node below the window")
        except RoadError as e:
            raise RoadError(f"{e}; Tab was told as {told}") from None
        seen += told
        if any("512MB / 1GB" in road.lines_of(a) for a in now):
            break
    else:
        raise RoadError(f"Tab never reached the card; focus went to {seen}")
    if not [e for e in seen if e[0].startswith("focus:") and "512MB / 1GB" in e[2].split("\n")]:
        raise RoadError(f"no focus event on the card: {seen}")
    session.step("card-focused")
    keys._key("F10", True)
    road.press(eventually(lambda: pr.pressable(window, "Edit"), 20, 'the card\'s menu opened by Shift+F10'))

    # Edit the profile: the name field, named by its row, takes a new name; the check mark saves.
    name = eventually(lambda: named_field(window, "Name"), 30, 'the edit sheet\'s field named "Name"')
    focus = action_index(name, "SetFocus")
    name.queryAction().doAction(focus if focus is not None else 0)
    eventually(lambda: (pr.focused_field(window) or window).name == "Name", 20, "the name field with the keyboard")
    keys._key("End")
    keys.type("2")
    eventually(lambda: field_text(named_field(window, "Name")) == "Sub2", 10, 'the name field holding "Sub2"')
    session.step("edited")
    pr.press_named(window, "Save")
    eventually(lambda: [c for c in pr.cards(window) if road.lines_of(c)[:1] == ["Sub2"]], 30,
               'the card showing the new name "Sub2"')
    session.step("saved")


if __name__ == "__main__":
    road.run(main, __doc__)
