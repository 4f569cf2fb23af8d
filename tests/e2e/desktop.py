"""Helpers for end-to-end tests of the real programs on a virtual X display:
finding widgets by their accessible names over AT-SPI, clicking and typing
with real input events (xdotool), screenshots, and a scratch home with the
simulated voice stack.

Run under the session scripts/test.sh starts (DISPLAY and a session bus).
Without a display the tests exit with 77, which CTest reports as skipped,
unless TELLWICK_REQUIRE_DISPLAY=1 asks for a failure instead.
"""

import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

SKIP = 77


def require_display():
    if os.environ.get("DISPLAY"):
        return
    print("no X display: run under scripts/test.sh", file=sys.stderr)
    sys.exit(1 if os.environ.get("TELLWICK_REQUIRE_DISPLAY") == "1" else SKIP)


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def wait_for(what, check, timeout=15.0, interval=0.1):
    """Polls check() until it returns something truthy; fails after timeout."""
    deadline = time.monotonic() + timeout
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(interval)


class Home:
    """A scratch home for one test, with the simulated voice stack's settings."""

    def __init__(self, build):
        self.build = build
        self.path = tempfile.mkdtemp(prefix="tellwick-e2e-")
        self.port = free_port()
        self.env = dict(os.environ)
        self.env.update(
            TELLWICK_HOME=self.path,
            TW_SIM_METER_PORT=str(self.port),
            TW_TOKENS_URL="http://127.0.0.1:%d/" % self.port,
            TELLWICK_SIM_LIFETIME="180",
            TW_SIM_UPDATE="latest",
            QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
            # The machine's own autostart entries (an installed package's)
            # stay out of the scratch home's desktop.
            XDG_CONFIG_DIRS=os.path.join(self.path, "xdg"),
        )
        self.env.pop("QT_QPA_PLATFORM", None)

    def file(self, *parts):
        return os.path.join(self.path, *parts)

    def tool(self, *args):
        """Runs the simulated voice stack's tool, as an agent would."""
        tool = os.path.join(self.build, "share", "tellwick", "skill", "bin", "tellwick")
        return subprocess.run([tool, *args], env=self.env, capture_output=True, text=True, timeout=30)

    def stop_supervisor(self):
        """Stops the simulated stack's supervisor and waits until it is gone.
        A supervisor that has only just started may not have said who it is
        yet: give it a moment."""
        def recorded():
            try:
                with open(self.file(".quillet-tts", "sim", "state.json")) as state:
                    return int(json.load(state).get("supervisor_pid") or 0)
            except (OSError, ValueError):
                return 0

        deadline = time.monotonic() + 2
        pid = recorded()
        while not pid and time.monotonic() < deadline:
            time.sleep(0.05)
            pid = recorded()
        if not pid:
            return
        for sig, wait in ((signal.SIGTERM, 5.0), (signal.SIGKILL, 5.0)):
            try:
                os.kill(pid, sig)
            except OSError:
                return
            deadline = time.monotonic() + wait
            while time.monotonic() < deadline:
                if not os.path.exists("/proc/%d" % pid) or _zombie(pid):
                    return
                time.sleep(0.05)
            print("the supervisor %d outlived %s" % (pid, signal.Signals(sig).name), file=sys.stderr)

    def remove(self):
        self.stop_supervisor()
        shutil.rmtree(self.path, ignore_errors=True)


def _zombie(pid):
    try:
        with open("/proc/%d/stat" % pid) as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] == "Z"
    except OSError:
        return True


def start_registry():
    """Brings the accessibility registry up before any program starts, so that
    programs announce themselves to it as they start."""
    import pyatspi

    return pyatspi.Registry.getDesktop(0).childCount


class Program:
    """A program of the build, started in a home, found over AT-SPI."""

    def __init__(self, home, name, *args):
        start_registry()
        self.home = home
        self.name = name
        # A log file rather than a pipe: the supervisor the console starts
        # inherits the stream and outlives the program.
        self.log = open(home.file(name + ".log"), "ab")
        self.process = subprocess.Popen([os.path.join(home.build, "bin", name), *args], env=home.env,
                                        stdout=subprocess.DEVNULL, stderr=self.log)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()

    def running(self):
        return self.process.poll() is None

    def application(self):
        import pyatspi

        desktop = pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            app = desktop.getChildAtIndex(index)
            try:
                if app is not None and app.name == self.name and app.get_process_id() == self.process.pid:
                    return app
            except Exception:
                continue
        return None

    def find(self, role, name=None, contains=None):
        """The first showing widget of the role whose name is (or contains) the text."""
        import pyatspi

        def matches(node):
            if node.getRoleName() != role:
                return False
            if not node.getState().contains(pyatspi.STATE_SHOWING):
                return False
            if name is not None and node.name != name:
                return False
            if contains is not None and contains not in (node.name or ""):
                return False
            return True

        return self.find_any(matches)

    def find_any(self, test):
        """The first widget, showing or not, for which test(node) holds."""
        app = self.application()
        stack = [app] if app is not None else []
        while stack:
            node = stack.pop()
            try:
                if test(node):
                    return node
                stack.extend(child for child in node if child is not None)
            except Exception:
                continue
        return None

    def focused(self):
        """The widget that has the keyboard focus, if any."""
        import pyatspi

        app = self.application()
        stack = [app] if app is not None else []
        while stack:
            node = stack.pop()
            try:
                if node.getState().contains(pyatspi.STATE_FOCUSED) and node.getRoleName() != "frame":
                    return node
                stack.extend(child for child in node if child is not None)
            except Exception:
                continue
        return None

    def wait(self, role, name=None, contains=None, timeout=30.0):
        label = "%s %r" % (role, name if name is not None else contains)
        return wait_for(label, lambda: self.find(role, name, contains), timeout)

    def gone(self, role, name, timeout=15.0):
        wait_for("%s %r to go" % (role, name), lambda: self.find(role, name) is None, timeout)


def centre(node):
    import pyatspi

    extents = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return extents.x + extents.width // 2, extents.y + extents.height // 2


def click(node):
    """A real click of the first button, at the widget's centre."""
    x, y = centre(node)
    subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y)], check=True)
    subprocess.run(["xdotool", "click", "1"], check=True)


def key(*names):
    subprocess.run(["xdotool", "key", *names], check=True)


def screenshot(path):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    subprocess.run(["import", "-window", "root", path], check=True)
    return path
