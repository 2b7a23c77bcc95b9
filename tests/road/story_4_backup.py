#!/usr/bin/python3
"""The story's fourth road: Tools → "Backup and restore" → "Bind" refuses an empty WebDAV
address with its message, then takes a loopback WebDAV server (lighttpd, Basic authentication);
"Backup" says "Backup successful" with the archive on the server. The subscription "Sub" deleted
from the profiles sheet, "Restore" → "Restore all data" says "Restore successful" and the sheet
shows "Sub" again beside the custom profile, which is still current.

Usage: story_4_backup.py PROGRAM_DIR OUTPUT_DIR
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import road  # noqa: E402
from road import RoadError, eventually  # noqa: E402
from backup_road import (PASSWORD, USER, DavServer, back_up_remotely, open_backup_page, open_webdav_form,  # noqa: E402
                         restore_remotely, type_field)
from profiles_road import Keyboard, cards, close_profiles, delete_card, open_profiles, pressable, showing  # noqa: E402
from story_common import eventually_text, run_story, started_window, text  # noqa: E402


def address_field(window):
    return road.find(window, "text")


def main(session, program, story):
    dav = DavServer()
    try:
        started = back_up(session, program, story, dav)
    finally:
        dav.close()
    print("road: story 4 (backup) passed")
    return started


def current_custom(window, name):
    card = pressable(window, name)
    return card is not None and road.has_state(card, road.atspi().STATE_SELECTED)


def back_up(session, program, story, dav):
    started, window = started_window(program)
    keys = Keyboard(session.display)
    custom = story.state()["custom_profile"]

    open_backup_page(window)
    open_webdav_form(window)
    # The refused value: the address left empty. Enter moves from the address to the account and
    # on to the password, whose Enter submits.
    type_field(window, keys, "")
    type_field(window, keys, USER)
    type_field(window, keys, PASSWORD, "password text")
    refused = text("addressTip")
    eventually_text(window, refused, 20, f'"{refused}" for an empty address')
    if not showing(window, "WebDAV configuration"):
        raise RoadError("the WebDAV form closed with an empty address")
    session.step("address-refused")
    # Back from the password over the account to the address.
    keys._key("Tab", True)
    keys._key("Tab", True)
    eventually(lambda: road.has_state(address_field(window), road.atspi().STATE_FOCUSED), 20,
               "the address field with the keyboard")
    keys.type(f"http://127.0.0.1:{dav.port}/dav\n")
    # The account and password typed before stay: the account's Enter moves on, the password's submits.
    type_field(window, keys, "")
    type_field(window, keys, "", "password text")
    eventually(lambda: not showing(window, "WebDAV configuration") and showing(window, USER), 30,
               "the account on the page")
    session.step("bound")

    back_up_remotely(window, dav)
    session.step("backed-up")

    open_profiles(window)
    eventually(lambda: cards(window) and current_custom(window, custom), 30, f'"Sub" beside the current "{custom}"')
    delete_card(window, keys, lambda: not cards(window) and pressable(window, custom))
    session.step("deleted")
    close_profiles(window)

    restore_remotely(window)
    session.step("restored")
    open_profiles(window)
    eventually(lambda: cards(window) and current_custom(window, custom), 60,
               f'"Sub" back after the restore, "{custom}" still current')
    session.step("profile-back")
    close_profiles(window)
    story.note(restored_profile="Sub")
    return started


if __name__ == "__main__":
    run_story(main, __doc__, needs="custom_profile")
