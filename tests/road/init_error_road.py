#!/usr/bin/python3
"""A start that cannot finish shows the init-error window: a data folder whose database is no
file (a folder stands where "database.sqlite" should be) fails the start when the profiles are
read. The window says "Startup failed" with the error and its trace; "Copy" puts both on the
clipboard; "Exit" ends the program with 0. A second program that reaches the data-folder lock
while the failed one holds it still leaves at once.

Usage: init_error_road.py PROGRAM_DIR OUTPUT_DIR
"""

import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import road  # noqa: E402
from road import RoadError, eventually, find_all  # noqa: E402


def button(window, name):
    found = [b for b in find_all(window, "push button", name) if b.queryAction().nActions > 0]
    return found[0] if found else None


def text_of(accessible):
    """The accessible's name and, for a text (the selectable sections), its content."""
    content = ""
    if road.role(accessible) == "text":
        try:
            content = accessible.queryText().getText(0, -1)
        except Exception:
            pass
    return (accessible.name or "") + "\n" + content


def shows_text(window, text):
    return any(text in text_of(a) for a in road.walk(window))


def clipboard(session):
    out = subprocess.run(["xclip", "-selection", "clipboard", "-o"], env=session.env, capture_output=True,
                         text=True, timeout=10)
    return out.stdout if out.returncode == 0 else None


def main(program_dir, out_dir):
    if shutil.which("xclip") is None:
        print("road: skipped, missing xclip (scripts/install-deps installs it)")
        sys.exit(road.SKIPPED)
    with road.Session(out_dir) as session:
        program = road.Program(session, program_dir)
        os.makedirs(os.path.join(program.data_folder, "database.sqlite"))
        failed = program.start()
        try:
            app = eventually(lambda: road.application(failed.pid), 60, "the program on the accessibility bus")
            window = eventually(lambda: find_all(app, "frame") and find_all(app, "frame")[0], 30, "the window")
            eventually(lambda: shows_text(window, "Startup failed"), 60, '"Startup failed" shown')
            for text in ("Error details", "Stack trace", "at ProfilesDao.query"):
                if not shows_text(window, text):
                    raise RoadError(f'"{text}" is not shown')
            if "Startup failed: " not in program.log():
                raise RoadError('the failure was not logged as "Startup failed: "')
            session.step("init-error")

            # The lock outlives the failed start.
            other_runtime = os.path.join(session.home, "other-run")
            os.makedirs(other_runtime, mode=0o700)
            second = road.Program(session, program_dir, {"XDG_RUNTIME_DIR": other_runtime}, "second.log")
            intruder = second.start()
            if intruder.wait(60) != 0 or "another instance owns the data directory, exiting" not in second.log():
                raise RoadError("a second program did not leave at the failed one's lock:\n" + second.log()[-3000:])

            road.press(eventually(lambda: button(window, "Copy"), 20, 'the "Copy" button'))
            copied = eventually(lambda: clipboard(session), 20, "the copied details on the clipboard")
            if not copied.startswith("=== ERROR ===\n") or "\n\n=== STACK TRACE ===\n" not in copied:
                raise RoadError("the clipboard holds something else:\n" + copied)
            error, trace = copied[len("=== ERROR ===\n"):].split("\n\n=== STACK TRACE ===\n", 1)
            if not error.strip() or "at ProfilesDao.query" not in trace:
                raise RoadError("the copied details lack the error or the trace:\n" + copied)
            eventually(lambda: shows_text(window, "Copied successfully"), 20, '"Copied successfully" shown')
            session.step("copied")

            road.press(eventually(lambda: button(window, "Exit"), 20, 'the "Exit" button'))
            try:
                code = failed.wait(60)
            except Exception:
                raise RoadError('the program did not end after "Exit"')
            if code != 0:
                raise RoadError(f'"Exit" ended the program with {code}')
        except Exception:
            print(program.log()[-6000:], file=sys.stderr)
            try:
                print(road.describe(road.application(failed.pid)), file=sys.stderr)
            except Exception as e:
                print(f"road: no listing: {e}", file=sys.stderr)
            raise
    print("road: init-error road passed")


if __name__ == "__main__":
    road.run(main, __doc__)
