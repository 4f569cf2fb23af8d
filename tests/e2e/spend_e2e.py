#!/usr/bin/python3
"""The spend home of the built console against the simulated meter, on the
virtual display: the figure follows the meter; a meter that goes away leaves
the last figures on screen without a flicker; a minimised window sends no
request to the meter and stops its clock, and sends one at once when it is
shown again."""

import json
import os
import socket
import subprocess
import sys
import threading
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


class GoneMeter:
    """Listens where the meter was and hangs up on every request it gets,
    counting them: the console keeps asking, and no reading ever comes."""

    def __init__(self, port):
        self.requests = 0
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", port))
        self.listener.listen(16)
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            with connection:
                connection.settimeout(5)
                head = b""
                try:
                    while b"\r\n\r\n" not in head:
                        chunk = connection.recv(4096)
                        if not chunk:
                            break
                        head += chunk
                except OSError:
                    pass
                if b"\r\n\r\n" in head:
                    self.requests += 1

    def close(self):
        self.listener.close()
        self.thread.join(5)


def steady(what, read, seconds, timeout):
    """Polls read() until its value has stayed the same for the given
    seconds, and returns it; fails after the timeout."""
    value, since = read(), time.monotonic()
    deadline = since + timeout
    while time.monotonic() - since < seconds:
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for %s" % what)
        time.sleep(0.1)
        now = read()
        if now != value:
            value, since = now, time.monotonic()
    return value


def holds(what, check, seconds):
    """Keeps checking check() for the given seconds; fails the moment it
    does not hold."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        assert check(), what
        time.sleep(0.1)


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

        # The meter goes away: the last figures stay, never blanked. A
        # stand-in then takes its port and hangs up on every request, so that
        # the test sees the console ask and get nothing, again and again. A
        # reading already on its way may still land and roll in; by the
        # second request that comes to nothing the figure stands still.
        shown = figure(console)
        home.stop_supervisor()
        try:
            urllib.request.urlopen(home.env["TW_TOKENS_URL"], timeout=2)
            raise AssertionError("the meter still answers after its supervisor stopped")
        except OSError:
            pass
        gone = GoneMeter(home.port)
        try:
            def asked(times):
                value = figure(console)
                assert value is not None and value >= shown, "the figure flickered to %r" % value
                return gone.requests >= times

            desktop.wait_for("the console to ask the gone meter twice", lambda: asked(2), 15)
            settled = figure(console)
            desktop.wait_for("the console to ask the gone meter again", lambda: asked(3), 10)
            assert figure(console) == settled, "the figure moved from %r to %r with no meter" % (settled, figure(console))
        finally:
            gone.close()

        # A fresh meter; then minimise: no request reaches it and the clock
        # stands still until the window shows again.
        supervisor = subprocess.Popen(["/usr/bin/python3", os.path.join(BUILD, "share", "tellwick", "tellwick_supervisor.py")],
                                      env=home.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        desktop.wait_for("the meter to be asked again", lambda: meter_requests(home) >= 2, 15)
        window = window_of(console)
        subprocess.run(["xdotool", "windowminimize", "--sync", window], check=True)
        # The console has seen it once its clock stands still for longer than
        # the second it ticks by; a request already on its way has landed.
        clock = steady("the clock to stop", lambda: clock_text(console), 1.5, 10)
        before = meter_requests(home)
        # Through two of the meter's 2.5 s rounds (how often it asks is
        # measured by bench_console_cadence) no request reaches the meter and
        # the clock stands still.
        holds("no request and a still clock while minimised",
              lambda: meter_requests(home) == before and clock_text(console) == clock, 5.0)
        after = meter_requests(home)
        subprocess.run(["xdotool", "windowactivate", "--sync", window], check=True)
        desktop.wait_for("one request at once", lambda: meter_requests(home) >= after + 1, 2)
        desktop.wait_for("the clock to jump", lambda: clock_text(console) != clock, 2)
        desktop.screenshot(os.path.join(SHOTS, "spend-02-restored.png"))
        supervisor.terminate()
        print("spend end to end: passed")
        return 0
    finally:
        console.stop()
        home.remove()


if __name__ == "__main__":
    sys.exit(main())
