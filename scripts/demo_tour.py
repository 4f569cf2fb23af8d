#!/usr/bin/python3
"""A tour of the console for a machine without a display: runs the built
console against the simulated voice stack in a scratch home, walks it
through setup as a new user would, and saves a screenshot of each step.

  demo_tour.py BUILD HOME SHOTS
"""

import os
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import desktop  # noqa: E402


def main():
    build, home_path, shots = sys.argv[1:4]
    home = desktop.Home(build)
    home.path = home_path
    home.env["TELLWICK_HOME"] = home_path
    home.env["TW_SIM_UPDATE"] = "available"
    home.env["TELLWICK_SIM_LIFETIME"] = "600"
    home.env["TW_SIM_GLOW"] = "on"  # the simulated stack starts the overlay too
    home.tool("sim", "scene", "free")
    steps = []

    def shot(name, what):
        time.sleep(0.7)
        steps.append((desktop.screenshot(os.path.join(shots, name + ".png")), what))

    console = desktop.Program(home, "Tellwick")
    try:
        done = console.wait("push button", "All Done", timeout=30)
        shot("01-onboarding", "first start: the onboarding")
        desktop.click(console.wait("push button", "Copy"))
        shot("02-copied", "the prompt copied to the clipboard")
        home.tool("wire")  # what the user's agent does with the prompt
        desktop.click(done)
        console.wait("label", "Checking everything is wired and the floor is working…")
        shot("03-audit", "the audit running")
        console.wait("label", "All set.", timeout=30)
        shot("04-audit-passed", "the audit passed")
        to_console = console.wait("push button", "Open the console: setup, the live floor, history, updates", timeout=10)
        desktop.wait_for("the first meter reading", lambda: console.find("filler", contains="$"), 15)
        time.sleep(3)
        shot("05-spend-home", "the spend home, live from the meter")
        desktop.click(to_console)
        console.wait("label", "Voice is live", timeout=30)
        shot("06-console-home", "the console home, live")
        desktop.click(console.wait("push button", "Test the voice"))
        console.wait("push button", "Speaking…", timeout=10)
        shot("07-speaking", "the sample sentence being spoken")

        # The overlay the voice stack started: an agent talks, then the user
        # barges in and dictates.
        home.tool("sim", "scene", "held:api-refactor")
        time.sleep(2)
        shot("08-overlay-talking", "the glow overlay while an agent talks: cyan edge and the speaker's pill")
        home.tool("sim", "scene", "barge:docs-writer")
        time.sleep(4)
        shot("09-overlay-listening", "the glow overlay while the user barges in: green edge and the live transcript")
        home.tool("sim", "scene", "demo")
    finally:
        console.stop()
    for path, what in steps:
        print("  %s: %s" % (path, what))


if __name__ == "__main__":
    main()
