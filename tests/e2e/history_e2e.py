#!/usr/bin/python3
"""The built history viewer against the simulated voice stack's history, on
the virtual display: what each agent said, grouped, newest first; the play
symbol starts a player whose sound reaches the sound server (recorded from
a null sink's monitor); the reply symbol hands the row's agent and id to the
reply script and the viewer quits."""

import array
import colorsys
import json
import os
import subprocess
import sys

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


def is_accent(r, g, b):
    """The viewer's accent blue, in which its play and reply symbols are
    drawn: strongly saturated, unlike a selected row's pale fill."""
    hue, saturation, value = colorsys.rgb_to_hsv(r / 255, g / 255, b / 255)
    return 190 <= hue * 360 <= 250 and saturation > 0.6 and value > 0.35


def symbols_of(node):
    """The centres, on screen, of the symbols a row shows, read from the
    screen's pixels rather than worked out from the layout: the runs of
    columns of the row that hold the accent, left to right. The last is the
    reply symbol, the one before it the play symbol."""
    box = extents(node)
    if box.width <= 0 or box.height <= 0:
        return []
    shot = subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (box.width, box.height, box.x, box.y),
                           "+repage", "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    if len(shot) != box.width * box.height * 3:
        return []
    runs = []
    for x in range(box.width):
        ys = [y for y in range(box.height) if is_accent(*shot[(y * box.width + x) * 3:(y * box.width + x) * 3 + 3])]
        if not ys:
            continue
        if runs and runs[-1][1] >= x - 2:
            left, _, top, bottom = runs[-1]
            runs[-1] = (left, x, min(top, ys[0]), max(bottom, ys[-1]))
        else:
            runs.append((x, x, ys[0], ys[-1]))
    return [(box.x + (left + right) // 2, box.y + (top + bottom) // 2) for left, right, top, bottom in runs]


def drawn_symbols(node, count):
    """Waits until the row shows this many symbols, and returns them."""
    return desktop.wait_for("%d symbols drawn on the row" % count,
                            lambda: (lambda found: found if len(found) == count else None)(symbols_of(node)), 10)


def loudest(path):
    """The loudest sample recorded so far."""
    samples = array.array("f")
    with open(path, "rb") as raw:
        data = raw.read()
    samples.frombytes(data[: len(data) // 4 * 4])
    return max((abs(s) for s in samples), default=0.0)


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
        play, _ = drawn_symbols(first, 2)
        desktop.screenshot(os.path.join(SHOTS, "history-01-list.png"))

        # Play: a click where the row's play symbol is drawn; the clip's
        # sound reaches the sink.
        recorded = os.path.join(home.path, "recorded.raw")
        with open(recorded, "wb") as out:
            recorder = subprocess.Popen(["parec", "--latency-msec=20", "-d", sink + ".monitor", "--format=float32le",
                                         "--rate=44100", "--channels=1"], stdout=out)
        desktop.wait_for("the recorder to run", lambda: os.path.getsize(recorded) > 0, 10)
        click_at(*play)
        desktop.wait_for("the clip's sound at the sink", lambda: loudest(recorded) > 0.05, 10)
        recorder.terminate()
        recorder.wait()
        # The pointer leaves, so that the play symbol's tooltip covers nothing.
        subprocess.run(["xdotool", "mousemove", "--sync", "0", "0"], check=True)

        # Reply: the script gets the row's agent id and id; the viewer quits.
        second = row_of(viewer, newest[1]["text"])
        click_at(*desktop.wait_for("the second row's reply symbol", lambda: symbols_of(second), 10)[-1])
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
