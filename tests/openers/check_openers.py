#!/usr/bin/python3
"""Checks the program's sources for temporary ways into its screens that must not come back:
stand-in pages in the app, a destination without its screen, the groups page that stood in for
the custom profile editor, start-up steps left at their do-nothing defaults, and the test control
answering without its variable or driving a road.

Usage: check_openers.py SOURCE_ROOT   (prints each finding; exits 1 when there is one)
"""

import os
import re
import sys

# The test-control commands a road may send. The capture road's offers the requests page's HTTP
# segment, which it reaches no other way; the live settings road only reads the core's pid and
# its connection records, to check from outside what a setting changed in the running core.
ROAD_COMMANDS_ALLOWED = {"capture_road.py": {"httpSegment"}, "live_settings_road.py": {"status", "connections"}}


def read(root, path):
    with open(os.path.join(root, path), encoding="utf-8") as f:
        return f.read()


def sources(root, top, suffixes=(".h", ".cpp")):
    for folder, _, files in os.walk(os.path.join(root, top)):
        for name in sorted(files):
            if name.endswith(suffixes):
                path = os.path.join(folder, name)
                yield os.path.relpath(path, root), name


def without_comments(text):
    """C++ text without its // and /* */ comments (string literals kept)."""
    return re.sub(r"//[^\n]*|/\*.*?\*/", "", text, flags=re.S)


def body_of(text, signature):
    """The braced body that follows `signature` in `text`, or None."""
    start = text.find(signature)
    if start < 0:
        return None
    open_at = text.find("{", start)
    if open_at < 0:
        return None
    depth = 0
    for i in range(open_at, len(text)):
        if text[i] == "{":
            depth += 1
        elif text[i] == "}":
            depth -= 1
            if depth == 0:
                return text[open_at + 1:i]
    return None


def check_stand_in_pages(root):
    found = []
    for path, name in sources(root, "app"):
        text = without_comments(read(root, path))
        for word in ("pendingProfilePage", "PendingDestinationPage", "CustomGroupsPage", "emptyPage"):
            if re.search(rf"\b{word}\b", text):
                found.append(f"{path}: {word}, a stand-in page, is in the app")
        if name.startswith(("custom_groups_page.", "empty_page.")):
            found.append(f"{path}: a stand-in page's file is in the app")
    return found


def check_destinations(root):
    path = "app/features/home/ui/navigation_pages.cpp"
    text = without_comments(read(root, path))
    body = body_of(text, "NavigationPages shellNavigationPages()")
    if body is None:
        return [f"{path}: shellNavigationPages() not found"]
    found = []
    if re.search(r"\bpending\s*\(", body):
        found.append(f"{path}: a pending(...) entry in shellNavigationPages()")
    # Each destination builds its screen: the account page is the profiles destination.
    for screen in ("DashboardView", "ProxiesView", "ostrelAccountPage", "ToolsView"):
        if not re.search(rf"\b{screen}\b", body):
            found.append(f"{path}: shellNavigationPages() does not build {screen}")
    if len(re.findall(r"\bpageBuilder\s*\(", body)) != 4:
        found.append(f"{path}: shellNavigationPages() does not give each of the four destinations a builder")
    return found


def check_custom_profile_page(root):
    path = "app/features/home/ui/navigation_pages.cpp"
    body = body_of(without_comments(read(root, path)), "ScreenOpeners shellScreenOpeners()")
    if body is None:
        return [f"{path}: shellScreenOpeners() not found"]
    opener = re.search(r"customProfilePage\s*=([^;]*);", body)
    if not opener or "CustomProfileView" not in opener.group(1):
        return [f"{path}: the custom profile opener does not open CustomProfileView"]
    return []


def check_later_start_steps(root):
    header = without_comments(read(root, "app/manager/desktop_start.h"))
    steps = body_of(header, "struct LaterStartSteps")
    if steps is None:
        return ["app/manager/desktop_start.h: struct LaterStartSteps not found"]
    members = re.findall(r"std::function<.*?>\s+(\w+)\s*=", steps)
    if not members:
        return ["app/manager/desktop_start.h: LaterStartSteps has no members the check can read"]
    path = "app/manager/app_engine.cpp"
    engine = without_comments(read(root, path))
    body = body_of(engine, "LaterStartSteps engineStartSteps()")
    if body is None:
        return [f"{path}: engineStartSteps() not found"]
    return [f"{path}: engineStartSteps() leaves LaterStartSteps::{m} at its default"
            for m in members if not re.search(rf"\.{m}\s*=", body)]


def check_test_control(root):
    found = []
    path = "app/manager/test_control.cpp"
    text = without_comments(read(root, path))
    listen = body_of(text, "bool TestControl::listen()")
    if listen is None:
        return [f"{path}: TestControl::listen() not found"]
    # It answers only once its variable names a path: read first, and nothing without it.
    head = listen.split(";")
    if len(head) < 2 or "qgetenv(kTestControlVariable)" not in head[0] or not re.match(
            r"\s*if\s*\(\s*path\.isEmpty\(\)\s*\)\s*return\s+false", head[1]):
        found.append(f"{path}: TestControl::listen() does not begin by refusing when OV_TEST_CONTROL_SOCKET is unset")
    variable = re.search(r'kTestControlVariable\s*=\s*"([^"]*)"', without_comments(read(root, "app/manager/test_control.h")))
    if not variable or variable.group(1) != "OV_TEST_CONTROL_SOCKET":
        found.append("app/manager/test_control.h: the test control's variable is not OV_TEST_CONTROL_SOCKET")
    # Made in one place, and served only when listen() said yes.
    for where, _ in list(sources(root, "app")) + list(sources(root, "runner")):
        code = without_comments(read(root, where))
        for made in re.finditer(r"make_unique<TestControl>|new TestControl\b", code):
            rest = code[made.end():made.end() + 400]
            if not re.search(r"if\s*\(\s*\w+->listen\(\)\s*\)", rest):
                found.append(f"{where}: a TestControl is kept without its listen() answering yes")
    for path, name in sources(root, "tests/road", (".py",)):
        text = read(root, path)
        allowed = ROAD_COMMANDS_ALLOWED.get(name, set())
        if "OV_TEST_CONTROL_SOCKET" in text and not allowed:
            found.append(f"{path}: a road starts the program with the test control")
        for command in re.findall(r"\.send\(\s*[\"'](\w+)[\"']", text):
            if command not in allowed:
                found.append(f'{path}: a road sends the test-control command "{command}"')
    return found


CHECKS = [check_stand_in_pages, check_destinations, check_custom_profile_page, check_later_start_steps,
          check_test_control]


def findings(root):
    found = []
    for check in CHECKS:
        found += check(root)
    return found


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    found = findings(argv[1])
    for line in found:
        print(line)
    print(f"openers: {len(found)} found" if found else "openers: none")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
