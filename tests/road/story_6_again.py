#!/usr/bin/python3
"""The story's last road: started again, the program is as the story left it, read through
the interface in its language: the destinations in Japanese and the window dark; the general
page's port row and the core listening on the story's mixed port; the DNS page's "Nameserver"
entry holding the story's server; the profiles sheet with the restored subscription "Sub" beside
the custom profile, which is current; and on the Proxies page the custom group's "DIRECT"
selected.

Usage: story_6_again.py PROGRAM_DIR OUTPUT_DIR
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import road  # noqa: E402
from road import RoadError, eventually, reach  # noqa: E402
from profiles_road import cards, go_to, press_named, pressable, showing  # noqa: E402
from proxies_road import proxy_card, unfold_group  # noqa: E402
from settings_dns_road import stored_dns  # noqa: E402
from story_2_settings import listening  # noqa: E402
from story_5_look import window_luminance  # noqa: E402
from theme_road import stored_theme_mode  # noqa: E402
from tools_road import stored_locale  # noqa: E402
from story_common import quit_program, run_story, started_window, text  # noqa: E402


def selected(accessible):
    return accessible is not None and road.has_state(accessible, road.atspi().STATE_SELECTED)


def row_reading(window, title, value):
    """A row whose lines hold `title` and `value` (a settings row and its current value)."""
    return [a for a in road.walk(window) if title in road.lines_of(a) and value in road.lines_of(a)]


def main(session, program, story):
    state = story.state()
    lang = state["language"]
    t = lambda key: text(key, lang)  # noqa: E731
    started, window = started_window(program)

    # The language and the theme.
    eventually(lambda: showing(window, t("tools")) and showing(window, t("dashboard")), 60,
               f'the destinations in {lang}: "{t("tools")}", "{t("dashboard")}"')
    if stored_locale(program) != lang or stored_theme_mode(program) != state["theme"]:
        raise RoadError(f"stored: language {stored_locale(program)!r}, theme {stored_theme_mode(program)!r}")
    eventually(lambda: window_luminance(session, window, "dark") < 80, 20, "a dark window")

    # The mixed port, on the general page and in the running core.
    port = str(state["mixed_port"])
    go_to(window, t("tools"))
    press_named(window, t("general"))
    eventually(lambda: row_reading(window, t("port"), port), 20, f'the general page\'s "{t("port")}" reading {port}')
    session.step("port")
    # Tools keeps its open page while another destination shows: back to its list for later.
    road.press_until_effect(lambda: pressable(window, t("back")) or pressable(window, t("close")),
                            lambda: pressable(window, t("advancedConfig")),
                            f'the tools list with "{t("advancedConfig")}" again')
    go_to(window, t("dashboard"))
    road.press(eventually(lambda: pressable(window, t("start")), 60, f'the status card\'s "{t("start")}"'))
    eventually(lambda: pressable(window, t("stop")), 90, f'"{t("stop")}" once started')
    eventually(lambda: listening(int(port)), 60, f"the core listening on the mixed port {port}")

    # The DNS override.
    reach(window, t("tools"), lambda: pressable(window, t("advancedConfig")))
    press_named(window, t("advancedConfig"), 20)
    press_named(window, "DNS", 20)
    press_named(window, "Nameserver", 20)
    eventually(lambda: showing(window, state["nameserver"]), 20, f'{state["nameserver"]} among the nameservers')
    if state["nameserver"] not in stored_dns(program)[0].get("nameserver", []):
        raise RoadError(f"the stored DNS is {stored_dns(program)}")
    session.step("dns")

    # The profiles: the restored subscription beside the custom profile, still current.
    custom = state["custom_profile"]
    go_to(window, t("dashboard"))
    press_named(window, t("switchProfile"), 20)
    eventually(lambda: cards(window) and selected(pressable(window, custom)), 30,
               f'"{state["restored_profile"]}" beside the current "{custom}"')
    session.step("profiles")
    road.press(eventually(lambda: pressable(window, t("close")), 20, f'the sheet\'s "{t("close")}"'))

    # The custom group's selection.
    go_to(window, t("proxies"))
    unfold_group(window, t("showMore"), t("showLess"))
    eventually(lambda: selected(proxy_card(window, state["custom_selected"])), 60,
               f'"{state["custom_selected"]}" selected in "{state["custom_group"]}"')
    session.step("selection")

    quit_program(started, window, lang)
    print("road: story 6 (everything as it was) passed")
    return started


if __name__ == "__main__":
    run_story(main, __doc__, needs="language")
