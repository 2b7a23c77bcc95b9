#!/usr/bin/python3
"""A stored mixed port that is no port: the settings say "abc". The start stores the normalised
port before anything else reads the settings, and after the first frame a banner tells the user
that the mixed port cannot be abc and was set back to 7890.

Usage: mixed_port_road.py PROGRAM_DIR OUTPUT_DIR
"""

import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import road  # noqa: E402
from road import RoadError, eventually  # noqa: E402

NOTICE = "The mixed port cannot be abc, so it was set back to 7890"


def stored_port(program):
    raw = program.preferences()
    if raw is None:
        return None
    config = json.loads(json.loads(raw)["ovprefs.config"])
    return config.get("patchClashConfig", {}).get("mixed-port")


def main(program_dir, out_dir):
    with road.Session(out_dir) as session:
        program = road.Program(session, program_dir)
        program.store_patch({"mixed-port": "abc"})
        started = program.start()
        try:
            app = eventually(lambda: road.application(started.pid), 60, "the program on the accessibility bus")
            eventually(lambda: any(NOTICE in (a.name or "") for a in road.walk(app)), 60, "the mixed-port banner")
            session.step("banner")
            if stored_port(program) != 7890:
                raise RoadError(f"the stored mixed port is {stored_port(program)!r}, not 7890")
            if "mixed-port abc reset to 7890" not in program.log():
                raise RoadError("the reset was not logged with the raw value")
        except Exception:
            print(program.log()[-6000:], file=sys.stderr)
            raise
    print("road: mixed-port road passed")


if __name__ == "__main__":
    road.run(main, __doc__)
