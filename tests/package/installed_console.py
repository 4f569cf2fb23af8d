#!/usr/bin/python3
"""The installed package as a new user meets it: run by scripts/package-test.sh
as a throwaway user on the session's display, with a session bus of its own.

First the login: runs the autostart entry's command as the desktop's session
does, and checks that the floor daemon, the spend meter and the glow overlay
come up without the console. Then starts /usr/bin/Tellwick in the user's real
(fresh) home and checks that the onboarding shows, that the window's class is
the one the menu entry names (StartupWMClass, which docks and task bars match
windows by), and that the stack is still the one the login started (the
console's own start of the supervisor leaves at once).

Usage: installed_console.py PREFIX SCREENSHOT
"""

import os
import shlex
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


def my_programs():
    """The names of the programs this user runs."""
    listed = subprocess.run(["ps", "-o", "comm=", "-u", str(os.getuid())], capture_output=True, text=True)
    return set(listed.stdout.split())


def floor_socket(home):
    daemon = os.path.join(PREFIX, "bin", "tellwickd")
    return subprocess.run([daemon, "--print-socket"], capture_output=True, text=True, check=True,
                          env=home.env).stdout.strip()


def login(home):
    """Starts what the desktop starts at login, from the installed entry."""
    entry = "/etc/xdg/autostart/tellwick-voice.desktop"
    assert os.access(desktop_key(entry, "TryExec"), os.X_OK), "the entry's TryExec is not there"
    command = shlex.split(desktop_key(entry, "Exec"))
    log = open(home.file("autostart.log"), "ab")
    subprocess.Popen(command, env=home.env, stdin=subprocess.DEVNULL, stdout=log, stderr=log, start_new_session=True)
    socket = floor_socket(home)
    try:
        desktop.wait_for("the floor daemon's socket " + socket, lambda: os.path.exists(socket), timeout=30)
        desktop.wait_for("the meter and the overlay",
                         lambda: {"TellwickMeter", "TellwickGlow"} <= my_programs(), timeout=30)
    except AssertionError:
        with open(home.file("autostart.log"), "rb") as said:
            sys.stderr.write(said.read().decode(errors="replace"))
        raise
    assert "Tellwick" not in my_programs(), "the console started at login"
    return socket


def main():
    desktop.require_display()
    home = InstalledHome(PREFIX)
    socket = login(home)
    console = desktop.Program(home, "Tellwick")
    try:
        console.wait("push button", "All Done", timeout=60)
        desktop.screenshot(SHOT)
        assert console.running(), "the console ended"

        wanted = desktop_key(os.path.join(PREFIX, "share", "applications", "dev.tellwick.Tellwick.desktop"),
                             "StartupWMClass")
        classes = desktop.wait_for("the console's window class", lambda: window_classes(console.process.pid))
        assert wanted in classes, "the menu entry names %r, the window has %r" % (wanted, classes)

        # The console runs the supervisor too; that copy finds the login's
        # in charge and leaves: one daemon, one meter, one overlay.
        def one_of_each():
            running = subprocess.run(["ps", "-o", "comm=", "-u", str(os.getuid())], capture_output=True,
                                     text=True).stdout.split()
            return all(running.count(name) == 1 for name in ("tellwickd", "TellwickMeter", "TellwickGlow"))

        desktop.wait_for("one daemon, one meter and one overlay", one_of_each, timeout=15)
        assert os.path.exists(socket)
    except BaseException:
        with open(home.file("Tellwick.log"), "rb") as log:
            sys.stderr.write(log.read().decode(errors="replace"))
        raise
    finally:
        console.stop()
    print("at login: the floor daemon at %s, the meter and the overlay; the console: onboarding shown, "
          "window class %r" % (socket, wanted))


if __name__ == "__main__":
    main()
