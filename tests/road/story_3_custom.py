#!/usr/bin/python3
"""The story's third road: from the profiles sheet the add menu's "Custom" opens a new profile,
whose group editor refuses to save the group "Out" while it has no member, with its message; with
the members "REJECT" and "DIRECT" it is saved. The profile made current, the core is set up with
it; on the Proxies page its group is unfolded and "DIRECT" selected, after which a request
through the mixed port reaches the road's sink.

Usage: story_3_custom.py PROGRAM_DIR OUTPUT_DIR
"""

import http.server
import os
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import road  # noqa: E402
from road import RoadError, eventually  # noqa: E402
from custom_groups_road import decline_rename_offer  # noqa: E402
from custom_profile_road import LinkKeyboard, new_custom_group, pick_member, save_group  # noqa: E402
from profiles_road import close_profiles, go_to, open_profiles, press_named, pressable, proxied_get, showing  # noqa: E402
from proxies_road import GROUP, Sites, select_card, unfold_group  # noqa: E402
from story_common import eventually_text, run_story, started_window, text  # noqa: E402

PROFILE = "Unnamed"


def main(session, program, story):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Sites)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    try:
        started = build(session, program, story, f"http://127.0.0.1:{server.server_address[1]}")
    finally:
        server.shutdown()
    print("road: story 3 (custom profile) passed")
    return started


def build(session, program, story, base):
    started, window = started_window(program)
    keys = LinkKeyboard(session.display)
    mixed = story.state()["mixed_port"]

    open_profiles(window, 60)
    new_custom_group(window, keys, GROUP)
    # The refused value: a group with no member is not saved.
    press_named(window, "Save", 20)
    refused = text("customIssueNoProxySource")
    eventually_text(window, refused, 20, f'"{refused}"')
    session.step("group-refused")
    road.press(eventually(lambda: road.find_all(window, "push button", "Confirm"), 20, 'the alert\'s "Confirm"')[-1])
    eventually(lambda: not road.find_all(window, "push button", "Confirm"), 20, "the alert closed")
    # The alert is modal: the editor under it is seen again once it has closed.
    if not showing(window, "Add proxy group"):
        raise RoadError("the group editor closed on a group with no member")
    for member in ("REJECT", "DIRECT"):
        pick_member(window, keys, member)
    session.step("members")
    save_group(window, GROUP)
    session.step("group-saved")

    press_named(window, "Back", 20)
    decline_rename_offer(window)
    road.press(eventually(lambda: pressable(window, PROFILE), 30, "the custom profile's card"))
    eventually(lambda: road.has_state(pressable(window, PROFILE), road.atspi().STATE_SELECTED), 30,
               "the custom profile marked current")
    eventually(lambda: f"setup ===> {PROFILE}" in program.log(), 120, "the core set up with the custom profile")
    session.step("applied")
    close_profiles(window)

    go_to(window, "Dashboard")
    if not pressable(window, "Stop"):
        road.press(eventually(lambda: pressable(window, "Start"), 60, 'the status card\'s "Start"'))
    eventually(lambda: pressable(window, "Stop"), 90, '"Stop" once started')
    go_to(window, "Proxies")
    unfold_group(window)
    select_card(window, "DIRECT")
    # REJECT, the first member, refuses until the core has the selection.
    eventually(lambda: " 200" in (proxied_get(mixed, base + "/custom") or ""), 60, "the sink reached through DIRECT")
    if "/custom" not in Sites.hits:
        raise RoadError(f"the sink saw {Sites.hits}")
    session.step("direct-selected")
    story.note(custom_profile=PROFILE, custom_group=GROUP, custom_selected="DIRECT")
    return started


if __name__ == "__main__":
    run_story(main, __doc__, needs="mixed_port")
