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
from road import RoadError, eventually  # noqa: E402
from profiles_road import cards, go_to, press_for, pressable, showing  # noqa: E402
from proxies_road import header_button, proxy_card, unfold_group  # noqa: E402
from settings_dns_road import stored_dns  # noqa: E402
from story_2_settings import listening  # noqa: E402
from story_5_look import window_luminance  # noqa: E402
from theme_road import stored_theme_mode  # noqa: E402
from tools_road import go_back, stored_locale  # noqa: E402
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
    go_to(window, t("tools"), lambda: pressable(window, t("general")), close=t("close"))
    press_for(window, t("general"), lambda: row_reading(window, t("port"), port),
              f'the general page\'s "{t("port")}" reading {port}')
    session.step("port")
    # The general page is a sheet over Tools: closed, the tools page is in reach again.
    go_back(window, lambda: pressable(window, t("advancedConfig")), "the tools page again", t("back"), t("close"))
    road.start_proxy(window, start=t("start"), stop=t("stop"), dashboard=t("dashboard"))
    eventually(lambda: listening(int(port)), 60, f"the core listening on the mixed port {port}")

    # The DNS override.
    go_to(window, t("tools"), lambda: pressable(window, t("advancedConfig")), close=t("close"))
    press_for(window, t("advancedConfig"), lambda: pressable(window, "DNS"), "the hub's DNS")
    press_for(window, "DNS", lambda: pressable(window, "Nameserver"), 'the DNS page\'s "Nameserver"')
    press_for(window, "Nameserver", lambda: showing(window, state["nameserver"]),
              f'{state["nameserver"]} among the nameservers')
    if state["nameserver"] not in stored_dns(program)[0].get("nameserver", []):
        raise RoadError(f"the stored DNS is {stored_dns(program)}")
    session.step("dns")

    # The profiles: the restored subscription beside the custom profile, still current.
    custom = state["custom_profile"]
    go_to(window, t("dashboard"), lambda: pressable(window, t("switchProfile")), close=t("close"))
    press_for(window, t("switchProfile"), lambda: cards(window) and selected(pressable(window, custom)),
              f'"{state["restored_profile"]}" beside the current "{custom}"')
    session.step("profiles")
    press_for(window, t("close"), lambda: not cards(window), "the profiles sheet closed")

    # The custom group's selection.
    go_to(window, t("proxies"), lambda: header_button(window, t("showLess")) or header_button(window, t("showMore")), close=t("close"))
    unfold_group(window, t("showMore"), t("showLess"))
    eventually(lambda: selected(proxy_card(window, state["custom_selected"])), 60,
               f'"{state["custom_selected"]}" selected in "{state["custom_group"]}"')
    session.step("selection")

    quit_program(started, window, lang)
    print("road: story 6 (everything as it was) passed")
    return started


if __name__ == "__main__":
    run_story(main, __doc__, needs="language")
