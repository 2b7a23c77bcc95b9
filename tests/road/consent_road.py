#!/usr/bin/python3
"""The consent road: a fresh data folder shows the disclaimer with "Agree" and "Exit" before the
core starts; Exit ends the program with 0 and stores no consent; a second start asks again, and
Agree stores version 1, shows the dashboard and starts the core. Read from Tools, the disclaimer
shows its terms without "Agree".

Usage: consent_road.py PROGRAM_DIR OUTPUT_DIR
"""

import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import road  # noqa: E402
from road import RoadError, eventually  # noqa: E402
from first_road import shows_page  # noqa: E402
from profiles_road import go_to, press_named, pressable, showing  # noqa: E402

CORE_NAME = "HarbexCore"


def descendants(pid):
    """The process ids below `pid`, read from /proc."""
    parents = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        # The command may hold blanks and brackets: the parent is the second field after its ")".
        parents[int(entry)] = int(stat[stat.rindex(")") + 2:].split()[1])
    found, todo = [], [pid]
    while todo:
        parent = todo.pop()
        for child, of in parents.items():
            if of == parent:
                found.append(child)
                todo.append(child)
    return found


def core_running(pid):
    """Whether a core process runs below the program's process."""
    for child in descendants(pid):
        try:
            if os.path.basename(os.readlink(f"/proc/{child}/exe")).startswith(CORE_NAME):
                return True
        except OSError:
            continue
    return False


def accepted_version(program):
    """The stored consent's version: 0 while none is stored."""
    raw = program.preferences()
    if raw is None:
        return 0
    config = json.loads(json.loads(raw).get("ovprefs.config", "{}"))
    return config.get("appSettingProps", {}).get("acceptedDisclaimerVersion", 0)


def consent_shown(window):
    return showing(window, "Disclaimer") and pressable(window, "Agree") and pressable(window, "Exit")


def main(program_dir, out_dir):
    with road.Session(out_dir) as session:
        program = road.Program(session, program_dir, accept_disclaimer=False)
        started = program.start()
        try:
            run(session, program, started)
        except Exception:
            program.report(started.pid)
            raise
    print("road: consent road passed")


def run(session, program, first):
    app = eventually(lambda: road.application(first.pid), 60, "the program on the accessibility bus")
    window = eventually(lambda: road.find(app, "frame"), 60, "the program's window")
    eventually(lambda: consent_shown(window), 60, 'the disclaimer with "Agree" and "Exit"')
    eventually(lambda: showing(window, "Nature of the software"), 20, "the first term")
    if core_running(first.pid):
        raise RoadError("the core runs before consent was given")
    session.step("consent")

    press_named(window, "Exit")
    try:
        code = first.wait(60)
    except Exception:
        raise RoadError("Exit did not end the program")
    if code != 0:
        raise RoadError(f"the program exited {code} after Exit")
    if accepted_version(program) != 0:
        raise RoadError("Exit stored a consent")

    second = program.start()
    app = eventually(lambda: road.application(second.pid), 60, "the second start on the accessibility bus")
    window = eventually(lambda: road.find(app, "frame"), 60, "the second start's window")
    eventually(lambda: consent_shown(window), 60, "the disclaimer asked again")
    if core_running(second.pid):
        raise RoadError("the core runs before consent was given")
    session.step("asked-again")

    press_named(window, "Agree")
    eventually(lambda: shows_page(window, "Dashboard", "Dashboard"), 60, '"Dashboard" shown after Agree')
    eventually(lambda: core_running(second.pid), 60, "the core's process")
    eventually(lambda: accepted_version(program) == 1, 30, "version 1 stored")
    session.step("agreed")

    go_to(window, "Tools")
    press_named(window, "Disclaimer")
    eventually(lambda: showing(window, "Nature of the software"), 20, "the disclaimer read from Tools")
    if pressable(window, "Agree") or pressable(window, "Exit"):
        raise RoadError('the disclaimer read from Tools offers "Agree" or "Exit"')
    session.step("read")


if __name__ == "__main__":
    road.run(main, __doc__)
