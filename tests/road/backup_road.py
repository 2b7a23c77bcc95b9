#!/usr/bin/python3
"""The backup road: a subscription served on loopback imported as the one profile; Tools →
"Backup and restore" → "Bind" takes a loopback WebDAV server (lighttpd with mod_webdav, Basic
authentication) typed on the keyboard; its dot turns to reachable, and "Backup" there says
"Backup successful" with the archive on the server. The profile deleted, the remote "Restore" →
"Restore all data" says "Restore successful", and the profiles sheet shows the card again.

Usage: backup_road.py PROGRAM_DIR OUTPUT_DIR
"""

import http.server
import os
import shutil
import subprocess
import sys
import tempfile
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import road  # noqa: E402
from road import RoadError, eventually, find_all  # noqa: E402
from profiles_road import (Keyboard, Subscription, cards, close_profiles, delete_card, focus_field,  # noqa: E402
                           focused_field, free_port, go_to, import_subscription, open_profiles, press_for, pressable,
                           program_window, showing, text_of)

USER, PASSWORD = "roadie", "s3cret"


class DavServer:
    """lighttpd serving WebDAV under /dav with Basic authentication on a loopback port; ended by
    its pid."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="road-dav-")
        os.makedirs(os.path.join(self.root, "www", "dav"))
        self.port = free_port()
        with open(os.path.join(self.root, "users"), "w") as f:
            f.write(f"{USER}:{PASSWORD}\n")
        conf = os.path.join(self.root, "lighttpd.conf")
        with open(conf, "w") as f:
            f.write(f'server.document-root = "{self.root}/www"\n'
                    f'server.bind = "127.0.0.1"\nserver.port = {self.port}\n'
                    'server.modules = ("mod_webdav", "mod_auth", "mod_authn_file")\n'
                    f'server.errorlog = "{self.root}/error.log"\n'
                    'webdav.activate = "enable"\nwebdav.is-readonly = "disable"\n'
                    f'auth.backend = "plain"\nauth.backend.plain.userfile = "{self.root}/users"\n'
                    'auth.require = ( "/dav" => ( "method" => "basic", "realm" => "dav", "require" => "valid-user" ) )\n')
        program = shutil.which("lighttpd") or shutil.which("lighttpd", path="/usr/sbin:/sbin")
        if not program:
            raise RoadError("lighttpd is not installed (scripts/install-deps)")
        self.process = subprocess.Popen([program, "-D", "-f", conf], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        eventually(self._listening, 30, "lighttpd listening")

    def _listening(self):
        import socket
        try:
            with socket.create_connection(("127.0.0.1", self.port), timeout=1):
                return True
        except OSError:
            return False

    @property
    def archive(self):
        return os.path.join(self.root, "www", "dav", "OstrelVeltra", "backup.zip")

    def close(self):
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait(10)
        shutil.rmtree(self.root, ignore_errors=True)


def main(program_dir, out_dir):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Subscription)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = f"http://127.0.0.1:{server.server_address[1]}"
    dav = DavServer()
    try:
        with road.Session(out_dir) as session:
            program = road.Program(session, program_dir)
            program.store_patch({"mixed-port": free_port()})
            started = program.start()
            try:
                run(session, program, started, base, dav)
            except Exception:
                program.report(started.pid)
                raise
    finally:
        dav.close()
        server.shutdown()
    print("road: backup road passed")


def open_backup_page(window):
    """Tools' backup page; where Tools still shows it from before, it is taken as it stands (the
    list under a pushed page is out of reach)."""
    go_to(window, "Tools", lambda: pressable(window, "Restore strategy") or pressable(window, "Backup and restore"))
    if not pressable(window, "Restore strategy"):
        press_for(window, "Backup and restore", lambda: showing(window, "Local") and pressable(window, "Restore strategy"),
                  "the backup page")


def alert_showing(window, text):
    return [a for a in road.walk(window) if text in text_of(a) or text in road.lines_of(a)]


def alert_said(window, text):
    """Waits for the alert reading `text` and closes it with its button."""
    eventually(lambda: alert_showing(window, text), 120, f'the alert "{text}"')
    road.press_until_effect(lambda: (find_all(window, "push button", "Confirm") or [None])[-1],
                            lambda: not alert_showing(window, text), f'the alert "{text}" closed')


def type_field(window, keys, text, role="text"):
    """Types `text` and Enter into the field that has the keyboard once it is of `role`."""
    eventually(lambda: road.role(focused_field(window) or window) == role, 20, f"a {role} field with the keyboard")
    keys.type(text + "\n")


def open_webdav_form(window):
    """The backup page's "Bind" pressed until its form shows, its address field with the keyboard."""
    press_for(window, "Bind", lambda: showing(window, "WebDAV configuration"), "the WebDAV form")
    focus_field(window, lambda: road.find(window, "text"), "the address field",
                lambda: road.has_state(road.find(window, "text"), road.atspi().STATE_FOCUSED))


def back_up_remotely(window, dav):
    """On the bound backup page: the remote "Backup" (before the local one) and its archive."""
    press_for(window, "Backup", lambda: alert_showing(window, "Backup successful"), '"Backup successful"', timeout=120,
              again=30)
    alert_said(window, "Backup successful")
    if not os.path.getsize(dav.archive):
        raise RoadError("no archive on the WebDAV server")


def restore_remotely(window):
    """The backup page's remote "Restore" of all data."""
    open_backup_page(window)
    press_for(window, "Restore", lambda: pressable(window, "Restore all data"), '"Restore all data"')
    press_for(window, "Restore all data", lambda: alert_showing(window, "Restore successful"), '"Restore successful"',
              timeout=120, again=30)
    alert_said(window, "Restore successful")


def run(session, program, started, base, dav):
    keys = Keyboard(session.display)
    window = program_window(started)
    import_subscription(session, program, window, base + "/sub")
    session.step("imported")

    open_backup_page(window)
    eventually(lambda: showing(window, "Please bind WebDAV"), 20, '"Please bind WebDAV" before binding')
    session.step("unbound")
    open_webdav_form(window)
    # Enter moves from the address to the account and on to the password, whose Enter submits.
    type_field(window, keys, f"http://127.0.0.1:{dav.port}/dav")
    type_field(window, keys, USER)
    type_field(window, keys, PASSWORD, "password text")
    eventually(lambda: not showing(window, "WebDAV configuration") and showing(window, USER), 30,
               "the account on the page")
    session.step("bound")

    back_up_remotely(window, dav)
    session.step("backed-up")

    open_profiles(window)
    delete_card(window, keys, lambda: showing(window, "No Profiles yet"))
    session.step("deleted")
    close_profiles(window)

    restore_remotely(window)
    session.step("restored")
    open_profiles(window)
    eventually(lambda: cards(window), 60, "the card back after the restore")
    session.step("profile-back")
    close_profiles(window)


if __name__ == "__main__":
    road.run(main, __doc__)
