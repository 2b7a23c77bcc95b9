#!/usr/bin/python3
"""Where HarbexCore's resident memory goes after the program's start-up calls.

Starts the given HarbexCore alone behind a pipe this script serves, on a fresh home holding
the configuration a new user's program writes, sends the calls the program sends at start-up
(the outbound-address probe aimed at a loopback TLS server), and prints the resident memory
after each step and, at the end, by mapping (the executable, each library, the heap, the rest).
The core is ended by closing its pipe, or by its pid.

    bench/soak/core_memory.py build-rel/HarbexCore [--smaps FILE] [--settle SECONDS]

Give the machine's load (printed first) beside any figure taken from it.
"""

import argparse
import collections
import json
import os
import re
import shutil
import socket
import ssl
import struct
import subprocess
import sys
import tempfile
import threading
import time

# The configuration a new user's program writes before its first setup.
NEW_USER_CONFIG = """mixed-port: {port}
port: 0
socks-port: 0
redir-port: 0
tproxy-port: 0
allow-lan: false
authentication: []
skip-auth-prefixes: []
"""


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class CorePipe:
    """The program's end of the pipe, with the core process behind it (run under `wrapper`, a command
    such as a profiler's, when one is given)."""

    def __init__(self, core, home, wrapper=()):
        self.folder = tempfile.mkdtemp(prefix="core-pipe-")
        path = os.path.join(self.folder, "core.sock")
        self.listener = socket.socket(socket.AF_UNIX)
        self.listener.bind(path)
        self.listener.listen(1)
        self.listener.settimeout(30)
        # The trust store a desktop session gives its programs: the system's, named by no variable.
        env = {k: v for k, v in os.environ.items() if k not in ("SSL_CERT_FILE", "SSL_CERT_DIR")}
        self.process = subprocess.Popen([*wrapper, core, path], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        start_new_session=True, env=env)
        self.sock, _ = self.listener.accept()
        self.sock.settimeout(60)
        self.next = 0
        self.home = home

    def frame(self):
        head = self._read(4)
        return json.loads(self._read(struct.unpack("<I", head)[0]))

    def _read(self, n):
        data = b""
        while len(data) < n:
            chunk = self.sock.recv(n - len(data))
            if not chunk:
                raise RuntimeError("the core closed its pipe")
            data += chunk
        return data

    def call(self, method, arguments=None):
        self.next += 1
        ident = str(self.next)
        body = json.dumps({"id": ident, "method": method, "arguments": arguments}).encode()
        self.sock.sendall(struct.pack("<I", len(body)) + body)
        while True:
            reply = self.frame()
            if reply.get("id") == ident:
                if reply.get("error"):
                    raise RuntimeError(f"{method}: {reply['error']}")
                return reply.get("result")

    def close(self):
        self.sock.close()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()  # the core this script started, by its pid
            self.process.wait()
        self.listener.close()
        shutil.rmtree(self.folder, ignore_errors=True)


class TlsServer:
    """A loopback TLS server with a certificate of its own (made with the openssl tool), so the
    probe's handshake runs and its check against the system's trust store fails, as a probe's
    first TLS does; each client is answered once and closed."""

    def __init__(self, folder):
        key, cert = os.path.join(folder, "key.pem"), os.path.join(folder, "cert.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                        "-keyout", key, "-out", cert, "-days", "1", "-subj", "/CN=127.0.0.1"],
                       check=True, capture_output=True)
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.context.load_cert_chain(cert, key)
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            try:
                with self.context.wrap_socket(client, server_side=True) as tls:
                    tls.recv(4096)
            except OSError:
                pass

    def close(self):
        self.listener.close()


def start_up_calls(home, tls_port):
    """The calls the program sends a new user's core at start-up: (label, method, arguments)."""
    return [
        ("core.init", "core.init", {"home-dir": home, "version": 6}),
        ("config.setup", "config.setup", {"selected-map": {}, "options": {"delay-test-timeout": 8000,
                                                                          "skip-cert-verify": False,
                                                                          "mitm-capture": False}}),
        ("proxy.list", "proxy.list", None),
        ("provider.list", "provider.list", None),
        ("route.watch", "route.watch", {"watch": True}),
        ("probe.outboundIp", "probe.outboundIp", {"proxy-name": "DIRECT", "timeout": 2000,
                                                  "urls": [f"https://127.0.0.1:{tls_port}/"]}),
        ("core.memory", "core.memory", None),
    ]


def kib(pid, field, name="status"):
    with open(f"/proc/{pid}/{name}") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return -1


def by_mapping(smaps_text):
    """{name: [rss, anonymous]} in KiB, by the mapped file or the kind of anonymous memory."""
    table = collections.defaultdict(lambda: [0, 0])
    current = None
    for line in smaps_text.splitlines():
        m = re.match(r"^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$", line)
        if m:
            current = m.group(1).strip() or "[anonymous]"
            continue
        if line.startswith("Rss:"):
            table[current][0] += int(line.split()[1])
        elif line.startswith("Anonymous:"):
            table[current][1] += int(line.split()[1])
    return table


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("core", help="the HarbexCore executable")
    parser.add_argument("--smaps", help="also write the settled core's /proc/<pid>/smaps here")
    parser.add_argument("--settle", type=float, default=3.0, help="seconds to wait after the start-up calls")
    args = parser.parse_args()

    with open("/proc/loadavg") as f:
        print("load:", f.read().strip())
    home = tempfile.mkdtemp(prefix="core-home-")
    with open(os.path.join(home, "config.yaml"), "w") as f:
        f.write(NEW_USER_CONFIG.format(port=free_port()))
    tls = TlsServer(home)
    pipe = CorePipe(os.path.abspath(args.core), home)
    pid = pipe.process.pid
    try:
        steps = [("connected", None, None)] + start_up_calls(home, tls.port)
        print(f"{'after':<18} {'RSS KiB':>8} {'anon KiB':>9} {'threads':>8}")
        for label, method, arguments in steps:
            if method:
                pipe.call(method, arguments)
            print(f"{label:<18} {kib(pid, 'VmRSS'):>8} {kib(pid, 'Anonymous', 'smaps_rollup'):>9} "
                  f"{len(os.listdir(f'/proc/{pid}/task')):>8}")
        time.sleep(args.settle)
        with open(f"/proc/{pid}/smaps") as f:
            smaps = f.read()
        print(f"{'settled':<18} {kib(pid, 'VmRSS'):>8} {kib(pid, 'Anonymous', 'smaps_rollup'):>9} "
              f"{len(os.listdir(f'/proc/{pid}/task')):>8}")
        if args.smaps:
            with open(args.smaps, "w") as f:
                f.write(smaps)
        table = by_mapping(smaps)
        print(f"\n{'RSS KiB':>8} {'anon KiB':>9}  mapping")
        for name, (rss, anon) in sorted(table.items(), key=lambda kv: -kv[1][0]):
            if rss:
                print(f"{rss:>8} {anon:>9}  {os.path.basename(name) if name.startswith('/') else name}")
        print(f"{sum(v[0] for v in table.values()):>8} {sum(v[1] for v in table.values()):>9}  in all")
    finally:
        pipe.close()
        tls.close()
        shutil.rmtree(home, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
