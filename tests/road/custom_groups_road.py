#!/usr/bin/python3
"""The custom groups road: the add menu's "Custom" opens the new profile's page with its proxy
groups; "Add" opens the group editor, where the group "Road" (Selector) gets the member
"DIRECT" and is saved. The row's menu copies it to "Road-01", which its own menu deletes after
the question. The profile made current and the proxy turned on from the dashboard, the proxies
page shows the group "Road" with "DIRECT". Quit and started again, the profile's page still
lists "Road".

Usage: custom_groups_road.py PROGRAM_DIR OUTPUT_DIR
"""

import os
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import road  # noqa: E402
from road import RoadError, eventually  # noqa: E402
from profiles_road import (Keyboard, close_profiles, focused_field, go_to, offers_press, open_profiles,  # noqa: E402
                           press_named, pressable, program_window, showing, switch_on)

GROUP, COPY = "Road", "Road-01"


def main(program_dir, out_dir):
    with road.Session(out_dir) as session:
        program = road.Program(session, program_dir)
        started = program.start()
        try:
            started = run(session, program, started)
        except Exception:
            program.report(started.pid)
            raise
    print("road: custom groups road passed")


def group_row(window, name):
    """The group's row: a pressable whose lines hold the name (its first line is the icon's letter)."""
    for a in road.walk(window):
        if a.getRoleName() == "push button" and name in road.lines_of(a) and offers_press(a):
            return a
    return None


def open_row_menu(window, keys, name, entry):
    """Right-clicks the row until its menu shows `entry` (a click while a sheet is still leaving
    meets its barrier)."""
    for _ in range(5):
        keys.secondary_click(eventually(lambda: group_row(window, name), 30, f'the row "{name}"'))
        deadline = time.monotonic() + 3
        while time.monotonic() < deadline:
            if pressable(window, entry):
                return
            time.sleep(0.1)
    raise RoadError(f'the menu of "{name}" never showed "{entry}"')


def decline_rename_offer(window):
    """Leaving a new profile still under its first name offers the rename: declined, the name
    ("Unnamed") stays."""
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline and not pressable(window, "Unnamed"):
        offer = road.find(window, "dialog")
        if offer is not None:
            road.press(eventually(lambda: next((a for a in road.walk(offer) if a.name == "Cancel"), None), 10,
                                  'the rename offer\'s "Cancel"'))
            break
        time.sleep(0.2)


def run(session, program, started):
    keys = Keyboard(session.display)
    window = program_window(started)
    open_profiles(window, 60)
    eventually(lambda: showing(window, "No Profiles yet"), 60, '"No Profiles yet" on a fresh data folder')
    press_named(window, "Add profile", 60)
    press_named(window, "Custom", 20)
    eventually(lambda: showing(window, "Proxy group is empty"), 30, "the new profile's empty groups")
    session.step("empty-groups")

    press_named(window, "Add", 20)
    eventually(lambda: showing(window, "Add proxy group"), 30, "the group editor")
    field = eventually(lambda: road.find(window, "text"), 20, "the name field")
    if not focused_field(window):
        try:
            road.press(field)
        except (RoadError, NotImplementedError):
            field.queryComponent().grabFocus()
    eventually(lambda: focused_field(window), 20, "the name field with the keyboard")
    keys.type(GROUP)
    eventually(lambda: showing(window, "Selector"), 20, "the new group's type Selector")
    press_named(window, "Add nodes", 20)
    # "DIRECT" is among the built-in strategies, a category that opens folded; a search shows
    # every category open.
    eventually(lambda: any(line.startswith("Basic strategies") for a in road.walk(window) for line in road.lines_of(a)),
               30, 'the category "Basic strategies"')
    if not pressable(window, "DIRECT"):
        search = eventually(lambda: road.find(window, "text"), 20, "the picker's search field")
        try:
            road.press(search)
        except (RoadError, NotImplementedError):
            search.queryComponent().grabFocus()
        eventually(lambda: focused_field(window), 20, "the search field with the keyboard")
        keys.type("DIRECT")
    press_named(window, "DIRECT", 30)
    session.step("member-picked")
    # The picker closes with the pick or is left by its back button; the editor then lists it.
    if not pressable(window, "Save"):
        # The picker's own back button: the last one, above the profile page's.
        backs = [a for a in road.walk(window) if a.name == "Back"]
        road.press(backs[-1])
    eventually(lambda: showing(window, "DIRECT") and pressable(window, "Save"), 30, '"DIRECT" among the members')
    press_named(window, "Save", 20)
    eventually(lambda: not showing(window, "Add proxy group") and group_row(window, GROUP), 30, f'the row "{GROUP}"')
    session.step("group-added")

    open_row_menu(window, keys, GROUP, "Copy")
    press_named(window, "Copy", 20)
    eventually(lambda: group_row(window, COPY), 30, f'the copy "{COPY}"')
    session.step("copied")
    open_row_menu(window, keys, COPY, "Delete")
    press_named(window, "Delete", 20)
    question = eventually(lambda: road.find(window, "dialog"), 20, "the delete question")
    road.press(eventually(lambda: next((a for a in road.walk(question) if a.name == "Delete"), None), 20,
                          'the question\'s "Delete"'))
    eventually(lambda: not group_row(window, COPY) and group_row(window, GROUP), 30, f'"{COPY}" gone, "{GROUP}" kept')
    session.step("copy-deleted")

    # Back on the profiles page the new profile is the only one: its card made current.
    press_named(window, "Back", 20)
    decline_rename_offer(window)
    card = eventually(lambda: pressable(window, "Unnamed"), 30, "the profile's card")
    road.press(card)
    close_profiles(window)
    switch_on(window, 90)
    eventually(lambda: "setup ===> Unnamed" in program.log(), 120, "the core set up with the custom profile")
    go_to(window, "Proxies")
    eventually(lambda: showing(window, GROUP) or pressable(window, GROUP), 60, f'the group "{GROUP}" on the proxies page')
    eventually(lambda: showing(window, "DIRECT"), 30, f'"DIRECT" in "{GROUP}"')
    session.step("proxies")

    # Quit and start again: the group was stored.
    os.killpg(started.pid, signal.SIGTERM)
    started.wait(30)
    started = program.start()
    window = program_window(started)
    open_profiles(window, 60)
    keys.secondary_click(eventually(lambda: pressable(window, "Unnamed"), 60, "the profile's card after the restart"))
    press_named(window, "Edit", 20)
    eventually(lambda: group_row(window, GROUP), 60, f'"{GROUP}" after the restart')
    session.step("after-restart")
    return started


if __name__ == "__main__":
    road.run(main, __doc__)
