#!/usr/bin/python3
"""The spend home of two builds, side by side, as the X server shows it:
the whole window, the frames of a flip of the seconds card and the frames of
the big figure rolling to a new month, each frame with the moment it reached
the screen. A meter of this script's own serves a reading whose month grows
by one dollar on every request, with agents active, so that both builds roll
the same figure at the same pace.

Prints, for each build, the moments of the frames of its first complete flip
(from the first frame that differs) with the height of the card in each, and
the moments of its roll's frames; writes the pictures and one PNG with both
builds side by side. The frames are read by NEW's bench/bench_screen_frames;
run it under the session of scripts/bench.sh (a display at 1320x860, a window
manager, a session bus).

  spend_look.py OLD NEW FOLDER [VERSION]
"""

import json
import os
import re
import subprocess
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import desktop  # noqa: E402


class Meter:
    """One reading per request, its month a dollar more each time."""

    def __init__(self):
        meter = self
        self.requests = 0

        class Handler(BaseHTTPRequestHandler):
            def do_GET(self):
                meter.requests += 1
                body = json.dumps(meter.reading(meter.requests)).encode()
                self.send_response(200)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = "http://127.0.0.1:%d/" % self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    @staticmethod
    def reading(count):
        month = 1234.56 + count
        return {
            "total": 2054.62 + count, "month": month, "month_key": "2025-06", "today": 18.5, "turns": 25000 + count,
            "live": {"active": True, "rate_per_min": 0.42},
            "by_model": {"claude-opus-4-5": {"cost": 700, "turns": 1}, "claude-sonnet-4-5": {"cost": 400, "turns": 1}},
            "history_day": {"2025-06-01": 30.5, "2025-06-02": 44, "2025-06-03": 12},
            "by_account": [{"flag": "work", "label": "Work", "cost": 900.25, "turns": 1, "current": True}],
        }

    def stop(self):
        self.server.shutdown()


def pixels(path):
    """Width, height and the RGB bytes of a picture."""
    data = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], capture_output=True, check=True).stdout
    fields = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
    width, height = int(fields.group(1)), int(fields.group(2))
    return width, height, data[fields.end():]


def paper(rgb, at):
    return rgb[at] > 200 and rgb[at + 1] > 200 and rgb[at + 2] > 190


def card_columns(path):
    """The columns of the six cards, from a frame of the clock at rest: runs
    of paper along a row a few points below the cards' top."""
    width, height, rgb = pixels(path)
    for y in range(2, height // 3):
        runs, start = [], None
        for x in range(width):
            bright = paper(rgb, 3 * (y * width + x))
            if bright and start is None:
                start = x
            elif not bright and start is not None:
                if x - start > 10:
                    runs.append((start, x))
                start = None
        if len(runs) == 6:
            return runs
    return []


def card_height(path, columns):
    """Rows in which the card between these columns shows paper."""
    width, height, rgb = pixels(path)
    left, right = columns
    rows = 0
    for y in range(height):
        line = 3 * y * width
        if sum(paper(rgb, line + 3 * x) for x in range(left, right)) >= 3:
            rows += 1
    return rows


def extents(node):
    import pyatspi

    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def record(recorder, box, seconds, folder):
    x, y, width, height = box
    subprocess.run([recorder, str(x), str(y), str(width), str(height), str(seconds), folder], check=True,
                   stdout=subprocess.DEVNULL)
    frames = []
    with open(os.path.join(folder, "frames.txt")) as listing:
        for line in listing:
            number, ms = line.split()
            frames.append((os.path.join(folder, "frame-%03d.png" % int(number)), float(ms)))
    return frames


def first_flip(frames, columns):
    """The frames of the first flip of the seconds card that is whole in the
    recording: from the first frame after one at rest to the next at rest."""
    heights = [(path, ms, card_height(path, columns)) for path, ms in frames]
    rest = heights[0][2]
    for start in range(1, len(heights)):
        if heights[start][2] != rest and heights[start - 1][2] == rest:
            for end in range(start + 1, len(heights)):
                if heights[end][2] == rest:
                    return heights[start - 1:end + 1]
    return []


def look(build, version, meter, recorder, folder):
    home = desktop.Home(build)
    home.env["TW_SIM_METER"] = "off"
    home.env["TW_TOKENS_URL"] = meter.url
    os.makedirs(home.file(".tellwick"))
    for name, text in ((".onboarded", "onboarded"), (".lastversion", version)):
        with open(home.file(".tellwick", name), "w") as marker:
            marker.write(text)
    console = desktop.Program(home, "Tellwick")
    try:
        clock = desktop.wait_for("the clock", lambda: console.find_any(
            lambda node: re.fullmatch(r"\d\d:\d\d:\d\d", node.name or "") is not None))
        figure = desktop.wait_for("the figure", lambda: console.find_any(
            lambda node: (node.name or "").startswith("$")))
        time.sleep(4)
        shot = os.path.join(folder, "window.png")
        window = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(console.process.pid),
                                 "--name", "Tellwick"], capture_output=True, text=True).stdout.split()[0]
        geometry = dict(re.findall(r"(\w+)=(\d+)", subprocess.run(
            ["xdotool", "getwindowgeometry", "--shell", window], capture_output=True, text=True).stdout))
        subprocess.run(["import", "-window", "root", "-crop", "%sx%s+%s+%s" % (
            geometry["WIDTH"], geometry["HEIGHT"], geometry["X"], geometry["Y"]), "+repage", shot], check=True)

        x, y, width, height = extents(clock)
        card_row = (x, y, width, int(0.75 * height))
        flips = record(recorder, card_row, 3, os.path.join(folder, "flip"))
        columns = card_columns(flips[0][0])
        seconds = columns[-1] if columns else (width - 80, width)
        # The card's height is read inside its own columns; the pictures show
        # a third of a card more on each side, where a folding card reaches.
        reach = (seconds[1] - seconds[0]) // 3
        flip = first_flip(flips, (seconds[0] + 2, seconds[1] - 2))
        rolls = record(recorder, extents(figure), 3, os.path.join(folder, "roll"))
        return shot, flip, rolls, (seconds[0] - reach, seconds[1] + reach)
    finally:
        console.stop()
        home.remove()


def strip(paths, crop, out):
    """The frames in a row, each cropped to the card."""
    left, right = crop
    cropped = []
    for index, path in enumerate(paths):
        target = "%s-%02d.png" % (out, index)
        subprocess.run(["convert", path, "-crop", "%dx10000+%d+0" % (right - left, max(0, left)), "+repage", target],
                       check=True)
        cropped.append(target)
    subprocess.run(["convert", *cropped, "+append", out + ".png"], check=True)
    return out + ".png"


def main():
    if len(sys.argv) < 4:
        print(__doc__.strip().splitlines()[-1].strip(), file=sys.stderr)
        sys.exit(2)
    old, new, folder = sys.argv[1], sys.argv[2], os.path.abspath(sys.argv[3])
    version = sys.argv[4] if len(sys.argv) > 4 else "0.1.0"
    desktop.require_display()
    recorder = os.path.join(new, "bench", "bench_screen_frames")
    rows = {}
    for name, build in (("old", old), ("new", new)):
        meter = Meter()
        try:
            out = os.path.join(folder, name)
            os.makedirs(out, exist_ok=True)
            shot, flip, rolls, crop = look(build, version, meter, recorder, out)
        finally:
            meter.stop()
        start = flip[1][1] if len(flip) > 1 else 0
        print("%s: %s" % (name, build))
        print("  flip: %d frames; ms from its first frame, and the card's height in pixels:" % (len(flip) - 1))
        print("   " + "  ".join("%.0f:%d" % (ms - start, rows_) for _, ms, rows_ in flip[1:]))
        moments = [ms for _, ms in rolls]
        print("  figure: %d frames in 3 s; ms between them: %s" % (
            len(rolls), " ".join("%.0f" % (b - a) for a, b in zip(moments, moments[1:]))))
        rows[name] = (shot, strip([path for path, _, _ in flip[1:]], crop, os.path.join(out, "flip-strip")),
                      strip([path for path, _ in rolls[:16]], (0, 100000), os.path.join(out, "roll-strip")))

    picture = os.path.join(folder, "spend-look.png")
    subprocess.run(["convert",
                    "(", rows["old"][0], rows["new"][0], "+append", ")",
                    "(", rows["old"][1], "-background", "gray30", "-splice", "0x8", ")",
                    "(", rows["new"][1], "-background", "gray30", "-splice", "0x8", ")",
                    "(", rows["old"][2], "-resize", "50%", "-background", "gray30", "-splice", "0x8", ")",
                    "(", rows["new"][2], "-resize", "50%", "-background", "gray30", "-splice", "0x8", ")",
                    "-background", "gray30", "-gravity", "west", "-append", picture], check=True)
    print("side by side (old left, new right; then the flip's frames old, new; the figure's frames old, new): "
          + picture)


if __name__ == "__main__":
    main()
