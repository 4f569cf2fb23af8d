#!/usr/bin/python3
"""The spend home of the built console against the simulated meter, on the
virtual display: the figure follows the meter; a meter that goes away leaves
the last figures on screen without a flicker; a minimised window sends no
request to the meter and stops its clock, and sends one at once when it is
shown again."""

import json
import os
import subprocess
import sys
import time
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop  # noqa: E402

BUILD, VERSION = sys.argv[1], sys.argv[2]
SHOTS = os.path.join(BUILD, "screenshots", "e2e")


def figure(console):
    """The big figure as the screen shows it, as a number."""
    node = console.find("filler", contains="$")
    if node is None:
        return None
    return float(node.name.replace("$", "").replace(" ", ""))


def meter_requests(home):
    with open(home.file(".quillet-tts", "sim", "state.json")) as state:
        return json.load(state).get("meter_requests", 0)


def clock_text(console):
    node = console.find_any(lambda n: n.name and len(n.name) == 8 and n.name[2] == ":" and n.name[5] == ":")
    return node.name if node is not None else None


def window_of(console):
    # Every condition must hold: xdotool otherwise takes any of them.
    found = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(console.process.pid), "--name", "Tellwick"],
                           capture_output=True, text=True)
    return found.stdout.split()[0]


def main():
    desktop.require_display()
    home = desktop.Home(BUILD)
    os.makedirs(home.file(".tellwick"))
    with open(home.file(".tellwick", ".onboarded"), "w") as marker:
        marker.write("onboarded")
    with open(home.file(".tellwick", ".lastversion"), "w") as marker:
        marker.write(VERSION)
    console = desktop.Program(home, "Tellwick")
    try:
        console.wait("push button", "Open the console: setup, the live floor, history, updates")
        # The figure follows the meter.
        desktop.wait_for("the first reading", lambda: figure(console), 20)
        month = json.load(urllib.request.urlopen(home.env["TW_TOKENS_URL"], timeout=5))["month"]
        desktop.wait_for("the figure to match the meter", lambda: abs(figure(console) - month) < 1.0, 10)
        desktop.screenshot(os.path.join(SHOTS, "spend-01-live.png"))

        # The meter goes away: the last figures stay, never blanked.
        # A reading already on its way may still land and roll in; after
        # that the figure stands still.
        shown = figure(console)
        home.stop_supervisor()
        try:
            urllib.request.urlopen(home.env["TW_TOKENS_URL"], timeout=2)
            raise AssertionError("the meter still answers after its supervisor stopped")
        except OSError:
            pass
        seen = []
        deadline = time.monotonic() + 8
        while time.monotonic() < deadline:
            value = figure(console)
            assert value is not None and value >= shown, "the figure flickered to %r" % value
            seen.append((time.monotonic(), value))
            time.sleep(0.1)
        settled = {value for at, value in seen if at > deadline - 4}
        assert len(settled) == 1, seen

        # A fresh meter; then minimise: no request reaches it and the clock
        # stands still until the window shows again.
        supervisor = subprocess.Popen(["/usr/bin/python3", os.path.join(BUILD, "share", "tellwick", "tellwick_supervisor.py")],
                                      env=home.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        desktop.wait_for("the meter to be asked again", lambda: meter_requests(home) >= 2, 15)
        window = window_of(console)
        subprocess.run(["xdotool", "windowminimize", "--sync", window], check=True)
        time.sleep(1.0)
        before, clock = meter_requests(home), clock_text(console)
        time.sleep(6)
        after = meter_requests(home)
        assert after == before, "%d requests reached the meter while minimised" % (after - before)
        assert clock_text(console) == clock, "the clock ticked while minimised"
        subprocess.run(["xdotool", "windowactivate", "--sync", window], check=True)
        desktop.wait_for("one request at once", lambda: meter_requests(home) >= after + 1, 2)
        desktop.wait_for("the clock to jump", lambda: clock_text(console) != clock, 2)
        time.sleep(0.5)
        desktop.screenshot(os.path.join(SHOTS, "spend-02-restored.png"))
        supervisor.terminate()
        print("spend end to end: passed")
        return 0
    finally:
        console.stop()
        home.remove()


if __name__ == "__main__":
    sys.exit(main())
