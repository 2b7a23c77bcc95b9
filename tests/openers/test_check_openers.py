#!/usr/bin/python3
"""The opener check over the real sources (nothing found), and over copies of the files it reads
with one temporary opener put back each (that one found, by name).

Usage: test_check_openers.py SOURCE_ROOT
"""

import glob
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import check_openers  # noqa: E402

READ = ["app/features/home/ui/navigation_pages.cpp", "app/common/ui/page_builders.cpp",
        "app/features/profiles/ui/profile_ports.cpp",
        "app/manager/desktop_start.h", "app/manager/app_engine.cpp", "app/manager/test_control.cpp",
        "app/manager/test_control.h"]

# (what comes back, file, text replaced, its replacement, a part of the finding)
CASES = [
    ("the stand-in page of the profile ports", "app/features/profiles/ui/profile_ports.cpp",
     "}  // namespace ov", "tk::WidgetRef pendingProfilePage(QString t) { return emptyPage(t); }\n}  // namespace ov",
     "pendingProfilePage, a stand-in page"),
    ("a pending destination", "app/features/home/ui/navigation_pages.cpp",
     "return ostrelAccountPage();", "return pending(PageLabel::profiles);", "pending(...) entry"),
    ("the account page left out of the profiles destination", "app/features/home/ui/navigation_pages.cpp",
     "return ostrelAccountPage();", "return tk::make<ProfilesView>();", "does not build ostrelAccountPage"),
    ("the pending page as the fallback", "app/common/ui/page_builders.cpp",
     "return tk::SizedBox::shrink();", "return tk::make<PendingDestinationPage>(item.label);",
     "PendingDestinationPage, a stand-in page"),
    ("the groups page for the custom profile", "app/features/home/ui/navigation_pages.cpp",
     "tk::make<CustomProfileView>(id, isNew)", "tk::make<CustomGroupsPage>(id)", "does not open CustomProfileView"),
    ("a start-up step left out", "app/manager/app_engine.cpp",
     "later.autoCheckUpdate =", "auto unused =", "LaterStartSteps::autoCheckUpdate at its default"),
    ("a new start-up step never set", "app/manager/desktop_start.h",
     "struct LaterStartSteps {", "struct LaterStartSteps {\n  std::function<void()> laterStep = [] {};",
     "LaterStartSteps::laterStep at its default"),
    ("the test control listening without its variable", "app/manager/test_control.cpp",
     "if (path.isEmpty()) return false;", "", "refusing when OV_TEST_CONTROL_SOCKET is unset"),
    ("the test control kept whatever listen() says", "app/manager/test_control.cpp",
     "if (control->listen()) return control;", "control->listen();\n  return control;",
     "without its listen() answering yes"),
    ("a road adding its profile through the test control", "tests/road/capture_road.py",
     'control.send("httpSegment", on=True)', 'control.send("httpSegment", on=True)\n    control.send("addProfile", url="x")',
     'sends the test-control command "addProfile"'),
    ("another road starting the program with the test control", "tests/road/profiles_road.py",
     "program = road.Program(session, program_dir)",
     'program = road.Program(session, program_dir, extra_env={"OV_TEST_CONTROL_SOCKET": "c"})',
     "a road starts the program with the test control"),
]


def copy_tree(root, into):
    for path in READ + [os.path.relpath(p, root) for p in glob.glob(os.path.join(root, "tests/road/*.py"))]:
        os.makedirs(os.path.dirname(os.path.join(into, path)), exist_ok=True)
        shutil.copy(os.path.join(root, path), os.path.join(into, path))


def main(root):
    failures = []
    real = check_openers.findings(root)
    if real:
        failures.append(f"the sources hold openers: {real}")
    for what, path, old, new, expected in CASES:
        with tempfile.TemporaryDirectory() as into:
            copy_tree(root, into)
            found = check_openers.findings(into)
            if found:
                failures.append(f"{what}: the copied files alone give {found}")
                continue
            target = os.path.join(into, path)
            with open(target, encoding="utf-8") as f:
                text = f.read()
            if old not in text:
                failures.append(f"{what}: {path} no longer holds {old!r}; the case needs a new anchor")
                continue
            with open(target, "w", encoding="utf-8") as f:
                f.write(text.replace(old, new, 1))
            found = check_openers.findings(into)
            if not any(expected in line for line in found):
                failures.append(f"{what}: not found (the check said {found})")
    # A stand-in page's file, whatever it holds.
    with tempfile.TemporaryDirectory() as into:
        copy_tree(root, into)
        os.makedirs(os.path.join(into, "app/features/custom_profile/ui"))
        open(os.path.join(into, "app/features/custom_profile/ui/custom_groups_page.h"), "w").close()
        if not any("a stand-in page's file" in line for line in check_openers.findings(into)):
            failures.append("the groups page's file: not found")
    for line in failures:
        print(line)
    cases = len(CASES) + 2
    print(f"{cases - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1]))
