#!/usr/bin/python3
"""Where HarbexCore's resident memory goes after the program's start-up calls.

Starts the given HarbexCore alone behind a pipe this script serves, on a fresh home holding
the configuration a new user's program writes, sends the calls the program sends in its first
minute with the window shown (the outbound-address and service probes aimed at a loopback TLS
server the core trusts, then the dashboard's polls), and prints the resident memory after each
step with its peak so far and, at the end, by mapping (the executable, each library, the heap,
the rest). The core is ended by closing its pipe, or by its pid.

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

    def __init__(self, core, home, wrapper=(), trusted=None):
        self.folder = tempfile.mkdtemp(prefix="core-pipe-")
        path = os.path.join(self.folder, "core.sock")
        self.listener = socket.socket(socket.AF_UNIX)
        self.listener.bind(path)
        self.listener.listen(1)
        self.listener.settimeout(30)
        # The trust store a desktop session gives its programs: the system's, named by no variable.
        env = {k: v for k, v in os.environ.items() if k not in ("SSL_CERT_FILE", "SSL_CERT_DIR")}
        if trusted:  # a folder of hashed certificates in the system's place
            env["SSL_CERT_DIR"] = trusted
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
    """A loopback TLS server whose certificate (for 127.0.0.1 and localhost, made with the openssl
    tool) comes from an authority of its own, kept in `trusted` as a system's folder of hashed
    certificates is, so the probes' checks pass as they do against a real service. Each client
    is answered one HTTP request as the IP-information and service test addresses answer."""

    def __init__(self, folder):
        def openssl(*args):
            return subprocess.run(["openssl", *args], check=True, capture_output=True, text=True).stdout

        def path(name):
            return os.path.join(folder, name)

        # The kinds of keys a real service's chain holds: an RSA root, an intermediate on P-384, a
        # P-256 server key; the server sends its certificate and the intermediate.
        extensions = path("extensions.cnf")
        with open(extensions, "w") as f:
            f.write("[authority]\nbasicConstraints=critical,CA:true,pathlen:0\nkeyUsage=critical,keyCertSign,cRLSign\n"
                    "[server]\nsubjectAltName=IP:127.0.0.1,DNS:localhost\nextendedKeyUsage=serverAuth\n"
                    "keyUsage=critical,digitalSignature\n")
        openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", path("ca.key"), "-out", path("ca.pem"),
                "-days", "2", "-subj", "/CN=Loopback Root")
        for name, key, subject in (("mid", "ec_paramgen_curve:P-384", "/CN=Loopback Intermediate"),
                                   ("server", "ec_paramgen_curve:P-256", "/CN=127.0.0.1")):
            openssl("req", "-new", "-newkey", "ec", "-pkeyopt", key, "-nodes", "-keyout", path(name + ".key"),
                    "-out", path(name + ".req"), "-subj", subject)
        openssl("x509", "-req", "-in", path("mid.req"), "-CA", path("ca.pem"), "-CAkey", path("ca.key"),
                "-CAcreateserial", "-out", path("mid.pem"), "-days", "2", "-extfile", extensions,
                "-extensions", "authority")
        openssl("x509", "-req", "-in", path("server.req"), "-CA", path("mid.pem"), "-CAkey", path("mid.key"),
                "-CAcreateserial", "-out", path("server.pem"), "-days", "1", "-extfile", extensions,
                "-extensions", "server")
        with open(path("chain.pem"), "w") as chain:
            for name in ("server.pem", "mid.pem"):
                with open(path(name)) as f:
                    chain.write(f.read())
        ca, cert, key = path("ca.pem"), path("chain.pem"), path("server.key")
        self.trusted = os.path.join(folder, "trusted")
        os.makedirs(self.trusted)
        shutil.copy(ca, os.path.join(self.trusted, openssl("x509", "-hash", "-noout", "-in", ca).strip() + ".0"))
        # By address the server takes the client's first key share; by name it asks for P-256 in its
        # place, as some services do.
        self.listeners = {}
        for host, group in (("127.0.0.1", None), ("localhost", "prime256v1")):
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(cert, key)
            if group:
                context.set_ecdh_curve(group)
            listener = socket.create_server(("127.0.0.1", 0))
            self.listeners[host] = listener
            threading.Thread(target=self._serve, args=(listener, context), daemon=True).start()

        # A port bound and never listened on: a connection to it is refused.
        self.closed = socket.socket()
        self.closed.bind(("127.0.0.1", 0))

    def url(self, host, path):
        return f"https://{host}:{self.listeners[host].getsockname()[1]}{path}"

    def refused_url(self, host, path):
        return f"https://{host}:{self.closed.getsockname()[1]}{path}"

    @staticmethod
    def answer(request):
        path = request.split(b" ", 2)[1] if request.count(b" ") >= 2 else b"/"
        if path.endswith(b"/generate_204"):
            return b"HTTP/1.1 204 No Content\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"
        body = (b"fl=1\nh=127.0.0.1\nip=127.0.0.1\nts=1.0\nvisit_scheme=https\nloc=DE\ntls=TLSv1.3\n"
                if path.endswith(b"/cdn-cgi/trace") else b"<!DOCTYPE html><html><body>ok</body></html>")
        return (b"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: %d\r\nConnection: close\r\n\r\n"
                % len(body)) + body

    def _serve(self, listener, context):
        while True:
            try:
                client, _ = listener.accept()
            except OSError:
                return
            threading.Thread(target=self._answer, args=(client, context), daemon=True).start()

    def _answer(self, client, context):
        try:
            with context.wrap_socket(client, server_side=True) as tls:
                tls.settimeout(10)
                request = b""
                while b"\r\n\r\n" not in request:
                    chunk = tls.recv(4096)
                    if not chunk:
                        return
                    request += chunk
                tls.sendall(self.answer(request))
        except OSError:
            pass

    def close(self):
        for listener in self.listeners.values():
            listener.close()
        self.closed.close()


def start_up_calls(home, tls):
    """The calls the program sends a new user's core in its first minute with the window shown on
    the dashboard, in its order: (label, method, arguments). The probes' addresses are `tls`'s:
    the outbound-address probe's first by address as the program's is, the services' by name, one
    of them refused, as a service the machine cannot reach is."""
    services = {"google": tls.url("localhost", "/generate_204"), "github": tls.refused_url("localhost", "/")}
    outbound = ("probe.outboundIp", "probe.outboundIp", {"proxy-name": "DIRECT", "timeout": 6000, "urls": [
        tls.url("127.0.0.1", "/cdn-cgi/trace"), tls.url("localhost", "/geoip")]})
    probes = [("probe.services", "probe.services", {"proxy-name": "DIRECT", "names": [name], "timeout": 10000})
              for name in services]
    polls = [("core.memory", "core.memory", None), ("connection.list", "connection.list", None),
             ("connection.list", "connection.list", None)]
    return [
        ("core.initialized", "core.initialized", None),
        ("core.init", "core.init", {"home-dir": home, "version": 6}),
        ("log.stop", "log.stop", None),
        ("config.setup", "config.setup", {"selected-map": {}, "options": {
            "test-url": "https://www.gstatic.com/generate_204", "skip-cert-verify": False,
            "delay-test-timeout": 8000, "mitm-capture": False, "service-urls": services}}),
        ("proxy.list", "proxy.list", None),
        ("provider.list", "provider.list", None),
        ("route.watch", "route.watch", {"watch": True}),
        outbound, *probes, ("connection.list", "connection.list", None), *probes, outbound,
        *polls * 11,
        ("route.watch", "route.watch", {"watch": True}),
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
    pipe = CorePipe(os.path.abspath(args.core), home, trusted=tls.trusted)
    pid = pipe.process.pid
    try:
        steps = [("connected", None, None)] + start_up_calls(home, tls)
        print(f"{'after':<18} {'RSS KiB':>8} {'peak KiB':>9} {'anon KiB':>9} {'threads':>8}")
        for label, method, arguments in steps:
            if method:
                pipe.call(method, arguments)
            print(f"{label:<18} {kib(pid, 'VmRSS'):>8} {kib(pid, 'VmHWM'):>9} "
                  f"{kib(pid, 'Anonymous', 'smaps_rollup'):>9} {len(os.listdir(f'/proc/{pid}/task')):>8}")
        time.sleep(args.settle)
        with open(f"/proc/{pid}/smaps") as f:
            smaps = f.read()
        print(f"{'settled':<18} {kib(pid, 'VmRSS'):>8} {kib(pid, 'VmHWM'):>9} "
              f"{kib(pid, 'Anonymous', 'smaps_rollup'):>9} {len(os.listdir(f'/proc/{pid}/task')):>8}")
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
