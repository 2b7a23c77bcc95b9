#!/usr/bin/python3
"""The TUN road: the program with TUN switched on in its stored settings, the helper service
installed under a private test root and starting the core, and a client whose traffic the
core's TUN device captures. Everything runs in network namespaces the road makes: the program,
the helper and the core in one, a client namespace routed through it, and a sink namespace
behind it. The client's download reaches the sink from the core's own address (the core carried
it, DIRECT), not from the client's (the namespace merely forwarding it); once the program quits,
the device and the policy rules the core added are gone.

The "tun" patch reaches the core only with a current profile: the proxy is switched on first,
then a loopback subscription (everything DIRECT) is imported through the profiles sheet's link
form, which makes it current and sets the core up with TUN on.

Needs root (namespaces, the helper's install), ip (iproute2) and /dev/net/tun; skipped otherwise.

Usage: tun_road.py PROGRAM_DIR OUTPUT_DIR
"""

import http.server
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import road  # noqa: E402
from road import RoadError, eventually  # noqa: E402
from profiles_road import Subscription, free_port, import_subscription, program_window, switch_on  # noqa: E402

# Client 10.204.1.2 behind the program's namespace (10.204.1.1); the sink's side 10.204.2.2
# (the program's 10.204.2.1) and the sink itself at 203.0.113.9, reached only by the default
# route, which is what the device takes over. The sink's address is a documentation range, not
# a private one: the private ranges keep their way around the device (the settings' bypass of
# private routes is on by default). It exists only inside the road's namespaces.
CLIENT_IP, CORE_CLIENT_SIDE = "10.204.1.2", "10.204.1.1"
CORE_SINK_SIDE, SINK_SIDE, SINK_IP = "10.204.2.1", "10.204.2.2", "203.0.113.9"
SINK_PORT = 8090
LAB_ENV = "OV_TUN_ROAD_LAB"  # set inside: the namespaces' names, as JSON


def why_not_here():
    if os.geteuid() != 0:
        return "needs root (network namespaces, a TUN device and the helper's install)"
    if not os.access("/dev/net/tun", os.R_OK | os.W_OK):
        return "there is no /dev/net/tun"
    if shutil.which("ip") is None:
        return "there is no ip tool (iproute2)"
    probe = f"ovrprobe{os.getpid()}"
    if subprocess.run(["ip", "netns", "add", probe], capture_output=True).returncode != 0:
        return "ip netns add is not allowed here"
    subprocess.run(["ip", "netns", "del", probe], capture_output=True)
    return ""


def make_lab(names):
    client, core, sink = names["client"], names["core"], names["sink"]
    cv, sv = names["veth"] + "c", names["veth"] + "s"
    steps = [
        ["ip", "netns", "add", client], ["ip", "netns", "add", core], ["ip", "netns", "add", sink],
        ["ip", "link", "add", cv + "a", "netns", client, "type", "veth", "peer", "name", cv + "b", "netns", core],
        ["ip", "link", "add", sv + "a", "netns", core, "type", "veth", "peer", "name", sv + "b", "netns", sink],
        ["ip", "-n", client, "addr", "add", CLIENT_IP + "/24", "dev", cv + "a"],
        ["ip", "-n", client, "link", "set", cv + "a", "up"],
        ["ip", "-n", client, "link", "set", "lo", "up"],
        ["ip", "-n", client, "route", "add", "default", "via", CORE_CLIENT_SIDE],
        ["ip", "-n", core, "addr", "add", CORE_CLIENT_SIDE + "/24", "dev", cv + "b"],
        ["ip", "-n", core, "addr", "add", CORE_SINK_SIDE + "/24", "dev", sv + "a"],
        ["ip", "-n", core, "link", "set", cv + "b", "up"],
        ["ip", "-n", core, "link", "set", sv + "a", "up"],
        ["ip", "-n", core, "link", "set", "lo", "up"],
        ["ip", "-n", core, "route", "add", "default", "via", SINK_SIDE],
        ["ip", "netns", "exec", core, "sysctl", "-qw", "net.ipv4.ip_forward=1"],
        ["ip", "netns", "exec", core, "sysctl", "-qw", "net.ipv4.conf.all.rp_filter=0"],
        ["ip", "netns", "exec", core, "sysctl", "-qw", "net.ipv4.conf.default.rp_filter=0"],
        ["ip", "-n", sink, "addr", "add", SINK_SIDE + "/24", "dev", sv + "b"],
        ["ip", "-n", sink, "addr", "add", SINK_IP + "/32", "dev", "lo"],
        ["ip", "-n", sink, "link", "set", sv + "b", "up"],
        ["ip", "-n", sink, "link", "set", "lo", "up"],
        ["ip", "-n", sink, "route", "add", "default", "via", CORE_SINK_SIDE],
    ]
    for step in steps:
        out = subprocess.run(step, capture_output=True, text=True)
        if out.returncode != 0:
            raise RoadError("namespace setup failed at: " + " ".join(step) + "\n" + out.stdout + out.stderr)


def remove_lab(names):
    # The veth pairs and the device go with their namespaces.
    for ns in (names["client"], names["core"], names["sink"]):
        subprocess.run(["ip", "netns", "del", ns], capture_output=True)


class Sink(http.server.BaseHTTPRequestHandler):
    """Answers every GET with who asked: "from <peer address>"."""

    def do_GET(self):
        body = f"from {self.client_address[0]}\n".encode()
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def serve_sink():
    http.server.ThreadingHTTPServer((SINK_IP, SINK_PORT), Sink).serve_forever()


def fetch(url):
    """What the client gets: the body, or "error: ..."."""
    try:
        with urllib.request.build_opener(urllib.request.ProxyHandler({})).open(url, timeout=5) as r:
            return r.read().decode()
    except Exception as e:
        return f"error: {e}"


def in_namespace(ns, mode, *args, capture=True):
    """This script run in `ns` in one of its helper modes."""
    argv = ["ip", "netns", "exec", ns, sys.executable, os.path.abspath(__file__), mode, *args]
    if capture:
        return subprocess.run(argv, capture_output=True, text=True, timeout=30).stdout.strip()
    return subprocess.Popen(argv, start_new_session=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def end(process):
    if process.poll() is None:
        os.killpg(process.pid, signal.SIGTERM)
        process.wait(10)


def our_rules():
    """The policy rules the core adds (their priorities start at 9000)."""
    listing = subprocess.run(["ip", "rule", "show"], capture_output=True, text=True).stdout
    listing += subprocess.run(["ip", "-6", "rule", "show"], capture_output=True, text=True).stdout
    return [line for line in listing.splitlines() if line.startswith(("9000:", "9001:"))]


def device_up(device):
    out = subprocess.run(["ip", "link", "show", "dev", device], capture_output=True, text=True)
    return out.returncode == 0 and ",UP" in out.stdout


def what_the_namespace_holds(folder, client_side):
    """For a failure's report: the links and rules here, and the cores started from `folder`
    with their capabilities."""
    out = subprocess.run(["ip", "-br", "link"], capture_output=True, text=True).stdout
    out += subprocess.run(["ip", "rule", "show"], capture_output=True, text=True).stdout
    out += subprocess.run(["ip", "route", "show", "table", "all"], capture_output=True, text=True).stdout
    out += subprocess.run(["ip", "route", "get", SINK_IP, "from", CLIENT_IP, "iif", client_side],
                          capture_output=True, text=True).stdout
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            try:
                exe = os.readlink(f"/proc/{pid}/exe")
            except PermissionError:
                # A core that changed its rights is not dumpable: its exe link may be closed to
                # us, its command line is not.
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    exe = f.read().split(b"\0")[0].decode(errors="replace")
            if not exe.startswith(os.path.dirname(folder) + "/"):
                continue
            with open(f"/proc/{pid}/status") as f:
                caps = [line.strip() for line in f if line.startswith(("CapEff", "PPid"))]
            out += f"{pid} {exe} {' '.join(caps)}\n"
        except OSError:
            pass
    for base, _, files in os.walk(os.path.join(os.path.dirname(folder), "root")):
        for name in files:
            if name.endswith(".log"):
                with open(os.path.join(base, name), errors="replace") as f:
                    out += f"--- {name}\n" + f.read()[-3000:]
    return out


class Helper:
    """The program's folder copied where only root can write, and the helper service installed
    from there under a private test root (its daemon is supervised there, not by the system);
    uninstalled at the end."""

    def __init__(self, program_dir, stage, runtime_folder):
        self.folder = os.path.join(stage, "program")
        self.root = os.path.join(stage, "root")
        os.makedirs(self.root)
        os.makedirs(self.folder)
        for entry in os.scandir(program_dir):
            if entry.is_file():
                shutil.copy2(entry.path, self.folder)
            elif entry.name == "assets":
                shutil.copytree(entry.path, os.path.join(self.folder, entry.name), symlinks=True)
        os.chmod(stage, 0o755)
        os.chmod(self.folder, 0o755)
        self.exe = os.path.join(self.folder, "OstrelVeltraHelperService")
        if not os.access(self.exe, os.X_OK):
            raise RoadError(f"{self.exe} is missing: the road needs the helper beside the program")
        env = dict(os.environ, OV_HELPER_TEST_ROOT=self.root, XDG_RUNTIME_DIR=runtime_folder)
        out = subprocess.run([self.exe, "install", "--owner-pid", str(os.getpid())], env=env, capture_output=True,
                             text=True, timeout=60)
        if out.returncode != 0:
            raise RoadError("the helper did not install:\n" + out.stdout + out.stderr)

    def uninstall(self):
        env = dict(os.environ, OV_HELPER_TEST_ROOT=self.root)
        subprocess.run([self.exe, "uninstall"], env=env, capture_output=True, timeout=60)


def inside(program_dir, out_dir, names):
    """The road proper, in the program's namespace."""
    device = names["device"]
    stage = tempfile.mkdtemp(prefix="ov-tun-road-")
    sink = in_namespace(names["sink"], "--sink", capture=False)
    subscription = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Subscription)
    threading.Thread(target=subscription.serve_forever, daemon=True).start()
    base = f"http://127.0.0.1:{subscription.server_address[1]}"
    helper = None
    try:
        url = f"http://{SINK_IP}:{SINK_PORT}/"
        eventually(lambda: in_namespace(names["core"], "--fetch", url).startswith("from "), 30, "the sink answering")
        with road.Session(out_dir) as session:
            helper = Helper(program_dir, stage, session.env["XDG_RUNTIME_DIR"])
            program = road.Program(session, helper.folder, {"OV_HELPER_TEST_ROOT": helper.root})
            program.store_patch({"mixed-port": free_port(), "tun": {"enable": True, "device": device}})
            started = program.start()
            try:
                window = program_window(started, 120)
                import_subscription(session, program, window, base + "/sub")
                switch_on(window, 120)
                eventually(lambda: device_up(device), 120, f"the TUN device {device} up")
                session.step("tun-on")
                eventually(our_rules, 60, "the core's policy rules")
                got = eventually(lambda: (lambda r: r if r.startswith("from ") else None)(in_namespace(names["client"], "--fetch", url)),
                                 60, "the client's download through the device")
                if got != f"from {CORE_SINK_SIDE}":
                    raise RoadError(f"the sink saw {got!r}: not carried by the core (from {CORE_SINK_SIDE})")
            except Exception:
                program.report(started.pid, what_the_namespace_holds(helper.folder, names["veth"] + "cb"))
                raise
        # The session ended the program; the core it asked the helper for goes with it, and takes
        # its device and rules along.
        eventually(lambda: not device_up(device) and not our_rules(), 120, "the device and the rules gone after the program ended")
    finally:
        if helper:
            helper.uninstall()
        end(sink)
        subscription.shutdown()
        shutil.rmtree(stage, ignore_errors=True)
    print("road: tun road passed")


def main(program_dir, out_dir):
    why = why_not_here()
    if why:
        print("road: skipped, the TUN road " + why)
        sys.exit(road.SKIPPED)
    tag = str(os.getpid())
    names = {"client": f"ovr{tag}c", "core": f"ovr{tag}k", "sink": f"ovr{tag}s", "veth": f"ovr{tag}", "device": f"ovrt{tag}"}
    make_lab(names)
    try:
        # The whole session (X server, buses, program, helper, core) in the program's namespace.
        env = dict(os.environ, **{LAB_ENV: json.dumps(names)})
        code = subprocess.run(["ip", "netns", "exec", names["core"], sys.executable, os.path.abspath(__file__), program_dir,
                               out_dir], env=env).returncode
    finally:
        remove_lab(names)
    sys.exit(code)


if __name__ == "__main__":
    if len(sys.argv) >= 2 and sys.argv[1] == "--sink":
        serve_sink()
    elif len(sys.argv) >= 3 and sys.argv[1] == "--fetch":
        print(fetch(sys.argv[2]))
    elif os.environ.get(LAB_ENV):
        road.run(lambda p, o: inside(p, o, json.loads(os.environ[LAB_ENV])), __doc__)
    else:
        road.run(main, __doc__)
