#!/usr/bin/python3
"""The keyboard road: a user without a pointer walks the whole program. Every destination, every
tools page, every page of the advanced configuration hub, the dashboard's sheets, the custom
profile's editors, the update check's alert, and the inner sheets and choice menus of the theme,
general and network pages are reached by Tab (and Shift+Tab) to their control and Enter; at
each stop Tab, Shift+Tab and the arrows move focus around, and Escape leaves it. Each sheet is
opened and closed twice. The program must then still run, its output must hold no sanitizer
report, and the window's "Close" must end it with 0.

Usage: keyboard_road.py PROGRAM_DIR OUTPUT_DIR
"""

import os
import sys
import time
from collections import namedtuple

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import road  # noqa: E402
from road import RoadError, eventually  # noqa: E402
from profiles_road import Keyboard, program_window  # noqa: E402
from story_common import quit_program  # noqa: E402

# A place of the program. `way_in`: the controls pressed by keyboard, in order, from the place
# above it; `mark`: what shows there and not above it: a text (a line of an accessible's name)
# or a Heading; `visits`: how often it is opened and closed; `stops`: the places reached from
# it. A stop whose `leave` is False is a destination: it stays until another one is chosen.
Stop = namedtuple("Stop", "name way_in mark stops visits leave", defaults=((), 2, True))
Heading = namedtuple("Heading", "text")


def sheet(name, mark=None, stops=(), way_in=None):
    """A sheet or a page opened by the control `name`, titled `name` unless `mark` says otherwise."""
    return Stop(name, way_in or (name,), mark or Heading(name), stops)


# An option row opens a menu of its choices: marked by a choice the row does not show (it shows
# the current one). A section of overrides adds an entry from a sheet of the keys it offers.
ADD_OVERRIDE = sheet("Add override entry")
NETWORK = [sheet("Stack mode", "gvisor"), sheet("Outbound interface", "Custom"), ADD_OVERRIDE]
GENERAL = [sheet("Delay test timeout", "500 ms"), ADD_OVERRIDE]

HUB = [sheet("Network", stops=NETWORK)] + [
    sheet(name) for name in ("DNS", "Added rules", "Script", "Proxies", "Rule providers", "Filters", "Icon sets")]

TOOLS = [
    sheet("Language", "日本語"),
    # The palette's "Add" opens the sheet that picks a colour of one's own.
    sheet("Theme", stops=[sheet("Custom color", way_in=("Add",))]),
    sheet("Hotkey management", "Show/Hide"),
    sheet("Backup and restore", "Restore strategy"),
    sheet("Advanced configuration", stops=HUB),
    sheet("General", "Auto launch", stops=GENERAL),
    sheet("Disclaimer", "Nature of the software"),
    # Offline, the check ends in an alert titled like the button.
    sheet("About", "Auto check for updates", stops=[sheet("Check for updates", "Confirm")]),
]

# The custom profile's editor is a page of a new profile ("Unnamed"): opened once, from the
# profiles sheet's add menu, its editors twice each.
CUSTOM_EDITORS = [
    sheet("Rule"),
    sheet("External resources"),
    sheet("DNS"),
    sheet("More"),
    sheet("Add proxy group", way_in=("Add",)),
]

DASHBOARD = [
    sheet("Live status", "Force restart"),
    sheet("Service status", "Check all"),
    sheet("Memory info details", "Release memory"),
    sheet("Live connections", "No active connections"),
    sheet("Recent requests", "No Connections yet"),
    sheet("DNS queries", Heading("Requests")),
    sheet("Profiles", way_in=("Profile details",), stops=[
        Stop("Custom profile", ("Add profile", "Custom"), Heading("Unnamed"), CUSTOM_EDITORS, visits=1),
    ]),
]

WALK = [
    Stop("Dashboard", ("Dashboard",), "Live status", DASHBOARD, leave=False),
    Stop("Profiles", ("Profiles",), "Sign in", leave=False),
    Stop("Tools", ("Tools",), "Hotkey management", TOOLS, leave=False),
    # Once more, after every other destination.
    Stop("Dashboard again", ("Dashboard",), "Live status", leave=False),
]

# Keys that move focus at a stop without pressing anything.
WANDER = ["Tab", "Tab", ("Tab", True), "Down", "Down", "Up", "Right", "Left"]
# Tab presses to reach a control: more than any stop holds.
MAX_TABS = 90


def shown(window):
    """The window and every accessible in it that shows, depth first."""
    showing_state = road.atspi().STATE_SHOWING
    stack = [window]
    while stack:
        a = stack.pop()
        if a is None or (a is not window and not a.getState().contains(showing_state)):
            continue
        yield a
        stack.extend(reversed(road.children(a)))


def focused(window):
    """The deepest showing accessible that has the keyboard, or None."""
    focused_state = road.atspi().STATE_FOCUSED

    def deepest():
        found = None
        for a in shown(window):
            if a is not window and a.getState().contains(focused_state):
                found = a
        return found
    return road._settled(deepest)


def names(accessible, name):
    """Whether `name` is the accessible's name, its first or last line, or its description (a
    tile's figure comes before its title)."""
    lines = road.lines_of(accessible)
    return accessible.name == name or name in lines[:1] + lines[-1:] or accessible.description == name


def marked(window, mark):
    """Whether `mark` shows in the window."""
    def look():
        for a in shown(window):
            if (road.role(a) == "heading" and a.name == mark.text) if isinstance(mark, Heading) else \
                    mark in road.lines_of(a):
                return True
        return False
    return road._settled(look)


def place_of(accessible):
    """What tells one accessible from another across walks (its object path on the bus)."""
    return None if accessible is None else (getattr(accessible, "path", None) or id(accessible))


def moved_on(window, before, seconds=2.0):
    """Waits a little for the keyboard to leave `before`; where only one control takes focus,
    it stays."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline and place_of(focused(window)) == place_of(before):
        time.sleep(0.05)


def key_press(keys, window, name):
    """Tabs to the control named `name` and presses it with Enter, once it shows (a menu or a
    sheet coming in takes focus only once its controls are there)."""
    eventually(lambda: any(names(a, name) for a in shown(window)), 60, f'"{name}" on the screen')
    seen = []
    for _ in range(MAX_TABS):
        now = focused(window)
        if now is not None and names(now, name):
            keys._key("Return")
            return
        seen.append(now.name if now is not None else None)
        keys._key("Tab")
        moved_on(window, now)
    raise RoadError(f'Tab never reached "{name}"; the keyboard went to {seen[:40]}')


def wander(keys, window):
    for key in WANDER:
        if isinstance(key, tuple):
            keys._key(*key)
        else:
            keys._key(key)


def open_stop(keys, window, stop):
    for name in stop.way_in:
        key_press(keys, window, name)
    eventually(lambda: marked(window, stop.mark), 60, f'"{stop.mark}" on "{stop.name}"')


def leave_stop(keys, window, stop, above):
    """Escape until the stop's mark has gone and the place above shows again."""
    for _ in range(4):
        keys._key("Escape")
        try:
            eventually(lambda: not marked(window, stop.mark) and marked(window, above), 30,
                       f'"{stop.name}" closed by Escape')
            return
        except RoadError:
            continue
    raise RoadError(f'Escape never left "{stop.name}" for "{above}"')


def walk(session, keys, window, stops, above, trail=""):
    for stop in stops:
        place = f"{trail}{stop.name}"
        for visit in range(stop.visits):
            open_stop(keys, window, stop)
            session.step(f"{place} {visit + 1}".replace("/", "-"))
            wander(keys, window)
            if visit == 0:
                walk(session, keys, window, stop.stops, stop.mark, place + " > ")
            if stop.leave:
                leave_stop(keys, window, stop, above)


def main(program_dir, out_dir):
    road.drive(program_dir, out_dir, run)
    print("road: keyboard road passed")


def run(session, program, started):
    window = program_window(started)
    eventually(lambda: marked(window, "Live status"), 60, "the dashboard")
    keys = Keyboard(session.display)
    walk(session, keys, window, WALK, "Live status")
    if started.poll() is not None:
        raise RoadError(f"the program ended ({started.returncode}) during the walk")
    road.require_no_sanitizer_report(program)
    quit_program(started, window)
    road.require_no_sanitizer_report(program)


if __name__ == "__main__":
    road.run(main, __doc__)
