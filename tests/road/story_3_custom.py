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
from road import RoadError, eventually, reach, start_proxy  # noqa: E402
from custom_groups_road import leave_new_profile, new_custom_group, pick_member, save_group  # noqa: E402
from custom_profile_road import LinkKeyboard  # noqa: E402
from profiles_road import close_profiles, open_profiles, pressable, proxied_get, showing  # noqa: E402
from proxies_road import GROUP, Sites, header_button, select_card, unfold_group  # noqa: E402
from story_common import holding_text, run_story, started_window, text  # noqa: E402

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
    refused = text("customIssueNoProxySource")
    road.press_until_effect(lambda: pressable(window, "Save"),
                            lambda: holding_text(window, refused), f'"{refused}" once saved')
    session.step("group-refused")
    road.press_until_effect(lambda: (road.find_all(window, "push button", "Confirm") or [None])[-1],
                            lambda: not road.find_all(window, "push button", "Confirm"), "the alert closed")
    # The alert is modal: the editor under it is seen again once it has closed.
    eventually(lambda: showing(window, "Add proxy group"), 10,
               "the group editor, still open on a group with no member, once the alert closed")
    for member in ("REJECT", "DIRECT"):
        pick_member(window, keys, member)
    session.step("members")
    save_group(window, GROUP)
    session.step("group-saved")

    leave_new_profile(window, PROFILE)
    eventually(lambda: f"setup ===> {PROFILE}" in program.log(), 120, "the core set up with the custom profile")
    session.step("applied")
    close_profiles(window)

    start_proxy(window)
    reach(window, "Proxies", lambda: header_button(window, "Collapse") or header_button(window, "Expand"))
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
