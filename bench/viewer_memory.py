#!/usr/bin/python3
"""The history viewer on a long history, an earlier build beside this one in
the same run, taking turns (earlier, this, earlier, this...) so that a busy
moment of the machine falls on both alike. Each run starts the viewer on the
X display of the calling session and, through bench_viewer_frames, measures:

- its first complete frame on screen (the list drawn, from the start of the
  process: reading the history, laying out and painting it);
- its CPU time until it goes quiet (the list laid out to its end);
- its peak resident memory (VmHWM) then, and again after paging;
- the frames while paging through the list with the keyboard (page downs
  from the top, a jump to the end, page ups), each from the key to the
  screen showing the list moved.

jq reading the same file (`jq -c . > /dev/null`) is timed in each round too.
Prints medians with each run's value.

  viewer_memory.py BUILD FOLDER BASELINE [ROUNDS] [PAGES]

BUILD and BASELINE are build folders holding bin/TellwickHistory; FOLDER
holds history.jsonl (bench_history makes it).
"""

import os
import subprocess
import sys
import time

from procstat import median

GOAL_MB = 60


def run_viewer(build, program, folder, pages):
    out = subprocess.run([os.path.join(build, "bench", "bench_viewer_frames"), program, folder, str(pages)],
                         capture_output=True, text=True, timeout=600)
    if out.returncode != 0:
        raise SystemExit("bench_viewer_frames failed: %s" % out.stderr.strip())
    figures = dict(item.split("=", 1) for item in out.stdout.split())
    frames = [float(v) for v in figures["page_ms"].split(",")]
    return {
        "first_frame_ms": float(figures["first_frame_ms"]),
        "cpu_s": float(figures["cpu_s"]),
        "peak_loaded_mb": int(figures["peak_loaded_kib"]) / 1024,
        "peak_mb": int(figures["peak_kib"]) / 1024,
        "jump_ms": frames[pages],
        "pages": frames[:pages] + frames[pages + 1:],
    }


def jq_ms(path):
    start = time.monotonic()
    with open(os.devnull, "w") as null:
        subprocess.run(["jq", "-c", ".", path], stdout=null, check=True)
    return (time.monotonic() - start) * 1000


def column(values, unit, digits):
    shown = ", ".join("%.*f" % (digits, v) for v in values)
    return "%.*f %s  (runs: %s)" % (digits, median(values), unit, shown)


def main():
    build, folder, baseline = sys.argv[1], sys.argv[2], sys.argv[3]
    rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 5
    pages = int(sys.argv[5]) if len(sys.argv) > 5 else 100
    path = os.path.join(folder, "history.jsonl")
    with open(os.path.join(baseline, "commit")) as commit:
        before_name = "before (%s)" % commit.read().strip()[:7]
    builds = [(before_name, os.path.join(baseline, "bin", "TellwickHistory")),
              ("after (this build)", os.path.join(build, "bin", "TellwickHistory"))]
    runs = {name: [] for name, _ in builds}
    jq = []
    for _ in range(rounds):
        for name, program in builds:
            runs[name].append(run_viewer(build, program, folder, pages))
        jq.append(jq_ms(path))

    with open(path, "rb") as history:
        lines = sum(1 for _ in history)
    print("viewer on %.1f MB of history (%d lines), %d rounds taking turns, medians with each run:"
          % (os.path.getsize(path) / 1e6, lines, rounds))
    rows = (
        ("peak resident memory, list laid out", "peak_loaded_mb", "MB", 1),
        ("peak resident memory, after paging", "peak_mb", "MB", 1),
        ("first complete frame on screen", "first_frame_ms", "ms", 0),
        ("CPU until quiet (read, lay out, paint)", "cpu_s", "s", 2),
        ("jump to the end (End), frame", "jump_ms", "ms", 1),
    )
    for name, _ in builds:
        print("  %s" % name)
        for label, key, unit, digits in rows:
            print("    %-40s %s" % (label, column([r[key] for r in runs[name]], unit, digits)))
        frames = [f for r in runs[name] for f in r["pages"]]
        shown = sorted(f for f in frames if f >= 0)
        missed = len(frames) - len(shown)
        worst = [max(r["pages"]) for r in runs[name]]
        print("    %-40s median %.1f ms, p90 %.1f, worst %.1f  (worst per run: %s)%s"
              % ("paging frames, key to screen (%d)" % len(frames), median(shown), shown[int(len(shown) * 0.9)],
                 shown[-1], ", ".join("%.1f" % w for w in worst),
                 ", %d keys without a new frame" % missed if missed else ""))
    print("  %-42s %s" % ("jq -c . > /dev/null", column(jq, "ms", 0)))
    after = median([r["peak_mb"] for r in runs[builds[1][0]]])
    print("  peak after: %.1f MB (goal: under %d MB)" % (after, GOAL_MB))


if __name__ == "__main__":
    main()
