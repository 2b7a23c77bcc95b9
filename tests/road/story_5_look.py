#!/usr/bin/python3
"""The story's fifth road: Tools → Theme → "Dark" stores the dark theme and the window turns
dark; Tools → Language → "日本語" (Japanese, named in itself) stores "ja" and the destinations read Japanese. The
window's caption "Close" (in Japanese now) quits the program, which ends with 0.

Usage: story_5_look.py PROGRAM_DIR OUTPUT_DIR
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import road  # noqa: E402
from road import eventually  # noqa: E402
from profiles_road import go_to, press_for, pressable, showing  # noqa: E402
from theme_road import mean_luminance, stored_theme_mode  # noqa: E402
from tools_road import choose_language, go_back  # noqa: E402
from story_common import quit_program, run_story, started_window, text  # noqa: E402

LANGUAGE = "ja"


def window_luminance(session, window, name):
    """The mean luminance of the window's part of a screenshot recorded as step `name`."""
    session.step(name)
    extents = window.queryComponent().getExtents(road.atspi().DESKTOP_COORDS)
    return mean_luminance(os.path.join(session.out_dir, f"{session.steps:02d}-{name}.png"), extents)


def main(session, program, story):
    started, window = started_window(program)
    go_to(window, "Tools", lambda: pressable(window, "Theme"))
    press_for(window, "Theme", lambda: pressable(window, "Dark"), 'the theme page\'s "Dark"')
    press_for(window, "Dark", lambda: stored_theme_mode(program) == "dark", '"dark" stored')
    eventually(lambda: road.has_state(pressable(window, "Dark"), road.atspi().STATE_SELECTED), 20,
               'the "Dark" row selected')
    eventually(lambda: window_luminance(session, window, "dark") < 80, 20, "a dark window")
    go_back(window, lambda: pressable(window, "Language"), "the tools page again")

    go_to(window, "Tools", lambda: pressable(window, "Language"))
    choose_language(window, program, "Language", text(LANGUAGE, LANGUAGE), LANGUAGE)  # named in itself
    tools, dashboard = text("tools", LANGUAGE), text("dashboard", LANGUAGE)
    eventually(lambda: showing(window, tools) and showing(window, dashboard), 20, f'the destinations "{tools}", "{dashboard}"')
    session.step("japanese")

    quit_program(started, window, LANGUAGE)
    story.note(theme="dark", language=LANGUAGE)
    print("road: story 5 (theme and language) passed")
    return started


if __name__ == "__main__":
    run_story(main, __doc__, needs="restored_profile")
