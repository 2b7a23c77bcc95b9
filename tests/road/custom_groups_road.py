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

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import road  # noqa: E402
from road import RoadError, eventually, reach, start_proxy  # noqa: E402
from profiles_road import (Keyboard, close_profiles, focused_field, offers_press, open_profiles,  # noqa: E402
                           pressable, program_window, showing)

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
    road.press_until_effect(lambda: group_row(window, name), lambda: pressable(window, entry),
                            f'the menu of "{name}" showing "{entry}"', timeout=60, again=3, act=keys.secondary_click)


def decline_rename_offer(window):
    """Leaving a new profile still under its first name offers the rename: declined, the name
    ("Unnamed") stays. Waits for the offer or the profiles list, whichever comes."""
    road.wait_until(lambda: road.find(window, "dialog") or pressable(window, "Unnamed"), 30,
                    "the rename offer or the profile's card")
    offer = road.find(window, "dialog")
    if offer is not None:
        road.press_until_effect(lambda: next((a for a in road.walk(offer) if a.name == "Cancel"), None),
                                lambda: not road.find(window, "dialog"), 'the rename offer declined')


def leave_new_profile(window, name="Unnamed"):
    """From the new profile's page back to the profiles sheet, the rename offer declined, and
    the profile's card pressed until it is marked current."""
    road.press_until_effect(lambda: pressable(window, "Back"),
                            lambda: road.find(window, "dialog") or pressable(window, name), "the profile's page left")
    decline_rename_offer(window)
    selected = road.atspi().STATE_SELECTED
    road.press_until_effect(lambda: pressable(window, name), lambda: road.has_state(pressable(window, name), selected),
                            f'the card of "{name}" marked current')


def focus_field(window, field, what):
    """Gives `field` the keyboard (pressed, else its focus grabbed) unless a field has it."""
    if not focused_field(window):
        try:
            road.press(field)
        except (RoadError, NotImplementedError):
            try:
                field.queryComponent().grabFocus()
            except NotImplementedError:
                pass
    return eventually(lambda: focused_field(window), 20, f"{what} with the keyboard")


def type_checked(window, keys, text, what):
    """Types `text` into the field that has the keyboard and waits until that field holds it (found
    anew: the field's accessible may be made again as its page builds)."""
    keys.type(text)
    eventually(lambda: text in road.text_held(focused_field(window) or window), 20, f"{what} holding {text!r}")


def new_custom_group(window, keys, name):
    """From the open profiles sheet: the add menu's "Custom" opens a new profile, whose "Add"
    opens the group editor, with `name` typed; the group's type starts as Selector."""
    road.press_until_effect(lambda: pressable(window, "Add profile"), lambda: pressable(window, "Custom"),
                            'the add menu\'s "Custom"', timeout=60)
    road.press_until_effect(lambda: pressable(window, "Custom"), lambda: showing(window, "Proxy group is empty"),
                            "the new profile's empty groups")
    road.press_until_effect(lambda: pressable(window, "Add"), lambda: showing(window, "Add proxy group"),
                            "the group editor")
    focus_field(window, eventually(lambda: road.find(window, "text"), 20, "the name field"), "the name field")
    type_checked(window, keys, name, "the name field")
    eventually(lambda: showing(window, "Selector"), 20, "the new group's type Selector")


def picker_search(window):
    """The member picker's search field once the picker is up with the keyboard in it: the
    focused field, still empty, under the picker's title (the editor's name field, which may
    keep the keyboard while the picker comes in, holds the group's name)."""
    if not road.find(window, "heading", "Add nodes"):
        return None
    field = focused_field(window)
    return field if field is not None and road.text_held(field) == "" else None


def pick_member(window, keys, name):
    """Adds `name` to the open group editor through the member picker: "Add nodes", its name
    typed into the picker's search at once (the search has the keyboard as the picker opens),
    its row picked, and the picker left by its back button."""
    road.press_until_effect(lambda: pressable(window, "Add nodes"), lambda: picker_search(window),
                            "the member picker with its search holding the keyboard")
    type_checked(window, keys, name, "the picker's search")
    # A press toggles the pick: made again only after a long wait.
    selected = road.atspi().STATE_SELECTED
    road.press_until_effect(lambda: pressable(window, name),
                            lambda: road.has_state(pressable(window, name), selected), f'"{name}" picked', again=10)
    # The picker's own back button: the last one, above the editor's and the profile page's;
    # none once the picker has gone.
    road.press_until_effect(lambda: ([a for a in road.walk(window) if a.name == "Back"] or [None])[-1]
                            if road.find(window, "heading", "Add nodes") else None,
                            lambda: not road.find(window, "heading", "Add nodes") and pressable(window, "Save")
                            and showing(window, name), f'"{name}" among the members')


def save_group(window, name):
    """Saves the open group editor and waits for the group's row."""
    road.press_until_effect(lambda: pressable(window, "Save"),
                            lambda: not showing(window, "Add proxy group") and group_row(window, name), f'the row "{name}"')


def run(session, program, started):
    keys = Keyboard(session.display)
    window = program_window(started)
    open_profiles(window, 60)
    eventually(lambda: showing(window, "No Profiles yet"), 60, '"No Profiles yet" on a fresh data folder')
    new_custom_group(window, keys, GROUP)
    session.step("group-named")
    pick_member(window, keys, "DIRECT")
    session.step("member-picked")
    save_group(window, GROUP)
    session.step("group-added")

    open_row_menu(window, keys, GROUP, "Copy")
    road.press_until_effect(lambda: pressable(window, "Copy"), lambda: group_row(window, COPY), f'the copy "{COPY}"')
    session.step("copied")
    open_row_menu(window, keys, COPY, "Delete")
    question = road.press_until_effect(lambda: pressable(window, "Delete"), lambda: road.find(window, "dialog"),
                                       "the delete question")
    road.press_until_effect(lambda: next((a for a in road.walk(question) if a.name == "Delete"), None),
                            lambda: not group_row(window, COPY) and group_row(window, GROUP), f'"{COPY}" gone, "{GROUP}" kept')
    session.step("copy-deleted")

    # Back on the profiles page the new profile is the only one: its card made current.
    leave_new_profile(window)
    close_profiles(window)
    start_proxy(window)
    eventually(lambda: "setup ===> Unnamed" in program.log(), 120, "the core set up with the custom profile")
    reach(window, "Proxies", lambda: showing(window, GROUP) or pressable(window, GROUP))
    eventually(lambda: showing(window, "DIRECT"), 30, f'"DIRECT" in "{GROUP}"')
    session.step("proxies")

    # Quit and start again: the group was stored.
    os.killpg(started.pid, signal.SIGTERM)
    started.wait(30)
    started = program.start()
    window = program_window(started)
    open_profiles(window, 60)
    road.press_until_effect(lambda: pressable(window, "Unnamed"), lambda: pressable(window, "Edit"),
                            "the card's menu after the restart", timeout=60, again=3, act=keys.secondary_click)
    road.press_until_effect(lambda: pressable(window, "Edit"), lambda: group_row(window, GROUP),
                            f'"{GROUP}" after the restart', timeout=60)
    session.step("after-restart")
    return started


if __name__ == "__main__":
    road.run(main, __doc__)
