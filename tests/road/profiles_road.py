#!/usr/bin/python3
"""The profiles road: the "Profiles" destination is the account page ("Ostrel Veltra"); the
profiles list is the sheet that the dashboard's profile card opens. On a fresh data folder the
card reads "Add profile" and opens the sheet, which offers "Add profile"; its "Link" entry opens
the link form (name, link, age secret key), whose link field takes the address of a subscription
that a loopback server serves (512 MiB used of 1 GiB), typed on the keyboard; its card shows
"512MB / 1GB"; the status card's "Start" (enabled once a profile exists) starts the proxy; the
card's "Switch profile" opens the sheet again, where pressing the card makes it current; the core
is set up with it and the mixed port answers; the card's menu syncs it (the server is asked
again), exports it ("Sub.yaml" through the file chooser) and deletes it.

Usage: profiles_road.py PROGRAM_DIR OUTPUT_DIR
"""

import ctypes
import http.server
import os
import random
import socket
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import road  # noqa: E402
from road import RoadError, eventually, find_all  # noqa: E402

CONFIG = b"proxies: []\nproxy-groups:\n  - {name: Out, type: select, proxies: [DIRECT]}\nrules:\n  - MATCH,Out\n"
USERINFO = "upload=0; download=536870912; total=1073741824; expire=0"


class Subscription(http.server.BaseHTTPRequestHandler):
    """/sub: the subscription; anything else: a plain page (what the mixed port fetches)."""
    hits = []

    def do_GET(self):
        Subscription.hits.append(self.path)
        if self.path.endswith("/sub"):
            body = CONFIG
            headers = [("subscription-userinfo", USERINFO), ("Content-Disposition", "attachment; filename=Sub")]
        else:
            body = b"through the mixed port\n"
            headers = []
        self.send_response(200)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


class Keyboard:
    """Keys and pointer buttons through the X server's test extension, as a user types."""

    SYMBOLS = {":": ("colon", True), "/": ("slash", False), ".": ("period", False), "\n": ("Return", False),
               "-": ("minus", False), "_": ("underscore", True)}

    def __init__(self, display):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XStringToKeysym.restype = ctypes.c_ulong
        self.x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
        self.dpy = self.x11.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RoadError(f"cannot open display {display}")

    def _key(self, name, shift=False):
        code = self.x11.XKeysymToKeycode(self.dpy, self.x11.XStringToKeysym(name.encode()))
        shift_code = self.x11.XKeysymToKeycode(self.dpy, self.x11.XStringToKeysym(b"Shift_L"))
        if shift:
            self.xtst.XTestFakeKeyEvent(self.dpy, shift_code, 1, 0)
        self.xtst.XTestFakeKeyEvent(self.dpy, code, 1, 0)
        self.xtst.XTestFakeKeyEvent(self.dpy, code, 0, 0)
        if shift:
            self.xtst.XTestFakeKeyEvent(self.dpy, shift_code, 0, 0)
        self.x11.XFlush(self.dpy)
        time.sleep(0.02)

    def type(self, text):
        for ch in text:
            if ch in self.SYMBOLS:
                self._key(*self.SYMBOLS[ch])
            else:
                self._key(ch, ch.isupper())

    def press_until(self, name, effect, what, again=2, timeout=30):
        """The key `name` pressed until `effect()` holds (road.press_until_effect); its value."""
        return road.press_until_effect(lambda: self, effect, what, timeout=timeout, again=again,
                                       act=lambda _: self._key(name))

    def secondary_click(self, accessible):
        """A right click in the middle of the accessible's extents on the screen."""
        box = accessible.queryComponent().getExtents(road.atspi().DESKTOP_COORDS)
        self.xtst.XTestFakeMotionEvent(self.dpy, -1, int(box.x + box.width / 2), int(box.y + box.height / 2), 0)
        self.x11.XFlush(self.dpy)
        time.sleep(0.1)
        self.xtst.XTestFakeButtonEvent(self.dpy, 3, 1, 0)
        self.x11.XFlush(self.dpy)
        time.sleep(0.05)
        self.xtst.XTestFakeButtonEvent(self.dpy, 3, 0, 0)
        self.x11.XFlush(self.dpy)


_given_ports = set()


def free_port():
    """A loopback port just below the kernel's ephemeral range, free for TCP and UDP: the kernel
    never hands such a port to another test's bind to 0 or to an outgoing connection, so it stays
    free until the caller binds it."""
    try:
        with open("/proc/sys/net/ipv4/ip_local_port_range") as f:
            low = int(f.read().split()[0])
    except (OSError, ValueError, IndexError):
        low = 32768
    bottom, top = (max(1025, low - 16000), low - 1) if low > 2048 else (49152, 65535)
    rng = random.SystemRandom()
    for _ in range(1000):
        port = rng.randint(bottom, top)
        if port in _given_ports:
            continue
        try:
            for kind in (socket.SOCK_STREAM, socket.SOCK_DGRAM):
                with socket.socket(socket.AF_INET, kind) as s:
                    s.bind(("127.0.0.1", port))
        except OSError:
            continue
        _given_ports.add(port)
        return port
    raise RuntimeError("no free loopback port below the ephemeral range")


def text_of(accessible):
    """The accessible's name, else the text it holds (a static text reports it that way)."""
    if accessible.name:
        return accessible.name
    try:
        return accessible.queryText().getText(0, -1) or ""
    except NotImplementedError:
        return ""


def showing(window, text):
    return [a for a in road.walk(window) if text in road.lines_of(a)]


def offers_press(accessible):
    """Whether the accessible has an action to press (a node without the interface has none)."""
    try:
        return accessible.queryAction().nActions > 0
    except NotImplementedError:
        return False


def pressable(window, name):
    """The first accessible named `name` (or whose first line is `name`) that can be pressed."""
    for a in road.walk(window):
        lines = road.lines_of(a)
        if (a.name == name or (lines and lines[0] == name) or a.description == name) and offers_press(a):
            return a
    return None


def destination(window, name):
    """The navigation's button for `name`."""
    buttons = [b for b in find_all(window, "push button", name) if b.queryAction().nActions > 0]
    return buttons[0] if buttons else None


def covering_close(window, close="Close"):
    """The `close` button (in the interface's language) of the dialog or sheet over the page, or
    None: the window's caption has one of its own, a child of the frame itself."""
    for a in road.walk(window):
        if a.name == close and road.role(a) == "push button" and offers_press(a):
            parent = a.parent
            if parent is not None and road.role(parent) != "frame":
                return a
    return None


def destination_selected(window, name):
    """Whether the navigation marks `name` as the current destination."""
    button = destination(window, name)
    return button is not None and road.has_state(button, road.atspi().STATE_SELECTED)


def go_to(window, name, arrived=None, timeout=60, close="Close"):
    """The destination `name` pressed until `arrived()` holds (by default: until the navigation
    marks it current); its value. A dialog or sheet over the page is closed by its `close`."""
    return road.reach(window, name, arrived or (lambda: destination_selected(window, name)), timeout, close)


def press_named(window, name, seconds=20):
    road.press(eventually(lambda: pressable(window, name), seconds, f'"{name}" to press'))


def press_for(window, name, effect, what, **kwargs):
    """The first pressable named `name` pressed until `effect()` holds (road.press_until_effect);
    its value."""
    return road.press_until_effect(lambda: pressable(window, name), effect, what, **kwargs)


def focus_field(window, find_field, what, holds=None):
    """Gives the field `find_field()` finds the keyboard (pressed, else its focus grabbed) until
    `holds()` is true (by default: a text field has the keyboard); the focused field."""
    def give(field):
        try:
            road.press(field)
        except (RoadError, NotImplementedError):
            field.queryComponent().grabFocus()
    holds = holds or (lambda: focused_field(window))
    road.press_until_effect(lambda: None if holds() else find_field(), holds, f"{what} with the keyboard",
                            again=3, act=give)
    return focused_field(window)


def profile_card(window):
    """The dashboard's profile card while no profile exists: pressed, it opens the profiles sheet."""
    for a in road.walk(window):
        lines = road.lines_of(a)
        if lines[:1] == ["Profile"] and "Add profile" in lines and offers_press(a):
            return a
    return None


def profiles_sheet(window):
    """The open profiles sheet's own "Close" (the window's caption has one too), or None: the
    nearest "Close" above the sheet's "Add profile", short of the window itself."""
    node = pressable(window, "Add profile")
    while node is not None and road.role(node) != "frame":
        if road.role(node) != "push button":
            close = pressable(node, "Close")
            if close is not None:
                return close
        node = node.parent
    return None


def open_profiles(window, seconds=60):
    """The profiles sheet from the dashboard: the profile card's "Switch profile", or the card itself
    while it reads "Add profile" (no profile yet)."""
    way_in = lambda: pressable(window, "Switch profile") or profile_card(window)  # noqa: E731
    go_to(window, "Dashboard", lambda: way_in() or profiles_sheet(window), seconds)
    road.press_until_effect(way_in, lambda: profiles_sheet(window), "the profiles sheet", timeout=seconds)


def close_profiles(window, seconds=60):
    """Closes the open profiles sheet and waits until it has left (its barrier takes the pointer
    until then)."""
    road.press_until_effect(lambda: profiles_sheet(window), lambda: profiles_sheet(window) is None,
                            "the profiles sheet closed", timeout=seconds)


def cards(window):
    """The profile cards showing the served quota (push buttons: a container's text holds its
    children's too)."""
    return [a for a in find_all(window, "push button") if "512MB / 1GB" in road.lines_of(a)]


def focused_field(window):
    """The text field that has the keyboard, or None."""
    focused = road.atspi().STATE_FOCUSED
    for a in road.walk(window):
        if road.role(a) in ("text", "entry", "password text") and road.has_state(a, focused):
            return a
    return None


def program_window(started, seconds=60):
    """The program's window once it is on the accessibility bus."""
    app = eventually(lambda: road.application(started.pid), seconds, "the program on the accessibility bus")
    return eventually(lambda: road.find(app, "frame"), seconds, "the program's window")


def switch_on(window, seconds=120):
    """The status card's "Start" on the dashboard pressed until it reads "Stop". The toggle is
    enabled once a profile exists."""
    road.start_proxy(window, seconds)


def switched_on(started, seconds=60):
    """The program's window once the status card's "Start" has been pressed and reads "Stop"."""
    window = program_window(started, seconds)
    switch_on(window)
    return window


def open_link_form(window, seconds=60):
    """Presses "Link" in the open add menu until the link form shows."""
    press_for(window, "Link", lambda: showing(window, "Import from link") and pressable(window, "Submit"),
              "the link form", timeout=seconds)


def submit_link_form(window, keys, url, seconds=60):
    """Types `url` into the open link form once its link field has the keyboard and submits it:
    Enter in the link field moves on to the age key's, Enter there submits."""
    eventually(lambda: focused_field(window), seconds, "the link field with the keyboard")
    keys.type(url + "\n")
    eventually(lambda: road.role(focused_field(window) or window) == "password text", seconds,
               "the age key's field with the keyboard")
    keys.type("\n")


def import_subscription(session, program, window, url):
    """On a fresh data folder: `url` imported through the profiles sheet's add menu and its link
    form; it becomes the current profile, the core is set up with it and the sheet is closed again."""
    keys = Keyboard(session.display)
    open_profiles(window, 60)
    eventually(lambda: showing(window, "No Profiles yet"), 60, '"No Profiles yet" on a fresh data folder')
    open_add_menu(window)
    open_link_form(window)
    submit_link_form(window, keys, url)
    eventually(lambda: cards(window), 120, "the subscription's card")
    eventually(lambda: "setup ===> Sub" in program.log(), 120, "the core set up with the subscription")
    close_profiles(window)


def open_add_menu(window, seconds=60):
    """The open profiles sheet's "Add profile" pressed until its menu offers "Link"."""
    press_for(window, "Add profile", lambda: pressable(window, "Link"), 'the add menu', timeout=seconds)


def open_card_menu(window, keys, entry):
    """Right-clicks the card until its menu shows `entry`: a click while the last menu or dialog
    is still leaving meets that one's barrier, not the card."""
    road.press_until_effect(lambda: (cards(window) or [None])[0], lambda: pressable(window, entry),
                            f'the card\'s menu showing "{entry}"', timeout=60, again=3, act=keys.secondary_click)


def delete_card(window, keys, gone, asked=None):
    """The card deleted through its menu and the question's "Delete" (`asked(question)` first),
    until `gone()` holds."""
    open_card_menu(window, keys, "Delete")
    question = press_for(window, "Delete", lambda: road.find(window, "dialog"), "the delete question")
    if asked:
        asked(question)
    road.press_until_effect(lambda: next((a for a in road.walk(question) if a.name == "Delete"), None), gone,
                            "the card deleted")


def proxied_get(port, url):
    """The status line of GET `url` asked of the mixed port as an HTTP proxy, or None."""
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=3) as s:
            s.sendall(f"GET {url} HTTP/1.1\r\nHost: {url.split('/')[2]}\r\nConnection: close\r\n\r\n".encode())
            reply = s.recv(4096)
        return reply.split(b"\r\n", 1)[0].decode(errors="replace")
    except OSError:
        return None


def main(program_dir, out_dir):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Subscription)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = f"http://127.0.0.1:{server.server_address[1]}"
    mixed = free_port()
    try:
        with road.Session(out_dir) as session:
            program = road.Program(session, program_dir)
            # A mixed port of this road's own, so that it never meets another program's.
            program.store_patch({"mixed-port": mixed})
            started = program.start()
            try:
                run(session, program, started, base, mixed)
            except Exception:
                program.report(started.pid)
                raise
    finally:
        server.shutdown()
    print("road: profiles road passed")


def run(session, program, started, base, mixed):
    keys = Keyboard(session.display)
    window = program_window(started)
    # The window is titled "Ostrel Veltra" too: the page's heading tells it.
    go_to(window, "Profiles", lambda: road.find(window, "heading", "Ostrel Veltra") and showing(window, "Sign in"))
    session.step("account-destination")
    open_profiles(window)
    eventually(lambda: showing(window, "No Profiles yet"), 20, '"No Profiles yet" on a fresh data folder')
    session.step("empty")

    open_add_menu(window)
    for entry in ["Ostrel Veltra", "QR code", "File", "Link", "Custom"]:
        eventually(lambda: pressable(window, entry), 20, f'the add menu\'s "{entry}"')
    session.step("add-menu")
    open_link_form(window)
    for field in ["Name", "Link", "Age secret key"]:
        eventually(lambda: showing(window, field), 20, f'the link form\'s "{field}"')
    session.step("link-form")
    submit_link_form(window, keys, base + "/sub")
    # The form leaves at once and the download runs; until the sheet's exit has run its barrier
    # takes the pointer, so the card's menu waits for it.
    eventually(lambda: not showing(window, "Import from link"), 20, "the link form closed")
    eventually(lambda: cards(window), 60, 'the card with "512MB / 1GB"')
    session.step("card")
    # The bridge may hand an accessible it gave out to another node while the tree settles: the
    # card is looked up afresh for every read, never held across a wait.
    label = eventually(lambda: [road.lines_of(c)[0] for c in cards(window)], 10, "the card's label")[0]
    if label != "Sub":
        raise RoadError(f"the card is labelled {label!r}, not from the server's file name")
    close_profiles(window)

    # The toggle is enabled now that a profile exists: the core listens on the mixed port from
    # then on.
    switch_on(window)
    # With one profile the card offers "Switch profile": the way back to the list.
    open_profiles(window)
    # The first profile is current already: pressing its card keeps it so (no effect to wait
    # for), and the core has it.
    road.press(eventually(lambda: cards(window), 20, "the card")[0])
    eventually(lambda: [c for c in cards(window) if road.has_state(c, road.atspi().STATE_SELECTED)], 20,
               "the card marked current")
    eventually(lambda: "setup ===> Sub" in program.log(), 60, "the core set up with the profile")
    status = eventually(lambda: proxied_get(mixed, base + "/ping"), 60, "the mixed port answering")
    if " 200" not in status or "/ping" not in Subscription.hits:
        raise RoadError(f"the mixed port answered {status!r}; the server saw {Subscription.hits}")
    session.step("applied")
    close_profiles(window)

    # A profile with a group gives the proxies destination its page, with the group's tab.
    go_to(window, "Proxies", lambda: showing(window, "Out") or pressable(window, "Out"))
    session.step("proxies")
    open_profiles(window)
    eventually(lambda: cards(window), 30, "the card again")

    before = Subscription.hits.count("/sub")
    open_card_menu(window, keys, "Sync")
    press_for(window, "Sync", lambda: Subscription.hits.count("/sub") > before, "the subscription asked for again by Sync")
    session.step("synced")

    open_card_menu(window, keys, "More")
    press_for(window, "More", lambda: pressable(window, "Export file"), 'the menu\'s "Export file"')
    press_for(window, "Export file", lambda: pressable(window, "Save"), "the save chooser")
    session.step("export-chooser")
    exported = press_for(window, "Save", lambda: [os.path.join(d, f) for d, _, fs in os.walk(session.home) for f in fs
                                                  if f == "Sub.yaml"], "Sub.yaml written")[0]
    with open(exported, "rb") as f:
        if f.read() != CONFIG:
            raise RoadError(f"{exported} does not hold the subscription")

    def asked(question):
        if not [a for a in road.walk(question) if "Are you sure you want to delete this" in text_of(a)]:
            raise RoadError("the delete question does not ask")
        session.step("delete-question")
    delete_card(window, keys, lambda: showing(window, "No Profiles yet"), asked)
    session.step("deleted")
    close_profiles(window)


if __name__ == "__main__":
    road.run(main, __doc__)
