#!/usr/bin/python3
"""The built history viewer against the simulated voice stack's history, on
the virtual display: what each agent said, grouped, newest first; the play
symbol starts a player whose sound reaches the sound server (recorded from
a null sink's monitor); the reply symbol hands the row's agent and id to the
reply script and the viewer quits."""

import array
import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop  # noqa: E402

BUILD = sys.argv[1]
SHOTS = os.path.join(BUILD, "screenshots", "e2e")


def history_lines(home):
    with open(home.file(".config", "quillet", "history", "history.jsonl")) as log:
        return sorted((json.loads(line) for line in log), key=lambda u: -u["ts"])


def row_of(viewer, text):
    return viewer.wait("list item", text)


def extents(node):
    import pyatspi

    return node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)


def click_at(x, y):
    subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y)], check=True)
    subprocess.run(["xdotool", "click", "1"], check=True)


def main():
    desktop.require_display()
    sink = "tw_history_e2e_%d" % os.getpid()
    module = subprocess.run(["pactl", "load-module", "module-null-sink", "sink_name=" + sink, "rate=44100", "norewinds=1"],
                            capture_output=True, text=True)
    if module.returncode != 0:
        print("no PulseAudio server: run under scripts/test.sh", file=sys.stderr)
        return 1 if os.environ.get("TELLWICK_REQUIRE_AUDIO") == "1" else desktop.SKIP
    home = desktop.Home(BUILD)
    home.env["PULSE_SINK"] = sink  # the viewer's players play into the test's sink
    viewer = None
    recorder = None
    try:
        seeded = home.tool("sim", "seed-history", "6")
        assert seeded.returncode == 0, seeded.stdout + seeded.stderr
        newest = history_lines(home)
        viewer = desktop.Program(home, "TellwickHistory")
        first = row_of(viewer, newest[0]["text"])
        time.sleep(0.5)
        desktop.screenshot(os.path.join(SHOTS, "history-01-list.png"))

        # Play: the row's play symbol sits left of its reply symbol, both at
        # the row's top right.
        recorded = os.path.join(home.path, "recorded.raw")
        with open(recorded, "wb") as out:
            recorder = subprocess.Popen(["parec", "--latency-msec=20", "-d", sink + ".monitor", "--format=float32le",
                                         "--rate=44100", "--channels=1"], stdout=out)
        time.sleep(0.5)
        box = extents(first)
        click_at(box.x + box.width - 64, box.y + 16)
        time.sleep(3.0)
        recorder.terminate()
        recorder.wait()
        samples = array.array("f")
        with open(recorded, "rb") as raw:
            data = raw.read()
        samples.frombytes(data[: len(data) // 4 * 4])
        loudest = max((abs(s) for s in samples), default=0.0)
        assert loudest > 0.05, "no sound reached the sink (loudest sample %.4f)" % loudest

        # Reply: the script gets the row's agent id and id; the viewer quits.
        second = row_of(viewer, newest[1]["text"])
        box = extents(second)
        click_at(box.x + box.width - 36, box.y + 16)
        log = home.file(".quillet-tts", "sim", "replies.log")
        desktop.wait_for("the reply script to run", lambda: os.path.exists(log) and open(log).read().strip(), 10)
        with open(log) as replies:
            _, agent, utterance = replies.read().split()
        assert (agent, utterance) == (newest[1]["agent_id"], newest[1]["id"]), (agent, utterance)
        desktop.wait_for("the viewer to quit", lambda: not viewer.running(), 10)
        print("history end to end: passed")
        return 0
    finally:
        if recorder and recorder.poll() is None:
            recorder.kill()
        if viewer:
            viewer.stop()
        home.remove()
        subprocess.run(["pactl", "unload-module", module.stdout.strip()], capture_output=True)


if __name__ == "__main__":
    sys.exit(main())
