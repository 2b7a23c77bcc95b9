#!/usr/bin/python3
"""The tools road: the "Tools" destination lists the settings; "Language" → "日本語" (each
language is named in itself) stores "ja" and the destinations read "ツール" and "ダッシュボード"
without a restart; "言語" → "English" turns the interface back to English. "Advanced
configuration" opens the hub, whose every row opens its page, and the way back leads to the hub
again.

Usage: tools_road.py PROGRAM_DIR OUTPUT_DIR
"""

import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import road  # noqa: E402
from road import eventually  # noqa: E402
from profiles_road import go_to, press_for, pressable, showing  # noqa: E402

HUB_ROWS = ["Network", "DNS", "Added rules", "Script", "Proxies", "Rule providers", "Filters", "Icon sets"]


def stored_locale(program):
    """The stored language setting: None for the default, or its text; "" while nothing is stored."""
    raw = program.preferences()
    if raw is None:
        return ""
    config = json.loads(json.loads(raw).get("ovprefs.config", "{}"))
    return config.get("appSettingProps", {}).get("locale", "")


def go_back(window, arrived, what, back="Back", close="Close"):
    """The pushed page's way back (its bar's `back` button, or the `close` button of a sheet's
    first page, in the interface's language) pressed until `arrived()` holds."""
    road.press_until_effect(lambda: pressable(window, back) or pressable(window, close), arrived, what)


def choose_language(window, program, row, choice, locale):
    """The tools page's language row (`row`, in the interface's language) and its `choice`,
    pressed until `locale` is stored."""
    press_for(window, row, lambda: pressable(window, choice), f'the language choice "{choice}"')
    press_for(window, choice, lambda: stored_locale(program) == locale, f'"{locale}" stored')


def main(program_dir, out_dir):
    with road.Session(out_dir) as session:
        program = road.Program(session, program_dir)
        started = program.start()
        try:
            run(session, program, started)
        except Exception:
            program.report(started.pid)
            raise
    print("road: tools road passed")


def run(session, program, started):
    app = eventually(lambda: road.application(started.pid), 60, "the program on the accessibility bus")
    window = eventually(lambda: road.find(app, "frame"), 60, "the program's window")
    go_to(window, "Tools", lambda: pressable(window, "Language"))
    for row in ["Language", "Theme", "Hotkey management", "Backup and restore", "Advanced configuration", "General",
                "Disclaimer", "About"]:
        eventually(lambda: pressable(window, row), 20, f'the tools page\'s "{row}"')
    session.step("tools")

    choose_language(window, program, "Language", "日本語", "ja")
    eventually(lambda: showing(window, "ツール") and showing(window, "ダッシュボード"), 20,
               'the destinations relabelled "ツール" and "ダッシュボード"')
    session.step("japanese")

    # The choices are labelled in the interface's language.
    choose_language(window, program, "言語", "English", "en")
    eventually(lambda: showing(window, "Tools") and showing(window, "Dashboard"), 20, "the destinations in English again")
    session.step("english")

    hub = lambda: all(pressable(window, row) for row in HUB_ROWS)  # noqa: E731
    press_for(window, "Advanced configuration", hub, "the hub's rows")
    session.step("hub")
    for row in HUB_ROWS:
        # Each page's bar carries its row's title; the pages still to come show the empty state.
        press_for(window, row, lambda: not pressable(window, "Icon sets") and showing(window, row), f'the "{row}" page')
        session.step(f"hub {row}")
        go_back(window, lambda: pressable(window, "Icon sets"), f'the hub again after "{row}"')


if __name__ == "__main__":
    road.run(main, __doc__)
