#!/usr/bin/python3
"""The soak: the program under steady traffic for an hour, its memory and the core's sampled.

The built program starts on a fresh data folder under its own X server and D-Bus session (the
road suite's harness), adds a subscription that a loopback server serves through its own
Profiles page, and is switched on. Then, each minute, --per-minute connections go through the
mixed port to a loopback sink this script runs (in turn a plain HTTP request, an HTTP CONNECT
tunnel and a SOCKS5 tunnel, each carrying one request and its answer), and both processes'
resident memory is sampled at the minute's end. The table is printed as it grows; the run fails
when a process's last sample is more than --allowed-growth MiB above its sample of
--baseline-minute (the start-up's caches and pools have settled by then).

For developers, not CI (an hour by default):

    /usr/bin/python3 bench/soak/soak.py build-rel/runner [--minutes 12] [--per-minute 5000]

To see what grows, start the program under a heap profiler (the core is not traced):

    /usr/bin/python3 bench/soak/soak.py build-rel/runner --wrapper "heaptrack -o /tmp/soak-heap"

Every process it starts is ended by its pid. Give the load it prints beside its figures.
"""

import argparse
import os
import shlex
import signal
import socket
import struct
import subprocess
import sys
import threading
import time
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "road"))

import consent_road  # noqa: E402
import profiles_road  # noqa: E402
import road  # noqa: E402

SUBSCRIPTION = (b"proxies: []\nproxy-groups:\n  - {name: Out, type: select, proxies: [DIRECT]}\n"
                b"rules:\n  - MATCH,Out\n")
ANSWER = b"soak\n" * 64


class Sink:
    """Loopback HTTP: "/sub" answers the subscription, any other path a small page. One thread
    per client, each closed after one answer."""

    def __init__(self):
        self.listener = socket.create_server(("127.0.0.1", 0), backlog=512)
        self.port = self.listener.getsockname()[1]
        self.served = 0
        self._lock = threading.Lock()
        self._thread = threading.Thread(target=self._accept, daemon=True)
        self._thread.start()

    def _accept(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self._serve, args=(client,), daemon=True).start()

    def _serve(self, client):
        with client:
            client.settimeout(30)
            head = b""
            try:
                while b"\r\n\r\n" not in head:
                    chunk = client.recv(4096)
                    if not chunk:
                        return
                    head += chunk
                path = head.split(b" ", 2)[1]
                body = SUBSCRIPTION if path.endswith(b"/sub") else ANSWER
                # The quota is what the Profiles page's card shows (and the road's helpers find).
                extra = (b"Content-Disposition: attachment; filename=Sub\r\nsubscription-userinfo: " +
                         profiles_road.USERINFO.encode() + b"\r\n") if path.endswith(b"/sub") else b""
                client.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: " + str(len(body)).encode() + b"\r\n" + extra +
                               b"Connection: close\r\n\r\n" + body)
                with self._lock:
                    self.served += 1
            except OSError:
                pass

    def close(self):
        self.listener.close()


def _read_reply(s):
    """The whole answer (the sink closes after it); raises unless it is a 200 with the page."""
    data = b""
    while True:
        chunk = s.recv(65536)
        if not chunk:
            break
        data += chunk
    if not data.startswith(b"HTTP/1.1 200") or not data.endswith(ANSWER):
        raise OSError("unexpected answer: " + repr(data[:80]))


def _read_head(s):
    head = b""
    while b"\r\n\r\n" not in head:
        chunk = s.recv(4096)
        if not chunk:
            raise OSError("closed during the head")
        head += chunk
    return head


def _recv_exact(s, n):
    data = b""
    while len(data) < n:
        chunk = s.recv(n - len(data))
        if not chunk:
            raise OSError("closed early")
        data += chunk
    return data


def one_connection(kind, mixed, sink):
    """One client through the mixed port: "http" (a proxied GET), "connect" or "socks5" (a tunnel
    carrying a GET). Raises OSError when it fails."""
    request = f"GET /page HTTP/1.1\r\nHost: 127.0.0.1:{sink}\r\nConnection: close\r\n\r\n".encode()
    with socket.create_connection(("127.0.0.1", mixed), timeout=30) as s:
        if kind == "http":
            s.sendall(f"GET http://127.0.0.1:{sink}/page HTTP/1.1\r\nHost: 127.0.0.1:{sink}\r\n"
                      "Connection: close\r\n\r\n".encode())
        elif kind == "connect":
            s.sendall(f"CONNECT 127.0.0.1:{sink} HTTP/1.1\r\nHost: 127.0.0.1:{sink}\r\n\r\n".encode())
            if b" 200" not in _read_head(s).split(b"\r\n", 1)[0]:
                raise OSError("CONNECT refused")
            s.sendall(request)
        else:
            s.sendall(b"\x05\x01\x00")
            if _recv_exact(s, 2) != b"\x05\x00":
                raise OSError("SOCKS5 method refused")
            s.sendall(b"\x05\x01\x00\x01" + socket.inet_aton("127.0.0.1") + struct.pack(">H", sink))
            reply = _recv_exact(s, 10)
            if reply[1] != 0:
                raise OSError(f"SOCKS5 CONNECT refused ({reply[1]})")
            s.sendall(request)
        _read_reply(s)


class Load:
    """--per-minute connections each minute, spread evenly, on a pool of client threads."""

    KINDS = ("http", "connect", "socks5")

    def __init__(self, mixed, sink, per_minute, clients):
        self.mixed, self.sink, self.per_minute = mixed, sink, per_minute
        self.pool = ThreadPoolExecutor(max_workers=clients)
        self.ok = self.failed = 0
        self.last_error = ""
        self._lock = threading.Lock()
        self._next = 0

    def _one(self, kind):
        try:
            one_connection(kind, self.mixed, self.sink)
            with self._lock:
                self.ok += 1
        except OSError as e:
            with self._lock:
                self.failed += 1
                self.last_error = f"{kind}: {e}"

    def minute(self):
        """Issues one minute's connections, returning when the minute is over."""
        start = time.monotonic()
        gap = 60.0 / self.per_minute
        futures = []
        for i in range(self.per_minute):
            delay = start + i * gap - time.monotonic()
            if delay > 0:
                time.sleep(delay)
            futures.append(self.pool.submit(self._one, self.KINDS[self._next % len(self.KINDS)]))
            self._next += 1
        for f in futures:
            f.result()
        rest = start + 60.0 - time.monotonic()
        if rest > 0:
            time.sleep(rest)

    def close(self):
        self.pool.shutdown(wait=True)


def resident_mib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024.0
    raise RuntimeError(f"no VmRSS for {pid}")


def anonymous_mib(pid):
    """Heaps, stacks and other anonymous pages: what a leak grows. The rest of the resident
    figure is mostly library code, which grows as paths run for the first time."""
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            if line.startswith("Anonymous:"):
                return int(line.split()[1]) / 1024.0
    raise RuntimeError(f"no anonymous figure for {pid}")


def core_below(pid):
    """The core process the program started, or None."""
    for child in consent_road.descendants(pid):
        try:
            if os.path.basename(os.readlink(f"/proc/{child}/exe")) == consent_road.CORE_NAME:
                return child
        except OSError:
            continue
    return None


def load_average():
    with open("/proc/loadavg") as f:
        return f.read().split()[0]


def verdict(samples, baseline_minute, allowed_mib):
    """The failures: each process whose last sample is over its baseline minute's by more
    than `allowed_mib`. `samples` holds (minute, program MiB, core MiB) rows."""
    base = next(row for row in samples if row[0] == baseline_minute)
    last = samples[-1]
    failures = []
    for column, name in ((1, "the program"), (2, "HarbexCore")):
        grown = last[column] - base[column]
        if grown > allowed_mib:
            failures.append(f"{name} grew {grown:.1f} MiB from minute {baseline_minute} to minute {last[0]} "
                            f"({base[column]:.1f} to {last[column]:.1f} MiB), more than {allowed_mib} MiB")
    return failures


class Wrapped:
    """The program started under a wrapper command (a profiler that runs it as its child): `pid`
    is the program's own, `poll` the wrapper's."""

    def __init__(self, wrapper, pid):
        self.wrapper, self.pid = wrapper, pid

    def poll(self):
        return self.wrapper.poll()

    def end(self, grace=300.0):
        """Ends the program by its pid and gives the wrapper time to write its findings."""
        try:
            os.kill(self.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            self.wrapper.wait(grace)
        except subprocess.TimeoutExpired:
            print(f"soak: the wrapper did not end within {grace:.0f} s", flush=True)


def start_wrapped(session, program, wrapper):
    """Starts the program as `road.Program.start` does, behind the `wrapper` command's words."""
    if not os.access(program.program, os.X_OK):
        raise road.RoadError(f"{program.program} is not built")
    with open(program.log_path, "ab") as log:
        outer = session._spawn(shlex.split(wrapper) + [program.program], env=program.env, stdout=log, stderr=log,
                               cwd=session.home)

    def inner():
        for pid in consent_road.descendants(outer.pid):
            try:
                if os.path.basename(os.readlink(f"/proc/{pid}/exe")) == road.PROGRAM_NAME:
                    return pid
            except OSError:
                continue
        if outer.poll() is not None:
            raise road.RoadError(f"the wrapper ended ({outer.returncode}) before the program started")
        return None

    return Wrapped(outer, road.eventually(inner, 60, "the program below the wrapper"))


def soak(args, session, program, started, sink):
    window = profiles_road.program_window(started)
    profiles_road.import_subscription(session, program, window, f"http://127.0.0.1:{sink.port}/sub")
    profiles_road.switch_on(window)
    road.eventually(lambda: profiles_road.proxied_get(args.mixed, f"http://127.0.0.1:{sink.port}/ping"), 60,
                    "the mixed port answering")
    core = road.eventually(lambda: core_below(started.pid), 60, "the core beside the program")
    print(f"soak: program pid {started.pid}, core pid {core}, mixed port {args.mixed}, sink {sink.port}; "
          f"{args.per_minute} connections a minute for {args.minutes} minutes", flush=True)
    print(f"{'minute':>6} {'program MiB':>12} {'anonymous':>9} {'core MiB':>9} {'anonymous':>9} {'ok':>8} "
          f"{'failed':>7} {'load1':>6}", flush=True)

    def sample(minute):
        row = (minute, resident_mib(started.pid), resident_mib(core))
        print(f"{minute:>6} {row[1]:>12.1f} {anonymous_mib(started.pid):>9.1f} {row[2]:>9.1f} "
              f"{anonymous_mib(core):>9.1f} {load.ok if load else 0:>8} {load.failed if load else 0:>7} "
              f"{load_average():>6}", flush=True)
        return row

    load = None
    samples = [sample(0)]
    load = Load(args.mixed, sink.port, args.per_minute, args.clients)
    try:
        for minute in range(1, args.minutes + 1):
            load.minute()
            if started.poll() is not None:
                raise road.RoadError(f"the program ended during minute {minute}")
            samples.append(sample(minute))
    finally:
        load.close()
    if load.failed:
        print(f"soak: {load.failed} connections failed; the last: {load.last_error}")
    return samples


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("program_dir", help="the folder of the built program (OstrelVeltra and HarbexCore)")
    parser.add_argument("--minutes", type=int, default=60)
    parser.add_argument("--per-minute", type=int, default=5000)
    parser.add_argument("--baseline-minute", type=int, default=10)
    parser.add_argument("--allowed-growth", type=float, default=2.0, help="MiB")
    parser.add_argument("--clients", type=int, default=32, help="client threads")
    parser.add_argument("--out", default=None, help="where the screenshots and the program's log go")
    parser.add_argument("--wrapper", default=None,
                        help='a command the program is started under, e.g. "heaptrack -o /tmp/soak-heap"')
    args = parser.parse_args()
    if args.minutes <= args.baseline_minute:
        parser.error("--minutes must be past --baseline-minute")
    road.require_tools()
    args.mixed = profiles_road.free_port()
    out = args.out or os.path.join(os.getcwd(), "soak-out")
    print(f"soak: load {load_average()} at the start", flush=True)
    sink = Sink()
    try:
        with road.Session(out) as session:
            program = road.Program(session, os.path.abspath(args.program_dir))
            # A mixed port of the soak's own, so that it never meets another program's.
            program.store_patch({"mixed-port": args.mixed})
            started = start_wrapped(session, program, args.wrapper) if args.wrapper else program.start()
            try:
                samples = soak(args, session, program, started, sink)
            except Exception:
                program.report(started.pid)
                raise
            finally:
                if args.wrapper:
                    started.end()
    finally:
        sink.close()
    failures = verdict(samples, args.baseline_minute, args.allowed_growth)
    for failure in failures:
        print("soak: " + failure)
    print("soak: " + ("failed" if failures else "passed") + f", load {load_average()} at the end")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
