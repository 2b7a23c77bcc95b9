#!/usr/bin/python3
"""The tray road: with a status-area host on the session bus (a StatusNotifierItem watcher the
road starts), the program's icon registers with its picture and title; Close then hides the
window to the tray and the program goes on; the tray menu's "Exit" ends it with 0.

Usage: tray_road.py PROGRAM_DIR OUTPUT_DIR
"""

import os
import select
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import road  # noqa: E402
from road import RoadError, eventually, find  # noqa: E402

import gi  # noqa: E402

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

WATCHER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "status_notifier_watcher.py")
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"


class Lines:
    """The lines a child prints, read without blocking."""

    def __init__(self, stream):
        self.stream = stream
        self.buffer = b""
        self.lines = []

    def poll(self):
        while select.select([self.stream], [], [], 0)[0]:
            chunk = os.read(self.stream.fileno(), 4096)
            if not chunk:
                break
            self.buffer += chunk
        *done, self.buffer = self.buffer.split(b"\n")
        self.lines += [line.decode() for line in done]
        return self.lines


def item_property(bus, service, path, name):
    reply = bus.call_sync(service, path, "org.freedesktop.DBus.Properties", "Get", GLib.Variant("(ss)", (ITEM, name)),
                          GLib.VariantType("(v)"), Gio.DBusCallFlags.NONE, 5000, None)
    return reply.unpack()[0]


def menu_items(bus, service, menu_path):
    """(id, label) of every item of the exported menu, depth first."""
    reply = bus.call_sync(service, menu_path, MENU, "GetLayout", GLib.Variant("(iias)", (0, -1, [])),
                          GLib.VariantType("(u(ia{sv}av))"), Gio.DBusCallFlags.NONE, 5000, None)
    found = []

    def visit(node):
        ident, props, children = node
        label = props.get("label", "")
        found.append((ident, label.replace("&", "").split("\t")[0]))
        for child in children:
            visit(child)

    visit(reply.unpack()[1])
    return found


def main(program_dir, out_dir):
    with road.Session(out_dir) as session:
        watcher = session._spawn(["/usr/bin/python3", WATCHER], env=session.env, stdout=subprocess.PIPE,
                                 stderr=subprocess.DEVNULL)
        printed = Lines(watcher.stdout)
        eventually(lambda: "watcher ready" in printed.poll(), 20, "the status-area host on the session bus")
        program = road.Program(session, program_dir)
        started = program.start()
        try:
            line = eventually(lambda: next((l for l in printed.poll() if l.startswith("item ")), None), 60,
                              "the program's tray icon registered with the host")
            _, service, path = line.split()
            bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
            # The item's Title is the program's name; the tray's own title is its tooltip's.
            tooltip = item_property(bus, service, path, "ToolTip")
            if tooltip[2] != "Ostrel Veltra":
                raise RoadError(f"the tray icon's tooltip title is {tooltip[2]!r}")
            pixmaps = item_property(bus, service, path, "IconPixmap")
            icon_name = item_property(bus, service, path, "IconName")
            if not any(width > 0 and height > 0 and data for width, height, data in pixmaps) and not icon_name:
                raise RoadError("the tray icon reached the host without a picture")
            menu_path = item_property(bus, service, path, "Menu")

            app = eventually(lambda: road.application(started.pid), 60, "the program on the accessibility bus")
            window = eventually(lambda: find(app, "frame"), 30, "the program's window")
            showing = road.atspi().STATE_SHOWING
            eventually(lambda: road.has_state(window, showing), 30, "the window shown")
            session.step("tray-shown")

            # With the tray icon shown, Close hides the window to the tray and the program goes on.
            road.press_until_effect(lambda: road.find_by_text(window, "push button", "Close"),
                                    lambda: not road.has_state(window, showing), "the window hidden to the tray")
            # The program answers its tray menu after the close: it went on, it did not end.
            items = eventually(lambda: [i for i in menu_items(bus, service, menu_path) if i[1] == "Exit"], 20,
                               'the tray menu\'s "Exit"')
            if started.poll() is not None:
                raise RoadError(f"closing the window ended the program ({started.returncode})")
            session.step("hidden-to-tray")

            bus.call_sync(service, menu_path, MENU, "Event",
                          GLib.Variant("(isvu)", (items[0][0], "clicked", GLib.Variant("i", 0), 0)), None,
                          Gio.DBusCallFlags.NONE, 5000, None)
            try:
                code = started.wait(30)
            except Exception:
                raise RoadError('the tray menu\'s "Exit" did not end the program')
            if code != 0:
                raise RoadError(f"the program exited {code} from the tray menu")
        except Exception:
            print(program.log()[-6000:], file=sys.stderr)
            print("watcher: " + " | ".join(printed.poll()), file=sys.stderr)
            raise
    print("road: tray road passed")


if __name__ == "__main__":
    road.run(main, __doc__)
