#!/usr/bin/python3
"""The account road: the program's account service is a loopback stub (OV_OSTREL_ORIGIN points at
it). The account page opens from the profiles sheet's add menu ("Add profile", "Ostrel Veltra") and
is the "Profiles" destination; there its e-mail and password are typed on the keyboard and "Sign
in" lists the stub's one subscription; "Sync and import profile" stores its configuration, whose
one proxy is an HTTP proxy this road starts; the profile becomes current and the core is set up
with it; the add menu's page then shows the same signed-in account; started, the mixed port sends
a request through that proxy.
Usage: account_road.py PROGRAM_DIR OUTPUT_DIR
"""
import http.server
import json
import os
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import road  # noqa: E402
from road import RoadError, eventually  # noqa: E402
from profiles_road import (Keyboard, close_profiles, focus_field, focused_field, free_port, go_to,  # noqa: E402
                           open_profiles, press_for, pressable, program_window, proxied_get, showing, switch_on)

PLAN = "Road plan"
TOKEN = "ab" * 32


class Proxy(http.server.BaseHTTPRequestHandler):
    """A plain HTTP proxy that answers every request itself and records its target."""
    hits = []

    def do_GET(self):
        Proxy.hits.append(self.path)
        body = b"through the account's proxy\n"
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_CONNECT(self):
        # A tunnel: the one plain request sent through it is answered here too.
        Proxy.hits.append(self.path)
        self.send_response(200)
        self.end_headers()
        self.wfile.flush()
        request = self.rfile.readline().decode(errors="replace").split(" ")
        while self.rfile.readline() not in (b"\r\n", b"\n", b""):
            pass
        if len(request) > 1:
            Proxy.hits.append(request[1])
        body = b"through the account's proxy\n"
        self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Length: " + str(len(body)).encode() + b"\r\n\r\n" + body)
        self.close_connection = True

    def log_message(self, *args):
        pass


class Account(http.server.BaseHTTPRequestHandler):
    """The account service's actions: a password "right" signs in; one subscription; its
    configuration goes through the road's proxy."""
    actions = []
    proxy_port = 0

    def do_POST(self):
        body = json.loads(self.rfile.read(int(self.headers.get("Content-Length", "0"))) or b"{}")
        action = body.get("action")
        Account.actions.append(action)
        status, reply = 200, {"api_version": 1, "data": {}}
        if action == "login":
            if body.get("password") != "right" or body.get("platform") != "windows":
                status, reply = 401, {"error": "invalid_credentials"}
            else:
                reply["data"] = {"access_token": TOKEN, "token_type": "Bearer", "expires_at": int(time.time()) + 86400,
                                 "member": {"id": 3, "email": body.get("email")}}
        elif action == "me":
            reply["data"] = {"member": {"id": 3, "email": "road.user"}}
        elif action == "subscriptions":
            reply["data"] = {"subscriptions": [{
                "id": 1, "name": PLAN, "billing_mode": "monthly", "state": "Active", "used_bytes": 0,
                "limit_bytes": 1 << 30, "remaining_bytes": 1 << 30, "unlimited": False, "can_fetch_config": True,
                "expires_at": None, "next_reset_at": None}]}
        elif action == "config":
            reply["data"] = {"config": {
                "proxies": [{"name": "Account proxy", "type": "http", "server": "127.0.0.1",
                             "port": Account.proxy_port}],
                "proxy-groups": [{"name": "Out", "type": "select", "proxies": ["Account proxy"]}],
                "rules": ["MATCH,Out"]}}
        payload = json.dumps(reply).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(payload)))
        self.end_headers()
        self.wfile.write(payload)

    def log_message(self, *args):
        pass


def type_into(window, keys, role, text):
    """Gives the page's field of that role ("text": the e-mail, "password text": the password) the
    keyboard and types `text` over what it holds. The fields' names are their hints, which the
    page's panel carries."""
    field = lambda: next((a for a in road.walk(window) if road.role(a) == role), None)  # noqa: E731
    focus_field(window, field, f'the "{role}" field', lambda: road.role(focused_field(window) or window) == role)
    keys.type(text)


def open_account_from_add_menu(window):
    """The profiles sheet's "Add profile", then its "Ostrel Veltra": the account page in the sheet."""
    open_profiles(window)
    press_for(window, "Add profile", lambda: pressable(window, "Ostrel Veltra"), 'the add menu\'s "Ostrel Veltra"',
              timeout=60)
    press_for(window, "Ostrel Veltra", lambda: pressable(window, "Back"), "the account page in the sheet")


def leave_account_in_sheet(window):
    """The sheet's account page left by its "Back", then the sheet closed."""
    press_for(window, "Back", lambda: pressable(window, "Add profile"), "the profiles list again")
    close_profiles(window)


def sign_in(window, keys, password, answered, what):
    """The password typed over what the field holds and "Sign in" pressed until `answered()`."""
    type_into(window, keys, "password text", password)
    press_for(window, "Sign in", answered, what, timeout=60, again=15)


def main(program_dir, out_dir):
    proxy = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Proxy)
    account = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Account)
    Account.proxy_port = proxy.server_address[1]
    for server in (proxy, account):
        threading.Thread(target=server.serve_forever, daemon=True).start()
    origin = f"http://127.0.0.1:{account.server_address[1]}"
    mixed = free_port()
    try:
        with road.Session(out_dir) as session:
            program = road.Program(session, program_dir, extra_env={"OV_OSTREL_ORIGIN": origin})
            program.store_patch({"mixed-port": mixed})
            started = program.start()
            try:
                run(session, program, started, mixed)
            except Exception:
                program.report(started.pid, f"account actions: {Account.actions}")
                raise
    finally:
        proxy.shutdown()
        account.shutdown()
    print("road: account road passed")


def run(session, program, started, mixed):
    keys = Keyboard(session.display)
    window = program_window(started)
    # The account page from the profiles sheet's add menu, and back.
    open_account_from_add_menu(window)
    eventually(lambda: pressable(window, "Sign in") or showing(window, "Sign in"), 60, 'the account page\'s "Sign in"')
    session.step("add-menu-account")
    leave_account_in_sheet(window)
    # The same page behind the "Profiles" destination.
    go_to(window, "Profiles", lambda: pressable(window, "Sign in") or showing(window, "Sign in"))
    session.step("signed-out")

    eventually(lambda: showing(window, "Email") and showing(window, "Account password"), 30, "the sign-in form")
    type_into(window, keys, "text", "road.user")
    sign_in(window, keys, "wrong", lambda: showing(window, "Incorrect email or password. Please try again."),
            "the refused password")
    # A refused sign-in empties the password; the e-mail stays.
    sign_in(window, keys, "right", lambda: showing(window, PLAN), f'the subscription "{PLAN}"')
    session.step("signed-in")

    # The card's own line tells the outcome; the page may be built afresh once the proxies
    # destination appears with the first profile, and then the card's footnote tells it. A sync
    # takes a while: the press is made again only after a long wait.
    press_for(window, "Sync and import profile",
              lambda: showing(window, "Profile synced. Choose a route in Proxies, then connect from Dashboard.")
              or showing(window, "A local profile is saved. Sync for the latest routes, then connect from Dashboard."),
              "the synced subscription", timeout=90, again=30)
    eventually(lambda: f"setup ===> {PLAN}" in program.log(), 120, "the core set up with the managed profile")
    session.step("synced")
    if "config" not in Account.actions:
        raise RoadError(f"the configuration was never asked for: {Account.actions}")

    # The add menu's page shows the same account, signed in, beside the new profile.
    open_account_from_add_menu(window)
    eventually(lambda: showing(window, PLAN) and pressable(window, "Sign out"), 30, "the signed-in account from the add menu")
    session.step("add-menu-signed-in")
    leave_account_in_sheet(window)
    switch_on(window)
    status = eventually(lambda: proxied_get(mixed, "http://road.example/through"), 60, "the mixed port answering")
    if " 200" not in status or not any("road.example" in hit for hit in Proxy.hits):
        raise RoadError(f"the mixed port answered {status!r}; the account's proxy saw {Proxy.hits}")
    session.step("through-the-proxy")


if __name__ == "__main__":
    road.run(main, __doc__)
