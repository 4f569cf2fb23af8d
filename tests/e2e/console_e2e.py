#!/usr/bin/python3
"""The built console against the simulated voice stack on a virtual display,
as a new user meets it: onboarding, a failing audit and "Back", the agent
wiring itself, a passing audit and the home screens 0.9 s later, the next
start opening on the home screens, the console tab, and the keyboard."""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop  # noqa: E402

BUILD = sys.argv[1]
SHOTS = os.path.join(BUILD, "screenshots", "e2e")


def main():
    desktop.require_display()
    home = desktop.Home(BUILD)
    console = None
    try:
        console = desktop.Program(home, "Tellwick")
        done = console.wait("push button", "All Done")
        desktop.screenshot(os.path.join(SHOTS, "console-01-onboarding.png"))
        assert not os.path.exists(home.file(".tellwick", ".onboarded"))

        # Before the agent has wired itself the audit fails on the first lines.
        desktop.click(done)
        console.wait("label", "Not quite ready yet.", timeout=20)
        back = console.wait("push button", "Back")
        assert console.find("label", "run: tellwick wire"), "the failed line explains itself"
        desktop.screenshot(os.path.join(SHOTS, "console-02-audit-failed.png"))

        desktop.click(back)
        done = console.wait("push button", "All Done")

        # What the user's agent does when it reads the prompt.
        wired = home.tool("wire")
        assert wired.returncode == 0, wired.stdout + wired.stderr
        desktop.click(done)
        console.wait("label", "All set.", timeout=20)
        passed_at = time.monotonic()
        desktop.screenshot(os.path.join(SHOTS, "console-03-audit-passed.png"))
        console.wait("push button", "Open the console: setup, the live floor, history, updates", timeout=5)
        waited = time.monotonic() - passed_at
        assert waited >= 0.8, "the home screens came %.2f s after the pass" % waited
        with open(home.file(".tellwick", ".onboarded")) as marker:
            assert marker.read() == "onboarded"
        time.sleep(0.6)
        desktop.screenshot(os.path.join(SHOTS, "console-04-home.png"))
        console.stop()

        # The next start opens on the home screens.
        console = desktop.Program(home, "Tellwick")
        to_console = console.wait("push button", "Open the console: setup, the live floor, history, updates")
        stale = console.find("push button", "All Done")
        if stale is not None:
            desktop.screenshot(os.path.join(SHOTS, "console-debug.png"))
            print("All Done still there at", desktop.centre(stale), stale.getState().getStates())
        assert stale is None
        desktop.click(to_console)
        console.wait("push button", "Test the voice")
        console.wait("label", "Voice is live", timeout=20)
        time.sleep(0.6)
        desktop.screenshot(os.path.join(SHOTS, "console-05-console-home.png"))

        # A second start brings this window forward and ends at once: no
        # second window, no second supervisor.
        second = subprocess.run([os.path.join(BUILD, "bin", "Tellwick")], env=home.env, timeout=20,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        assert second.returncode == 0, second.stderr
        assert console.running()

        # Keyboard: the new screen has the focus on its first control; Tab
        # goes round every control once, the window's own buttons last;
        # Space presses the focused one.
        def focused_name():
            focused = console.focused()
            return focused.name if focused is not None else None

        def tab():
            before = focused_name()
            desktop.key("Tab")
            return desktop.wait_for("the focus to move on from %r" % before,
                                    lambda: (focused_name() or before) != before and focused_name(), timeout=5)

        first = desktop.wait_for("a focused control", focused_name, timeout=5)
        assert first not in ("Minimise", "Maximise", "Close"), "the window buttons took the focus"
        round_ = [first]
        while True:
            name = tab()
            if name == first:
                break
            round_.append(name)
            assert len(round_) < 40, "Tab never came back to %s: %s" % (first, round_)
        expected = {"Spend", "Test the voice", "Quiet all", "Show in File Manager", "Check now", "Minimise", "Maximise", "Close"}
        assert expected <= set(round_), "Tab never reached %s" % sorted(expected - set(round_))
        assert set(round_[-3:]) == {"Minimise", "Maximise", "Close"}, "the window buttons are not last: %s" % round_
        while focused_name() != "Spend":
            tab()
        desktop.key("space")
        console.wait("push button", "Open the console: setup, the live floor, history, updates")
        print("console end to end: passed")
        return 0
    finally:
        if console:
            console.stop()
        home.remove()


if __name__ == "__main__":
    sys.exit(main())
