#!/usr/bin/python3
"""The first road: start the program on a fresh data folder, see "Dashboard" shown, switch to
each destination, start again: the second start hands over to the first and exits 0; then
Close, with no status-area host in the session, ends the program with 0.

Usage: first_road.py PROGRAM_DIR OUTPUT_DIR
"""

import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import road  # noqa: E402
from road import RoadError, eventually, find, find_all  # noqa: E402

# The home page's destinations on a fresh data folder (the proxies one waits for proxies), each
# with the title of its page: "Profiles" shows the account page.
DESTINATIONS = [("Dashboard", "Dashboard"), ("Profiles", "Ostrel Veltra"), ("Tools", "Tools")]


def window_of(app):
    return eventually(lambda: find(app, "frame"), 30, "the program's window on the accessibility bus")


def destination(window, name):
    """The navigation's button for `name` (the page may show more buttons of that name)."""
    buttons = [b for b in find_all(window, "push button", name) if b.queryAction().nActions > 0]
    return buttons[0] if buttons else None


def shows_page(window, name, title):
    """The page of destination `name` is on screen: its destination is selected and its page's
    `title` shown."""
    button = destination(window, name)
    if button is None or not road.has_state(button, road.atspi().STATE_SELECTED):
        return False
    # Not the window: it is titled "Ostrel Veltra" too.
    titles = [a for a in road.walk(window) if road.role(a) not in ("push button", "frame") and title in road.lines_of(a)]
    return bool(titles)


def run_switch_shown(window):
    """The status card's "Start" toggle is on screen with the card's "Not running"."""
    toggles = find_all(window, "push button", "Start")
    return bool(toggles) and any("Not running" in road.lines_of(a) for a in road.walk(window))


def settled_step(session, name):
    """Records the step once the screen stops changing (the page's entrance and the selection
    marker's move have ended), or after a few seconds of change."""
    with tempfile.TemporaryDirectory() as scratch:
        before = None
        for i in range(60):
            path = os.path.join(scratch, f"{i}.png")
            try:
                road.screenshot(session.display, path)
            except Exception:
                break
            with open(path, "rb") as f:
                now = f.read()
            if now == before:
                break
            before = now
            time.sleep(0.05)
    session.step(name)


def main(program_dir, out_dir):
    with road.Session(out_dir) as session:
        program = road.Program(session, program_dir)
        first = program.start()
        try:
            app = eventually(lambda: road.application(first.pid), 60, "the program on the accessibility bus")
            window = window_of(app)
            eventually(lambda: shows_page(window, "Dashboard", "Dashboard"), 60, '"Dashboard" shown')
            eventually(lambda: run_switch_shown(window), 20, 'the status card\'s "Start" and "Not running" on the dashboard')
            settled_step(session, "dashboard")
            # What a screen-reader user meets first, as an accessibility explorer lists it.
            with open(os.path.join(out_dir, "dashboard-listing.txt"), "w") as f:
                f.write(road.describe(window) + "\n")

            for name, title in DESTINATIONS[1:] + DESTINATIONS[:1]:
                button = eventually(lambda: destination(window, name), 20, f'the "{name}" destination')
                road.press(button)
                eventually(lambda: shows_page(window, name, title), 20, f'"{title}" shown after pressing "{name}"')
                if name != "Dashboard":
                    # Each page is its own: the dashboard's toggle is not on this one.
                    eventually(lambda: not find_all(window, "push button", "Start"), 20,
                               f'the dashboard\'s "Start" gone from "{name}"')
                settled_step(session, name.lower())

            # A second start hands over to the running first instance and exits 0.
            second = program.start()
            try:
                code = second.wait(60)
            except Exception:
                raise RoadError("the second start did not hand over and exit")
            if code != 0:
                raise RoadError(f"the second start exited {code}")
            showing = road.atspi().STATE_SHOWING
            eventually(lambda: road.has_state(window, showing), 20, "the first instance's window still shown")
            if first.poll() is not None:
                raise RoadError("the first instance ended on the hand-over")
            session.step("handed-over")

            # This session runs no status-area host, so nothing could bring a hidden window back:
            # Close ends the program.
            close = eventually(lambda: road.find_by_text(window, "push button", "Close"), 20,
                               'the window\'s "Close" button')
            road.press(close)
            try:
                code = first.wait(30)
            except Exception:
                raise RoadError("Close without a tray icon did not end the program")
            if code != 0:
                raise RoadError(f"the program exited {code} after Close")
        except Exception:
            print(program.log()[-6000:], file=sys.stderr)
            try:
                print(road.describe(road.application(first.pid) or road.atspi().Registry.getDesktop(0)), file=sys.stderr)
            except Exception as e:
                print(f"road: no listing: {e}", file=sys.stderr)
            raise
    print("road: first road passed")


if __name__ == "__main__":
    road.run(main, __doc__)
