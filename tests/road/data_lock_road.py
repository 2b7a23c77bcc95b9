#!/usr/bin/python3
"""The data folder has one owner: a second program that misses the first one's hand-over (its
own runtime folder, so the runner finds no instance to hand over to) reaches the data-folder
lock, exits 0 with "another instance owns the data directory, exiting", and leaves the
preferences byte-identical.

Usage: data_lock_road.py PROGRAM_DIR OUTPUT_DIR
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import road  # noqa: E402
from road import RoadError, eventually, find  # noqa: E402


def settled(program):
    """The preferences once the program's start has settled (it says so after its start-up's
    writes, on a timer of its own)."""
    eventually(lambda: "The start settled;" in program.log(), 60, "the program's start settled")
    return eventually(program.preferences, 10, "the stored preferences")


def main(program_dir, out_dir):
    with road.Session(out_dir) as session:
        first = road.Program(session, program_dir)
        owner = first.start()
        try:
            app = eventually(lambda: road.application(owner.pid), 60, "the program on the accessibility bus")
            eventually(lambda: find(app, "frame"), 30, "the program's window")
            before = settled(first)
            session.step("owner")

            other_runtime = os.path.join(session.home, "other-run")
            os.makedirs(other_runtime, mode=0o700)
            second = road.Program(session, program_dir, {"XDG_RUNTIME_DIR": other_runtime}, "second.log")
            intruder = second.start()
            try:
                code = intruder.wait(60)
            except Exception:
                raise RoadError("the second program did not exit at the data-folder lock")
            if code != 0:
                raise RoadError(f"the second program exited {code}:\n" + second.log()[-4000:])
            if "another instance owns the data directory, exiting" not in second.log():
                raise RoadError("the second program did not say why it left:\n" + second.log()[-4000:])
            if first.preferences() != before:
                raise RoadError("the preferences changed under the second program")
            if owner.poll() is not None:
                raise RoadError("the owner ended")
            session.step("owner-kept")
        except Exception:
            print(first.log()[-6000:], file=sys.stderr)
            raise
    print("road: data-lock road passed")


if __name__ == "__main__":
    road.run(main, __doc__)
