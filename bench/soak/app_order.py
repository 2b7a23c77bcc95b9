#!/usr/bin/python3
"""Writes the order in which libapp.so's link lays out its code: the functions a start runs.

Runs the program of the given folder (OstrelVeltra with libapp.so and HarbexCore beside it) under
callgrind on its own Xvfb, as a new user starts it: a fresh home, the window shown on the
dashboard with no profile, the core running; lets it settle, then records apart what it runs
idle with the window shown (the polls and their frames), has it quit through its test-control
socket, and writes the names of the functions it ran in libapp.so, one a line, for the linker's
symbol ordering file: first those the idle window runs, then the rest of the start's. The link
puts each group together: a start touches few pages of code, and once the start's pages are
released (platform/os/code_pages.h) the idle window maps back fewer still.

    bench/soak/app_order.py build-rel/runner app/manager/start_order.txt

Run it again after changes to what the program does at start; names that are gone cost pages,
never a build.
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "road"))
import core_memory  # noqa: E402
from core_order import write_order  # noqa: E402
import road  # noqa: E402


def start_xvfb():
    """An Xvfb of this script's own, and its display name."""
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                             "-noreset"], pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as f:
        number = f.readline().strip()
    if not number:
        xvfb.kill()  # the server this script started, by its pid
        raise RuntimeError("Xvfb did not start")
    return xvfb, ":" + number


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("folder", help="the program's folder (OstrelVeltra, libapp.so, HarbexCore)")
    parser.add_argument("output", help="the ordering file to write")
    parser.add_argument("--settle", type=float, default=60, help="seconds of the start after the core runs")
    parser.add_argument("--idle", type=float, default=40, help="seconds of idle recorded apart after it")
    args = parser.parse_args()

    folder = os.path.realpath(args.folder)
    library = os.path.join(folder, "libapp.so")
    home = tempfile.mkdtemp(prefix="app-home-")
    out = os.path.join(home, "callgrind.out")
    os.makedirs(os.path.join(home, "app", "data"))
    os.makedirs(os.path.join(home, "run"), mode=0o700)
    # The one setting of a new home: the core's mixed port on a free loopback port.
    with open(os.path.join(home, "app", "data", "shared_preferences.json"), "w") as f:
        config = json.dumps({"patchClashConfig": {"mixed-port": core_memory.free_port()}})
        f.write(json.dumps({"ovprefs.config": config}))
    xvfb, display = start_xvfb()
    control_path = os.path.join(home, "control.sock")
    env = {"HOME": home, "XDG_RUNTIME_DIR": home + "/run", "XDG_CONFIG_HOME": home + "/config",
           "XDG_DATA_HOME": home + "/share", "XDG_CACHE_HOME": home + "/cache", "OV_APP_ROOT": home + "/app",
           "OV_TEST_CONTROL_SOCKET": control_path, "HARBEX_ACCEPT_DISCLAIMER": "1",
           "OV_UPDATE_SERVICE_ORIGIN": "http://127.0.0.1:9", "GSETTINGS_BACKEND": "keyfile",
           "PATH": os.environ.get("PATH", "/usr/bin:/bin"), "DISPLAY": display, "QT_QPA_PLATFORM": "xcb"}
    # Names as the linker sees them (mangled), strings written out whole.
    program = subprocess.Popen(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}", "--compress-strings=no",
                                "--compress-pos=no", "--demangle=no", os.path.join(folder, "OstrelVeltra")],
                               cwd=home, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        # Under callgrind the program answers slowly.
        control = road.TestControl(control_path, timeout=900)
        deadline = time.monotonic() + 900
        while True:
            if program.poll() is not None:
                raise RuntimeError("the program ended during start-up")
            try:
                if control.send("status").get("corePid"):
                    break
            except OSError:  # its socket is not open yet
                pass
            if time.monotonic() > deadline:
                raise RuntimeError("the core never ran")
            time.sleep(1)
        time.sleep(args.settle)
        # The start's profile is written (as out.1) and the counts start again for the idle span.
        subprocess.run(["callgrind_control", "--dump=start", str(program.pid)], check=True, stdout=subprocess.DEVNULL)
        time.sleep(args.idle)
        control.send("quit")
        program.wait(600)  # callgrind writes its profile as the program ends
    finally:
        if program.poll() is None:
            program.kill()  # the program this script started, by its pid
            program.wait()
        xvfb.kill()  # the server this script started, by its pid
        xvfb.wait()
    return write_order([out, out + ".1"], library, args.output, home)


if __name__ == "__main__":
    sys.exit(main())
