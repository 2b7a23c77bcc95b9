#!/usr/bin/python3
"""The lookups road: a fresh home folder asks the name service nothing before the disclaimer is
agreed to. The program runs with a resolver configuration of the road's own (its mount namespace)
that sends every query to a counting name server on loopback; the road waits on the consent
page, records the queries so far (there must be none), agrees, and then waits for the update
check's query of the release host, which shows that the counter sees the program's lookups.

Usage: lookups_road.py PROGRAM_DIR OUTPUT_DIR
"""

import os
import socket
import struct
import subprocess
import sys
import tempfile
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import road  # noqa: E402
from road import RoadError, eventually  # noqa: E402
from consent_road import consent_shown  # noqa: E402
from profiles_road import press_named  # noqa: E402

RELEASE_HOST = "update.ostrelveltra.net"
NAMESPACE_MARK = "OV_LOOKUPS_ROAD_NAMESPACE"


class CountingNameServer:
    """Answers every query on 127.0.0.1:53 with REFUSED and keeps the names asked, in order."""

    def __init__(self):
        self.socket = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.socket.bind(("127.0.0.1", 53))
        self.socket.settimeout(0.2)
        self.names = []
        self.lock = threading.Lock()
        self.stopping = False
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        while not self.stopping:
            try:
                packet, sender = self.socket.recvfrom(4096)
            except socket.timeout:
                continue
            if len(packet) < 12:
                continue
            labels, at = [], 12
            while at < len(packet) and packet[at] != 0:
                length = packet[at]
                labels.append(packet[at + 1:at + 1 + length].decode("ascii", "replace"))
                at += 1 + length
            with self.lock:
                self.names.append(".".join(labels))
            # The question echoed, QR set, RCODE 5 (refused), no answers.
            flags = struct.unpack("!H", packet[2:4])[0]
            reply = packet[:2] + struct.pack("!H", 0x8000 | (flags & 0x0100) | 5) + packet[4:6] + b"\0\0\0\0\0\0"
            self.socket.sendto(reply + packet[12:at + 5], sender)

    def asked(self):
        with self.lock:
            return list(self.names)

    def close(self):
        self.stopping = True
        self.thread.join(5)
        self.socket.close()


def in_own_mount_namespace():
    """Runs this road again in a mount namespace whose /etc/resolv.conf names loopback only;
    skipped (77) where none can be made."""
    if os.environ.get(NAMESPACE_MARK) == "1":
        return
    if subprocess.run(["unshare", "--mount", "true"], capture_output=True).returncode != 0:
        print("road: no mount namespace can be made here: skipped")
        sys.exit(road.SKIPPED)
    resolver = tempfile.NamedTemporaryFile("w", prefix="ov-resolv-", suffix=".conf", delete=False)
    resolver.write("nameserver 127.0.0.1\noptions attempts:1 timeout:1\n")
    resolver.close()
    try:
        done = subprocess.run(
            ["unshare", "--mount", "--propagation", "private", "/bin/sh", "-c",
             'mount --bind "$0" /etc/resolv.conf && exec "$@"', resolver.name, sys.executable] + sys.argv,
            env=dict(os.environ, **{NAMESPACE_MARK: "1"}))
    finally:
        os.unlink(resolver.name)
    sys.exit(done.returncode)


def main(program_dir, out_dir):
    in_own_mount_namespace()
    names = CountingNameServer()
    try:
        with road.Session(out_dir) as session:
            program = road.Program(session, program_dir, accept_disclaimer=False)
            # The release host as the program knows it, not the roads' loopback stand-in.
            del program.env["OV_UPDATE_SERVICE_ORIGIN"]
            started = program.start()
            try:
                run(session, started, names)
            except Exception:
                program.report(started.pid, "names asked: " + ", ".join(names.asked()))
                raise
    finally:
        names.close()
    print("road: lookups road passed")


def run(session, started, names):
    app = eventually(lambda: road.application(started.pid), 60, "the program on the accessibility bus")
    window = eventually(lambda: road.find(app, "frame"), 60, "the program's window")
    eventually(lambda: consent_shown(window), 60, 'the disclaimer with "Agree" and "Exit"')
    session.step("consent")
    before = names.asked()
    if before:
        raise RoadError("names looked up before consent: " + ", ".join(before))
    press_named(window, "Agree")
    eventually(lambda: RELEASE_HOST in names.asked(), 60, f"the update check's lookup of {RELEASE_HOST} after Agree")
    session.step("agreed")


if __name__ == "__main__":
    road.run(main, __doc__)
