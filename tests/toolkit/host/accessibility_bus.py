#!/usr/bin/python3
"""Reads a toolkit window through AT-SPI as a screen reader does. Starts its own X server,
D-Bus session and accessibility bus, then the test program again as the probe window
(SemanticsProbe.Serve); checks the window, its buttons (an icon-only one by its tooltip) and heading by role and name, presses
"Profiles" and sees the selection and the heading follow.

Usage: accessibility_bus.py TEST_PROGRAM OUTPUT_DIR. Exit 0: passed; 77: pyatspi is missing.
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "road"))

try:
    import gi  # noqa: F401  (pyatspi's own dependency: present when python3-pyatspi is)
    import importlib.util
    if importlib.util.find_spec("pyatspi") is None:
        raise ImportError("pyatspi")
except ImportError:
    print("python3-pyatspi is missing (scripts/install-deps installs it)")
    sys.exit(77)

import road  # noqa: E402
from road import RoadError, eventually, find  # noqa: E402


def main(test_program, out_dir):
    with road.Session(out_dir) as session:
        env = dict(session.env)
        env.update({"QT_QPA_PLATFORM": "xcb", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1", "OV_SEMANTICS_PROBE": "1"})
        probe = session._spawn([test_program, "--gtest_filter=SemanticsProbe.Serve"], env=env)
        name = os.path.basename(test_program)

        def app():
            for a in road.children(road.atspi().Registry.getDesktop(0)):
                if a is not None and a.get_process_id() == probe.pid:
                    return a
            return None

        try:
            application = eventually(app, 60, "the probe on the accessibility bus")
            window = eventually(lambda: find(application, "frame", "Semantics probe"), 30, "the probe's window")
            pyatspi = road.atspi()
            buttons = eventually(lambda: [find(window, "push button", n) for n in ("Dashboard", "Proxies", "Profiles")]
                                 if find(window, "push button", "Profiles") else None, 30, "the destinations")
            if None in buttons:
                raise RoadError("a destination is missing:\n" + road.describe(window))
            if not road.has_state(buttons[0], pyatspi.STATE_SELECTED):
                raise RoadError('"Dashboard" is not selected at first:\n' + road.describe(window))
            if find(window, "push button", "Refresh") is None:
                raise RoadError('the icon-only button is not named "Refresh" by its tooltip:\n' + road.describe(window))
            if find(window, "heading", "Dashboard") is None:
                raise RoadError('no heading "Dashboard":\n' + road.describe(window))
            first = window.getChildAtIndex(0)
            if road.role(first) != "label" or first.name != "Ready":
                raise RoadError("the text outside the nodes is not the window's first child:\n" + road.describe(window))
            extents = buttons[2].queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            if extents.width != 100 or extents.height != 20:
                raise RoadError(f'"Profiles" has the bounds {extents.width}x{extents.height}, not 100x20')
            session.step("probe")

            road.press(buttons[2])
            eventually(lambda: find(window, "heading", "Profiles"), 20, 'the heading "Profiles" after the press')
            profiles = find(window, "push button", "Profiles")
            eventually(lambda: road.has_state(profiles, pyatspi.STATE_SELECTED), 20, '"Profiles" selected')
            session.step("profiles")
        except Exception:
            try:
                print(road.describe(road.atspi().Registry.getDesktop(0)), file=sys.stderr)
            except Exception as e:
                print(f"no listing: {e}", file=sys.stderr)
            raise
    print(f"{name}: the probe read and pressed through AT-SPI")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
