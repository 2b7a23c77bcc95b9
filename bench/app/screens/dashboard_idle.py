#!/usr/bin/python3
"""The dashboard's idle cost, measured on the real program under its own X server and buses:
the program's CPU (all its threads, the core not counted) over SECONDS, first with the window
shown on the dashboard and the core running with nothing changing (a loopback subscription whose
every request goes DIRECT, no traffic), then with the window hidden to the tray. Prints each
figure as a percentage of one core, with the machine's load beside it.

Run it in a network namespace of its own, as the roads run:
  tests/road/in_netns.sh /usr/bin/python3 bench/app/screens/dashboard_idle.py PROGRAM_DIR OUT_DIR [SECONDS]
"""

import http.server
import os
import subprocess
import sys
import threading
import time

ROAD = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tests", "road")
sys.path.insert(0, ROAD)

import road  # noqa: E402
from road import eventually  # noqa: E402
from profiles_road import CONFIG, USERINFO, free_port, go_to, import_subscription, pressable, proxied_get  # noqa: E402

WATCHER = os.path.join(ROAD, "status_notifier_watcher.py")


class IdleSites(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        sub = self.path.endswith("/sub")
        body = CONFIG if sub else b"ok\n"
        self.send_response(200)
        if sub:
            self.send_header("subscription-userinfo", USERINFO)
            self.send_header("Content-Disposition", "attachment; filename=Sub")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def cpu_ticks(pid):
    """User and system time of every thread of `pid`, in clock ticks."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def measure(pid, seconds):
    """The share of one core that `pid` used over `seconds`, in percent, and the load then."""
    hz = os.sysconf("SC_CLK_TCK")
    before, start = cpu_ticks(pid), time.monotonic()
    time.sleep(seconds)
    used, elapsed = cpu_ticks(pid) - before, time.monotonic() - start
    with open("/proc/loadavg") as f:
        load = f.read().strip()
    return 100.0 * used / hz / elapsed, load


def main(program_dir, out_dir, seconds="60"):
    seconds = float(seconds)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), IdleSites)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = f"http://127.0.0.1:{server.server_address[1]}"
    mixed = free_port()
    try:
        with road.Session(out_dir) as session:
            # A status-area host, so that closing the window hides it to the tray.
            session._spawn(["/usr/bin/python3", WATCHER], env=session.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            program = road.Program(session, program_dir)
            program.store_patch({"mixed-port": mixed})
            started = program.start()
            app = eventually(lambda: road.application(started.pid), 60, "the program on the accessibility bus")
            window = eventually(lambda: road.find(app, "frame"), 60, "the program's window")
            import_subscription(session, program, window, base + "/sub")
            go_to(window, "Dashboard")
            road.press(eventually(lambda: pressable(window, "Start"), 20, 'the status card\'s "Start"'))
            eventually(lambda: pressable(window, "Stop"), 60, 'the status card\'s "Stop"')
            eventually(lambda: proxied_get(mixed, base + "/ping"), 60, "the mixed port answering")
            time.sleep(5)  # the start's own work (probes, first polls) over
            shown, load = measure(started.pid, seconds)
            print(f"shown, core running, nothing changing: {shown:.2f}% of one core over {seconds:.0f} s (load {load})")
            road.press(eventually(lambda: road.find_by_text(window, "push button", "Close"), 20, '"Close"'))
            showing = road.atspi().STATE_SHOWING
            eventually(lambda: not road.has_state(window, showing), 20, "the window hidden to the tray")
            time.sleep(2)
            hidden, load = measure(started.pid, seconds)
            print(f"hidden to the tray: {hidden:.2f}% of one core over {seconds:.0f} s (load {load})")
    finally:
        server.shutdown()


if __name__ == "__main__":
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    road.require_tools()
    main(*sys.argv[1:])
