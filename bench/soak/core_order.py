#!/usr/bin/python3
"""Writes the order in which HarbexCore's link lays out its code: the functions its start runs.

Runs the given HarbexCore under callgrind through the calls of core_memory.py (a new user's
home, the program's first minute with the window shown: the outbound-address and service probes
answered by a loopback TLS server the core trusts, the dashboard's polls), then writes the names
of the functions it ran in the executable itself, one a line, for the linker's symbol ordering
file. The link puts them together, so a start and the polls after it touch few pages of code.
They are written by phase: those the start and the setup ran, then those the probes ran first,
then the polls': the core lets a setup's pages go once it is in, so the probes after it map
their own pages, not the setup's around them.

    bench/soak/core_order.py build-rel/HarbexCore platform/core/start_order.txt

Run it again after changes to what the core does at start; names that are gone cost pages,
never a build.
"""

import argparse
import glob
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import core_memory  # noqa: E402


def executed_functions(callgrind_out, executable):
    """The mangled names of the functions callgrind saw run in `executable`, first seen first."""
    names, seen, current = [], set(), None
    with open(callgrind_out) as f:
        for line in f:
            if line.startswith("ob="):
                current = line[3:].strip()
            elif line.startswith("fn=") and current == executable:
                name = line[3:].strip()
                if name not in seen:
                    seen.add(name)
                    names.append(name)
    return names


def write_order(callgrind_outs, binary, output, home):
    """Writes the functions of `binary` the profiles saw run to `output`, one a line (the first
    profile's first, then the others' not yet named), and removes the run's `home` (which holds
    the profiles). The script's exit status: 1 when none ran."""
    try:
        names, seen = [], set()
        for callgrind_out in callgrind_outs:
            for name in executed_functions(callgrind_out, binary):
                if name not in seen:
                    seen.add(name)
                    names.append(name)
    finally:
        shutil.rmtree(home, ignore_errors=True)
    if not names:
        print(f"no function of {binary} in the profile", file=sys.stderr)
        return 1
    with open(output, "w") as f:
        f.write("".join(name + "\n" for name in names))
    print(f"{len(names)} functions written to {output}")
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("core", help="the HarbexCore executable")
    parser.add_argument("output", help="the ordering file to write")
    args = parser.parse_args()

    core = os.path.realpath(args.core)
    home = tempfile.mkdtemp(prefix="core-home-")
    out = os.path.join(home, "callgrind.out")
    with open(os.path.join(home, "config.yaml"), "w") as f:
        f.write(core_memory.NEW_USER_CONFIG.format(port=core_memory.free_port()))
    tls = core_memory.TlsServer(home)
    # Names as the linker sees them (mangled), strings written out whole.
    pipe = core_memory.CorePipe(core, home, wrapper=("valgrind", "--tool=callgrind", f"--callgrind-out-file={out}",
                                                     "--compress-strings=no", "--compress-pos=no", "--demangle=no"),
                                trusted=tls.trusted)
    try:
        phase = "setup"
        for _, method, arguments in core_memory.start_up_calls(home, tls):
            now = phase
            if method.startswith("probe."):
                now = "probes"
            elif phase == "probes" and method == "core.memory":
                now = "polls"
            if now != phase:
                dump_part(pipe)
                phase = now
            pipe.call(method, arguments)
    finally:
        pipe.close()  # the core writes its profile as it ends
        tls.close()
    # The parts dumped ("out.1", "out.2") in their order, then the last, written at the end.
    parts = sorted(glob.glob(out + ".*"), key=lambda name: int(name.rsplit(".", 1)[1]))
    return write_order(parts + [out], core, args.output, home)


def dump_part(pipe):
    """Has callgrind write what the core ran so far as a part of its own, and start counting again."""
    control = subprocess.Popen(["callgrind_control", "--dump", str(pipe.process.pid)], stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    # Callgrind takes the request when the core next runs: a call wakes it.
    while control.poll() is None:
        pipe.call("core.initialized")
    control.wait()


if __name__ == "__main__":
    sys.exit(main())
