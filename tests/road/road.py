"""The road suite's harness: the real program on a fresh data folder, under its own X server,
D-Bus session and accessibility bus, driven through AT-SPI as a screen-reader user or an
automation tool would (find by role and name, press, read). Every process the harness starts is
ended by its pid (its own process group, which holds what it spawned).

Run with Debian's /usr/bin/python3, which sees python3-pyatspi.
"""

import ctypes
import json
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import zlib

PROGRAM_NAME = "OstrelVeltra"


class RoadError(AssertionError):
    pass


# The exit code that tells CTest a road was skipped (SKIP_RETURN_CODE).
SKIPPED = 77


def require_tools():
    """Exits with SKIPPED, saying why, when the session cannot be made here."""
    import importlib.util
    missing = [t for t in ("Xvfb", "dbus-daemon", "dbus-send") if shutil.which(t) is None]
    if not os.path.exists("/usr/libexec/at-spi-bus-launcher"):
        missing.append("at-spi2-core")
    if importlib.util.find_spec("pyatspi") is None:
        missing.append("python3-pyatspi")
    if missing:
        print("road: skipped, missing " + ", ".join(missing) + " (scripts/install-deps installs them)")
        sys.exit(SKIPPED)


def run(main, usage):
    """A road script's entry: its two arguments (the program's folder, the output folder)."""
    if len(sys.argv) != 3:
        sys.exit(usage)
    require_tools()
    main(sys.argv[1], sys.argv[2])


def eventually(check, seconds, what):
    """Polls `check` until it returns a true value; fails with `what` after `seconds`."""
    deadline = time.monotonic() + seconds
    last_error = None
    while time.monotonic() < deadline:
        try:
            value = check()
            if value:
                return value
        except Exception as e:  # the tree changes under a walk: ask again
            last_error = e
        time.sleep(0.1)
    raise RoadError("timed out waiting for " + what + (f" (last error: {last_error})" if last_error else ""))


def wait_until(predicate, timeout, what="the state the road needs"):
    """`predicate`'s first true value, polled at most `timeout` seconds: a road waits for a
    state, never for a time."""
    return eventually(predicate, timeout, what)


def press_until_effect(target, effect, what, timeout=30, again=5, act=None):
    """Presses what `target()` finds (with `act`, a press by default) until `effect()` returns a
    true value, and returns that value. A press a busy program lost (it answered too late, the
    button went with its page between the find and the press, a leaving sheet's barrier took it)
    is made again, on `target()` found anew, once `effect` has not held for `again` seconds; so
    `effect` must be false before the press and true after it. Fails with `what` after `timeout`."""
    from gi.repository import GLib
    act = act or press
    deadline = time.monotonic() + timeout
    last_error = None

    def holds():
        nonlocal last_error
        try:
            return effect()
        except Exception as e:  # the tree changes under a walk: ask again
            last_error = e
            return None

    while time.monotonic() < deadline:
        try:
            found = target()
        except Exception as e:
            found, last_error = None, e
        if found is None:
            value = holds()
            if value:
                return value
            time.sleep(0.1)
            continue
        try:
            act(found)
        except (GLib.Error, NotImplementedError, RoadError) as e:
            last_error = e
        retry = min(deadline, time.monotonic() + again)
        while True:
            value = holds()
            if value:
                return value
            if time.monotonic() >= retry:
                break
            time.sleep(0.1)
    raise RoadError("timed out pressing for " + what + (f" (last error: {last_error})" if last_error else ""))


def reach(window, name, arrived, timeout=60, close="Close"):
    """Presses the navigation's destination `name` until `arrived()` holds; its value. A dialog or
    sheet over the page is closed first by its `close` button (in the interface's language)."""
    from profiles_road import covering_close, destination  # the roads' shared finders, which build on this module
    closed_at = [0.0]

    def target():
        found = destination(window, name)
        # A dialog or sheet over the page keeps the navigation from the bus, as from the pointer:
        # it is closed first, as a user would, once every two seconds while it closes.
        if found is None and time.monotonic() - closed_at[0] > 2:
            button = covering_close(window, close)
            if button is not None:
                closed_at[0] = time.monotonic()
                press(button)
        return found

    return press_until_effect(target, arrived, f'the "{name}" page', timeout=timeout)


def start_proxy(window, timeout=120, start="Start", stop="Stop", dashboard="Dashboard"):
    """The proxy on from the dashboard's status card: `start` pressed until it reads `stop` (the
    texts and the destination's name in the interface's language). A start takes a while on a
    loaded machine: the press is made again only after a long wait."""
    from profiles_road import pressable
    reach(window, dashboard, lambda: pressable(window, start) or pressable(window, stop))
    if not pressable(window, stop):
        press_until_effect(lambda: pressable(window, start), lambda: pressable(window, stop),
                           f'the status card\'s "{stop}" once started', timeout=timeout, again=30)


def _end(process, grace=5.0):
    """Ends a process we started, and its group, by its pid."""
    if process is None or process.poll() is not None:
        return
    try:
        os.killpg(process.pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    try:
        process.wait(grace)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()


def _write_png(path, width, height, rgb_rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + row for row in rgb_rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 6)))
        f.write(chunk(b"IEND", b""))


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


def screenshot(display, path):
    """Writes the X server's whole screen to `path` as a PNG (24-bit visuals)."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XGetImage.restype = ctypes.POINTER(_XImage)
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                              ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x11.XDisplayWidth.argtypes = x11.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    d = x11.XOpenDisplay(display.encode())
    if not d:
        raise RoadError("cannot open display " + display)
    try:
        w, h = x11.XDisplayWidth(d, 0), x11.XDisplayHeight(d, 0)
        image = x11.XGetImage(d, x11.XDefaultRootWindow(d), 0, 0, w, h, 0xFFFFFFFF, 2)  # ZPixmap
        if not image or image.contents.bits_per_pixel != 32:
            raise RoadError("unexpected screen format")
        stride = image.contents.bytes_per_line
        data = ctypes.string_at(image.contents.data, stride * h)
        rows = []
        for y in range(h):
            line = data[y * stride:y * stride + w * 4]
            row = bytearray(w * 3)
            row[0::3], row[1::3], row[2::3] = line[2::4], line[1::4], line[0::4]  # BGRX
            rows.append(bytes(row))
        _write_png(path, w, h, rows)
        # The image is left to the process's end: XDestroyImage is a macro ctypes cannot call.
    finally:
        x11.XCloseDisplay(d)


class Managed:
    """A `with` block around `_start()` and `close()`; a failed start closes what it began."""

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()
        return False


class Session(Managed):
    """An X server, a D-Bus session and its accessibility bus, for one road."""

    def __init__(self, out_dir, screen="1280x800"):
        self.out_dir = out_dir
        self.screen = screen  # the X screen's size, width x height
        os.makedirs(out_dir, exist_ok=True)
        self.home = tempfile.mkdtemp(prefix="road-home-")
        self.processes = []
        self.display = None
        self.env = None
        self.steps = 0

    def _spawn(self, argv, env=None, **kwargs):
        p = subprocess.Popen(argv, env=env, start_new_session=True, **kwargs)
        self.processes.append(p)
        return p

    def _start_x(self):
        """The X server's display number, or "" when it ended without one."""
        read_fd, write_fd = os.pipe()
        self._spawn(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", self.screen + "x24", "-nolisten", "tcp",
                     "-noreset"], pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as f:
            return f.readline().strip()

    def _start(self):
        # Roads start side by side: two servers taking the same free display at once leave one
        # without it, and it ends; the next try finds another.
        number = ""
        for _ in range(3):
            number = self._start_x()
            if number:
                break
            time.sleep(0.2)
        if not number:
            raise RoadError("Xvfb did not start")
        self.display = ":" + number

        run = os.path.join(self.home, "run")
        os.makedirs(run, mode=0o700)
        base = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.home,
            "XDG_RUNTIME_DIR": run,
            "XDG_CONFIG_HOME": os.path.join(self.home, "config"),
            "XDG_DATA_HOME": os.path.join(self.home, "share"),
            "XDG_CACHE_HOME": os.path.join(self.home, "cache"),
            "DISPLAY": self.display,
            "GSETTINGS_BACKEND": "keyfile",
        }
        # The fonts ctest pins for every test: the program draws with them, not the machine's.
        for key in ("FONTCONFIG_FILE", "FC_LANG"):
            if key in os.environ:
                base[key] = os.environ[key]
        bus = self._spawn(["dbus-daemon", "--session", "--nofork", "--print-address=1", "--nopidfile"], env=base,
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        address = bus.stdout.readline().decode().strip()
        if not address:
            raise RoadError("the D-Bus session did not start")
        base["DBUS_SESSION_BUS_ADDRESS"] = address
        self._spawn(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], env=base,
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.env = base
        # libatspi finds the accessibility bus through the session bus (or the X root window):
        # both must be this session's before it is first loaded.
        for key in ("DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "XDG_RUNTIME_DIR"):
            os.environ[key] = base[key]
        os.environ.pop("AT_SPI_BUS_ADDRESS", None)
        eventually(self._a11y_bus_up, 20, "the accessibility bus")

    def _a11y_bus_up(self):
        out = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                              "org.a11y.Bus.GetAddress"], env=self.env, capture_output=True, text=True)
        return out.returncode == 0 and "unix:" in out.stdout

    def close(self):
        for p in reversed(self.processes):
            _end(p)
        self.processes.clear()
        shutil.rmtree(self.home, ignore_errors=True)

    def step(self, name):
        """Records a step: a screenshot into the output folder."""
        self.steps += 1
        path = os.path.join(self.out_dir, f"{self.steps:02d}-{name}.png")
        try:
            screenshot(self.display, path)
        except Exception as e:  # a missing picture must not hide the road's own result
            print(f"road: no screenshot for {name}: {e}")
        print(f"road: step {self.steps}: {name}")


class TestControl:
    """The program's test control: one JSON command a line, one answer a line."""

    def __init__(self, path, timeout=20):
        self.path = path
        self.timeout = timeout
        self.next_id = 0

    def send(self, command, **fields):
        self.next_id += 1
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
            s.settimeout(self.timeout)
            s.connect(self.path)
            s.sendall((json.dumps({"id": self.next_id, "command": command, **fields}) + "\n").encode())
            answer = b""
            while not answer.endswith(b"\n"):
                chunk = s.recv(4096)
                if not chunk:
                    break
                answer += chunk
        reply = json.loads(answer or b"{}")
        if not reply.get("ok"):
            raise RoadError(f"test control {command}: {reply}")
        return reply.get("result")


class Program:
    """The built program in the session's home, started as a user starts it."""

    def __init__(self, session, program_dir, extra_env=None, log_name="program.log", accept_disclaimer=True):
        self.session = session
        self.program = os.path.join(program_dir, PROGRAM_NAME)
        self.log_path = os.path.join(session.home, log_name)
        self.env = dict(session.env)
        self.env.update({
            "OV_APP_ROOT": os.path.join(session.home, "app"),
            "QT_QPA_PLATFORM": "xcb",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "ASAN_OPTIONS": "detect_leaks=0",
        })
        # A fresh data folder would otherwise wait on the consent page before the core starts.
        if accept_disclaimer:
            self.env["HARBEX_ACCEPT_DISCLAIMER"] = "1"
        # The start-up's update check asks loopback's discard port, never the release host.
        self.env["OV_UPDATE_SERVICE_ORIGIN"] = "http://127.0.0.1:9"
        # A sanitizer build's suppressions and halting, as ctest gives them to the road.
        if os.environ.get("UBSAN_OPTIONS"):
            self.env["UBSAN_OPTIONS"] = os.environ["UBSAN_OPTIONS"]
        self.env.update(extra_env or {})
        self.process = None

    def start(self):
        if not os.access(self.program, os.X_OK):
            raise RoadError(f"{self.program} is not built (the road needs the program beside its libraries)")
        log = open(self.log_path, "ab")
        p = self.session._spawn([self.program], env=self.env, stdout=log, stderr=log, cwd=self.session.home)
        log.close()
        if self.process is None:
            self.process = p
        return p

    def log(self):
        try:
            with open(self.log_path, errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    @property
    def data_folder(self):
        return os.path.join(self.session.home, "app", "data")

    def store_patch(self, patch):
        """A fresh data folder whose stored preferences carry `patch` as the core's patch."""
        os.makedirs(self.data_folder)
        with open(os.path.join(self.data_folder, "shared_preferences.json"), "w") as f:
            json.dump({"ovprefs.config": json.dumps({"patchClashConfig": patch}),
                       "ovprefs.version": 1, "ovprefs.upgradeVersion": 5}, f)

    def report(self, pid, *notes):
        """After a failure: the log's end, `notes`, and what the accessibility bus lists."""
        print(self.log()[-8000:], file=sys.stderr)
        for note in notes:
            print(note, file=sys.stderr)
        try:
            print(describe(application(pid)), file=sys.stderr)
        except Exception as e:
            print(f"road: no listing: {e}", file=sys.stderr)

    def preferences(self):
        """The stored preferences' bytes, or None while there are none."""
        try:
            with open(os.path.join(self.data_folder, "shared_preferences.json"), "rb") as f:
                return f.read()
        except OSError:
            return None


# ---------------------------------------------------------------- AT-SPI

def atspi():
    import pyatspi  # after the session's bus addresses are set
    return pyatspi


def role(accessible):
    return accessible.getRoleName()


def children(accessible):
    return [accessible.getChildAtIndex(i) for i in range(accessible.childCount)]


def walk(accessible):
    """The accessible and every descendant, depth first."""
    stack = [accessible]
    while stack:
        a = stack.pop()
        if a is None:
            continue
        yield a
        stack.extend(reversed(children(a)))


def _settled(query):
    """`query()` again when an accessible it walked went away under it (the tree changed between
    reading a parent's children and reading one of them)."""
    from gi.repository import GLib
    for attempt in range(5):
        try:
            return query()
        except GLib.GError as e:
            if "No such object path" not in str(e) or attempt == 4:
                raise
            time.sleep(0.1)


def find_all(root, role_name=None, name=None):
    return _settled(lambda: [a for a in walk(root)
                             if (role_name is None or role(a) == role_name) and (name is None or a.name == name)])


def find_by_text(root, role_name, text):
    """The first accessible of that role named `text`, or described by it (an icon button's
    tooltip), or None."""
    def first():
        for a in walk(root):
            if role(a) == role_name and text in (a.name, a.description):
                return a
        return None
    return _settled(first)


def text_held(accessible):
    """What a text field holds (its text, not its name); "" for one that offers no text."""
    try:
        return accessible.queryText().getText(0, -1) or ""
    except NotImplementedError:
        return ""


def lines_of(accessible):
    """The lines of an accessible's name (a node's texts are joined by new lines)."""
    return accessible.name.split("\n") if accessible.name else []


def find(root, role_name=None, name=None):
    found = find_all(root, role_name, name)
    return found[0] if found else None


def application(pid=None):
    """The program's application on the accessibility bus."""
    desktop = atspi().Registry.getDesktop(0)
    for app in children(desktop):
        if app is not None and app.name == PROGRAM_NAME and (pid is None or app.get_process_id() == pid):
            return app
    return None


def has_state(accessible, state):
    return accessible.getState().contains(state)


def press(accessible):
    """Runs the accessible's first action (a button's press)."""
    action = accessible.queryAction()
    if action.nActions < 1:
        raise RoadError(f"{role(accessible)} '{accessible.name}' offers no action")
    action.doAction(0)


def describe(root, depth=0, limit=400, seconds=30):
    """The tree as an indented listing (role, name, states that matter), for failures; cut after
    `seconds`, since a program too busy to answer makes each question wait for its time-out."""
    lines = []
    deadline = time.monotonic() + seconds

    def visit(a, d):
        nonlocal limit
        if a is None or len(lines) >= limit:
            return
        if time.monotonic() > deadline:
            lines.append(f"(the listing cut after {seconds} s)")
            limit = 0
            return
        states = [s for s, v in (("selected", atspi().STATE_SELECTED), ("showing", atspi().STATE_SHOWING))
                  if has_state(a, v)]
        lines.append("  " * d + f"[{role(a)}] {a.name!r}" + (f" {states}" if states else ""))
        for c in children(a):
            visit(c, d + 1)

    visit(root, depth)
    return "\n".join(lines)



# ---------------------------------------------------------------- sanitizer reports

# How AddressSanitizer and UBSan begin what they write to the program's standard error (a
# sanitizer build halts on the first, and the process may end before the road notices).
_SANITIZER_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "SUMMARY: AddressSanitizer",
                    "SUMMARY: UndefinedBehaviorSanitizer", ": runtime error: ")


def sanitizer_report(text):
    """The part of `text` from its first sanitizer report on, or None."""
    starts = [i for i in (text.find(m) for m in _SANITIZER_MARKS) if i >= 0]
    if not starts:
        return None
    start = text.rfind("\n", 0, min(starts)) + 1
    return text[start:start + 6000]


def require_no_sanitizer_report(program):
    """Fails with the report when the program's output holds one."""
    report = sanitizer_report(program.log())
    if report:
        raise RoadError("the program's output holds a sanitizer report:\n" + report)


def drive(program_dir, out_dir, body):
    """The program on a fresh data folder in a session of its own; `body(session, program,
    started)` drives it, and a failure reports the log's end and the bus's listing."""
    with Session(out_dir) as session:
        program = Program(session, program_dir)
        started = program.start()
        try:
            body(session, program, started)
        except Exception:
            program.report(started.pid)
            raise
