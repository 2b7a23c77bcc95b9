"""What the story's roads share: one data folder under the build tree that every road of the
story starts the program on, the small state that one road leaves for the next (story.json),
the interface's texts read from the catalogue (the story ends in another language), and the
ways to the screens the story visits.

Each road's output folder is <story>/<road>; the data folder is <story>/app and the state
<story>/story.json.
"""

import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import road  # noqa: E402
from road import RoadError, eventually  # noqa: E402
import profiles_road  # noqa: E402
from profiles_road import program_window  # noqa: E402

CATALOGUE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "app", "l10n", "catalogue")
_ENTRY = re.compile(r'^(\w+)(?:\([^)]*\))?\s*=\s*"(.*)"\s*$')
_texts = {}


def text(key, language="en", **fields):
    """The catalogue's text for `key` in `language`, its {fields} filled in."""
    if language not in _texts:
        table = {}
        with open(os.path.join(CATALOGUE, f"l10n_{language}.txt"), encoding="utf-8") as f:
            for line in f:
                m = _ENTRY.match(line.strip())
                if m:
                    table[m.group(1)] = m.group(2).replace('\\"', '"')
        _texts[language] = table
    value = _texts[language].get(key)
    if value is None:
        raise RoadError(f'no "{key}" in the {language} catalogue')
    for name, filling in fields.items():
        value = value.replace("{" + name + "}", str(filling))
    return value


class Story:
    """The story's folder, its data folder and the state the roads hand on."""

    def __init__(self, out_dir):
        self.out_dir = os.path.abspath(out_dir)
        self.root = os.path.dirname(self.out_dir)
        self.app_root = os.path.join(self.root, "app")
        self.state_path = os.path.join(self.root, "story.json")

    def begin(self):
        """The first road's start: a fresh data folder and no state."""
        import shutil
        shutil.rmtree(self.app_root, ignore_errors=True)
        if os.path.exists(self.state_path):
            os.remove(self.state_path)
        self.save({})

    def state(self):
        try:
            with open(self.state_path) as f:
                return json.load(f)
        except OSError:
            raise RoadError(f"{self.state_path} is missing: the story's earlier roads have not run")

    def save(self, state):
        with open(self.state_path, "w") as f:
            json.dump(state, f, indent=1, sort_keys=True)

    def note(self, **values):
        state = self.state()
        state.update(values)
        self.save(state)


class StoryProgram(road.Program):
    """The program on the story's data folder, its log in the road's output folder; the
    disclaimer is the story's own (accepted in its first road)."""

    def __init__(self, session, program_dir, story):
        super().__init__(session, program_dir, extra_env={"OV_APP_ROOT": story.app_root}, accept_disclaimer=False)
        self.story = story
        self.log_path = os.path.join(story.out_dir, "program.log")

    @property
    def data_folder(self):
        return os.path.join(self.story.app_root, "data")

    def config(self):
        """The stored preferences' config, {} while none are stored."""
        raw = self.preferences()
        if raw is None:
            return {}
        return json.loads(json.loads(raw).get("ovprefs.config", "{}"))


def run_story(main_of_road, usage, needs=None):
    """A story road's entry: the program's folder and the road's output folder. A road that
    `needs` what the road before it notes is skipped, saying so, while that is missing (the
    road before was skipped)."""
    def main(program_dir, out_dir):
        story = Story(out_dir)
        if needs is not None:
            try:
                missing = needs not in story.state()
            except RoadError:
                missing = True
            if missing:
                print(f'road: skipped, the story\'s earlier road did not note "{needs}"')
                sys.exit(road.SKIPPED)
        os.makedirs(story.out_dir, exist_ok=True)
        with road.Session(story.out_dir) as session:
            program = StoryProgram(session, program_dir, story)
            started = None
            try:
                started = main_of_road(session, program, story)
            except Exception:
                program.report(started.pid if started else None)
                raise
    road.run(main, usage)


def quit_program(started, window, language="en", seconds=60):
    """Closes the window with its caption's "Close" (with no tray host, closing exits); the
    program must end on its own with 0."""
    road.press_until_effect(lambda: caption_close(window, language), lambda: started.poll() is not None,
                            "the program's end when asked to quit", timeout=seconds, again=20)
    code = started.wait()
    if code != 0:
        raise RoadError(f"the program ended with {code} when asked to quit")


def caption_close(window, language="en"):
    """The window caption's "Close" (beside its "Minimize"), not a sheet's."""
    minimize = text("minimize", language)
    for a in road.find_all(window, "push button", text("close", language)):
        parent = a.parent
        if parent is not None and any(c.name == minimize for c in road.children(parent)):
            return a
    return None


def started_window(program, seconds=120):
    """The program started on the story's data folder, and its window."""
    started = program.start()
    return started, program_window(started, seconds)


def holding_text(window, wanted):
    """The nodes of the window that hold `wanted` in their name or text."""
    return [a for a in road.walk(window) if wanted in profiles_road.text_of(a) or wanted in road.lines_of(a)]


def eventually_text(window, wanted, seconds, what):
    """Waits until a node of the window holds `wanted` in its name or text."""
    return eventually(lambda: holding_text(window, wanted), seconds, what)
