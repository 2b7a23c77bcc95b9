#!/usr/bin/python3
"""The theme road: Tools → Theme opens the theme page; choosing "Dark" stores the dark theme
mode, marks the "Dark" row selected, and the window turns dark (the window's part of the screen,
measured before and after).

Usage: theme_road.py PROGRAM_DIR OUTPUT_DIR
"""

import json
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import road  # noqa: E402
from road import eventually  # noqa: E402
from profiles_road import go_to, press_named, pressable  # noqa: E402


def stored_theme_mode(program):
    """The stored theme mode, or "" while none is stored."""
    raw = program.preferences()
    if raw is None:
        return ""
    config = json.loads(json.loads(raw).get("ovprefs.config", "{}"))
    return config.get("themeProps", {}).get("themeMode", "")


def png_rows(path):
    """Width, height and the RGB rows of a PNG the harness wrote (8-bit RGB, unfiltered rows)."""
    with open(path, "rb") as f:
        data = f.read()
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height = struct.unpack(">II", body[:8])
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = 1 + width * 3
    return width, height, [raw[y * stride + 1:(y + 1) * stride] for y in range(height)]


def mean_luminance(path, extents):
    """The mean luminance (0 to 255) of the screenshot within the window's extents, sampled."""
    width, height, rows = png_rows(path)
    x0, y0 = max(0, extents.x), max(0, extents.y)
    x1, y1 = min(width, extents.x + extents.width), min(height, extents.y + extents.height)
    total, count = 0.0, 0
    for y in range(y0, y1, 4):
        row = rows[y]
        for x in range(x0, x1, 4):
            r, g, b = row[3 * x], row[3 * x + 1], row[3 * x + 2]
            total += 0.2126 * r + 0.7152 * g + 0.0722 * b
            count += 1
    if count == 0:
        raise road.RoadError(f"the window's extents {extents.x},{extents.y} {extents.width}x{extents.height} lie off screen")
    return total / count


def main(program_dir, out_dir):
    with road.Session(out_dir) as session:
        program = road.Program(session, program_dir)
        started = program.start()
        try:
            run(session, program, started, out_dir)
        except Exception:
            program.report(started.pid)
            raise
    print("road: theme road passed")


def run(session, program, started, out_dir):
    app = eventually(lambda: road.application(started.pid), 60, "the program on the accessibility bus")
    window = eventually(lambda: road.find(app, "frame"), 60, "the program's window")
    go_to(window, "Tools")
    press_named(window, "Theme")
    eventually(lambda: pressable(window, "Auto") and pressable(window, "Light") and pressable(window, "Dark"), 20,
               'the theme mode choices "Auto", "Light" and "Dark"')

    # A light start to measure against: the platform here may be either.
    press_named(window, "Light")
    eventually(lambda: stored_theme_mode(program) == "light", 30, '"light" stored')

    def shot(name):
        session.step(name)
        return os.path.join(out_dir, f"{session.steps:02d}-{name}.png")

    extents = window.queryComponent().getExtents(road.atspi().DESKTOP_COORDS)
    light = eventually(lambda: (lambda v: v if v > 150 else None)(mean_luminance(shot("light"), extents)), 20,
                       "a light window")

    press_named(window, "Dark")
    eventually(lambda: stored_theme_mode(program) == "dark", 30, '"dark" stored')
    selected = road.atspi().STATE_SELECTED
    eventually(lambda: (lambda row: row and road.has_state(row, selected))(pressable(window, "Dark")), 20,
               'the "Dark" row selected')
    eventually(lambda: not road.has_state(pressable(window, "Light"), selected) or None, 20, '"Light" no longer selected')
    dark = eventually(lambda: (lambda v: v if v < 80 else None)(mean_luminance(shot("dark"), extents)), 20,
                      "a dark window")
    print(f"road: window luminance {light:.0f} light, {dark:.0f} dark")


if __name__ == "__main__":
    road.run(main, __doc__)
