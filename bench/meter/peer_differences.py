#!/usr/bin/python3
"""The cases where the meter and ccusage part ways, each on its own day of
a tiny corpus, run through both: what each charges that day.

  peer_differences.py BUILD

Run after bench_meter.py has installed the peer into BUILD/ccusage.
"""

import json
import os
import subprocess
import sys
import tempfile

SONNET = "claude-sonnet-4-5-20250929"


def line(day, mid, usage, model=SONNET, request=True, kind="assistant", stamp=None, extra=None):
    entry = {"type": kind, "timestamp": stamp or "2026-10-%02dT10:00:00.000Z" % day,
             "message": {"id": mid, "role": "assistant", "usage": usage}}
    if model is not None:
        entry["message"]["model"] = model
    if request:
        entry["requestId"] = "req_" + mid
    entry.update(extra or {})
    return json.dumps(entry)


def usage(inp=0, out=0, write=0, read=0, split=None):
    u = {"input_tokens": inp, "output_tokens": out, "cache_creation_input_tokens": write, "cache_read_input_tokens": read}
    if split:
        u["cache_creation"] = {"ephemeral_5m_input_tokens": split[0], "ephemeral_1h_input_tokens": split[1]}
    return u


CASES = [
    (1, "100K cache writes of the 1-hour kind (Sonnet 4.5)", [line(1, "a", usage(write=100000, split=(0, 100000)))]),
    (2, "1M fresh input tokens in one request (Sonnet 4.5)", [line(2, "b", usage(inp=1000000))]),
    (3, "150K fresh + 100K cache-read input in one request", [line(3, "c", usage(inp=150000, read=100000))]),
    (4, "one message written twice, no requestId", [line(4, "d", usage(inp=100000), request=False)] * 2),
    (5, "usage on a line that is not an assistant reply", [line(5, "e", usage(inp=100000), kind="user")]),
    (6, "negative token count", [line(6, "f", usage(inp=-100000))]),
    (7, "fractional token count", [line(7, "g", usage(inp=100000.5))]),
    (8, "timestamp with a zone offset (+05:00)", [line(8, "h", usage(inp=100000), stamp="2026-10-08T15:00:00+05:00")]),
]


def main():
    build = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as home:
        folder = os.path.join(home, ".claude", "projects", "p")
        os.makedirs(folder)
        with open(os.path.join(folder, "s.jsonl"), "w") as out:
            for _, _, lines in CASES:
                out.write("\n".join(lines) + "\n")
        # A last line still without its line feed: half written, or whole?
        with open(os.path.join(folder, "t.jsonl"), "w") as out:
            out.write(line(9, "i", usage(inp=100000)))
        env = dict(os.environ, TZ="UTC", TELLWICK_HOME=home, HOME=home, CLAUDE_CONFIG_DIR=os.path.join(home, ".claude"))
        ours = json.loads(subprocess.run([os.path.join(build, "bin", "TellwickMeter"), "--json"], env=env,
                                         capture_output=True, check=True).stdout)
        peer = json.loads(subprocess.run([os.path.join(build, "ccusage", "node_modules", ".bin", "ccusage"), "daily",
                                          "--json", "--offline"], env=env, capture_output=True, check=True).stdout)
    theirs = {d["date"]: d["totalCost"] for d in peer["daily"]}
    print("%-55s %10s %10s" % ("case", "meter $", "ccusage $"))
    for day, title, _ in CASES + [(9, "a last line without its line feed", None)]:
        key = "2026-10-%02d" % day
        print("%-55s %10.4f %10.4f" % (title, ours["history_day"].get(key, 0.0), theirs.get(key, 0.0)))


if __name__ == "__main__":
    main()
