#!/usr/bin/python3
"""The installed console as a new user meets it: run by scripts/package-test.sh
as a throwaway user on the session's display, with a session bus of its own.

Starts /usr/bin/Tellwick in the user's real (fresh) home and checks that the
onboarding shows, that the window's class is the one the menu entry names
(StartupWMClass, which docks and task bars match windows by), and that the
console brought the installed voice stack up: the floor daemon's socket
appears, started through /usr/share/tellwick/launch-voice.sh.

Usage: installed_console.py PREFIX SCREENSHOT
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop  # noqa: E402

PREFIX = sys.argv[1]
SHOT = sys.argv[2]


class InstalledHome:
    """The user's own home and the installed programs, in the shape the
    end-to-end helpers take (a build folder with bin/, a home, an
    environment)."""

    def __init__(self, prefix):
        self.build = prefix
        self.path = os.path.expanduser("~")
        self.env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        self.env.pop("TELLWICK_HOME", None)
        self.env.pop("QT_QPA_PLATFORM", None)

    def file(self, *parts):
        return os.path.join(self.path, *parts)


def desktop_key(path, key):
    with open(path) as entry:
        for line in entry:
            name, _, value = line.partition("=")
            if name.strip() == key:
                return value.strip()
    raise AssertionError("%s has no %s" % (path, key))


def window_classes(pid):
    """The WM_CLASS class names of the process's windows."""
    found = subprocess.run(["xdotool", "search", "--pid", str(pid)], capture_output=True, text=True)
    classes = set()
    for window in found.stdout.split():
        prop = subprocess.run(["xprop", "-id", window, "WM_CLASS"], capture_output=True, text=True).stdout
        # WM_CLASS(STRING) = "instance", "Class"
        if "=" in prop:
            parts = [part.strip().strip('"') for part in prop.split("=", 1)[1].split(",")]
            if len(parts) == 2:
                classes.add(parts[1])
    return classes


def main():
    desktop.require_display()
    home = InstalledHome(PREFIX)
    console = desktop.Program(home, "Tellwick")
    try:
        console.wait("push button", "All Done", timeout=60)
        desktop.screenshot(SHOT)
        assert console.running(), "the console ended"

        wanted = desktop_key(os.path.join(PREFIX, "share", "applications", "dev.tellwick.Tellwick.desktop"),
                             "StartupWMClass")
        classes = desktop.wait_for("the console's window class", lambda: window_classes(console.process.pid))
        assert wanted in classes, "the menu entry names %r, the window has %r" % (wanted, classes)

        daemon = os.path.join(PREFIX, "bin", "tellwickd")
        socket = subprocess.run([daemon, "--print-socket"], capture_output=True, text=True, check=True,
                                env=home.env).stdout.strip()
        desktop.wait_for("the floor daemon's socket " + socket, lambda: os.path.exists(socket), timeout=30)
    except BaseException:
        with open(home.file("Tellwick.log"), "rb") as log:
            sys.stderr.write(log.read().decode(errors="replace"))
        raise
    finally:
        console.stop()
    print("installed console: onboarding shown, window class %r, floor daemon at %s" % (wanted, socket))


if __name__ == "__main__":
    main()
