#!/usr/bin/python3
"""CPU of the whole console over a stretch of time under the virtual display
of the calling session, with that of the tools it runs and, separately, that
of the X server, which puts every frame the console draws on screen.

An earlier build (OLD) and this one (NEW) run in turns, old, new, old, new,
so that load from other processes on the machine falls on both alike:

- on the spend home with the meter live and the agents active, shown and
  then minimised, ROUNDS times each;
- on the console tab, which asks the voice stack's tool for the floor every
  three seconds, ROUNDS times each;
- on onboarding, this build beside the one that blurs its backdrop on every
  redraw (a benchmark program of this build only), twice each.

Each figure is the median of its runs, with every run after it.

  console_cpu.py OLD NEW [SECONDS] [ROUNDS] [VERSION]
"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import desktop  # noqa: E402
from procstat import cpu_seconds, median, x_server_pid  # noqa: E402


class Meter:
    """CPU of a process (with the children it has waited for) and of the X
    server from one moment on, in % of one core."""

    def __init__(self, pid):
        self.pid = pid
        self.x = x_server_pid()
        self.start = time.monotonic()
        self.process = cpu_seconds(pid)
        self.server = cpu_seconds(self.x, children=False)

    def read(self):
        elapsed = time.monotonic() - self.start
        return (100.0 * (cpu_seconds(self.pid) - self.process) / elapsed,
                100.0 * (cpu_seconds(self.x, children=False) - self.server) / elapsed)


def measure(build, program, seconds):
    home = desktop.Home(build)
    home.env["TW_SIM_METER"] = "off"
    console = subprocess.Popen([os.path.join(build, program)], env=home.env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(4)  # start-up and the first frames
        meter = Meter(console.pid)
        time.sleep(seconds)
        return meter.read()[0]
    finally:
        console.terminate()
        console.wait()
        home.remove()


def returning_user(build, version):
    home = desktop.Home(build)
    os.makedirs(home.file(".tellwick"))
    for name, text in ((".onboarded", "onboarded"), (".lastversion", version)):
        with open(home.file(".tellwick", name), "w") as marker:
            marker.write(text)
    return home


def spend_home(build, version, seconds):
    """(console, X server) on the spend home while agents work, shown for
    SECONDS and then minimised for half as long."""
    home = returning_user(build, version)
    os.makedirs(home.file(".quillet-tts", "sim"))
    with open(home.file(".quillet-tts", "sim", "overrides.json"), "w") as overrides:
        overrides.write('{"scene": "free"}')
    console = subprocess.Popen([os.path.join(build, "bin", "Tellwick")], env=home.env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(6)
        meter = Meter(console.pid)
        time.sleep(seconds)
        shown = meter.read()
        window = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(console.pid), "--name", "Tellwick"],
                                capture_output=True, text=True).stdout.split()[0]
        subprocess.run(["xdotool", "windowminimize", "--sync", window], check=True)
        time.sleep(2)
        meter = Meter(console.pid)
        time.sleep(seconds / 2)
        return shown, meter.read()
    finally:
        console.terminate()
        console.wait()
        home.remove()


def console_tab(build, version, seconds):
    """(console, X server) on the console tab, the floor polled by running the tool."""
    home = returning_user(build, version)
    console = desktop.Program(home, "Tellwick")
    try:
        desktop.click(console.wait("push button", "Open the console: setup, the live floor, history, updates"))
        console.wait("push button", "Test the voice")
        time.sleep(4)
        meter = Meter(console.process.pid)
        time.sleep(seconds)
        return meter.read()
    finally:
        console.stop()
        home.remove()


def figure(values):
    """The median, then every run."""
    return "%5.2f  (%s)" % (median(values), ", ".join("%.2f" % v for v in values))


def side_by_side(title, old, new):
    """Lines for one scene: console, X server and their sum, old then new;
    old and new are lists of (console, X server) pairs, one per run."""
    print(title)
    for name, pick in (("console", lambda run: run[0]), ("X server", lambda run: run[1]),
                       ("both", lambda run: run[0] + run[1])):
        print("  %-9s old %s" % (name, figure([pick(run) for run in old])))
        print("  %-9s new %s" % ("", figure([pick(run) for run in new])))


def commit_of(build):
    try:
        with open(os.path.join(build, "commit")) as commit:
            return commit.read().strip()[:7]
    except OSError:
        return "this tree"


def main():
    if len(sys.argv) < 3:
        print(__doc__.strip().splitlines()[-1].strip(), file=sys.stderr)
        sys.exit(2)
    old, new = sys.argv[1], sys.argv[2]
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 30
    rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 3
    version = sys.argv[5] if len(sys.argv) > 5 else "0.1.0"
    desktop.require_display()
    print("old: %s (%s); new: %s. In %% of one core; the median, then each run in the order taken."
          % (old, commit_of(old), new))

    runs = {old: [], new: []}
    for _ in range(rounds):
        for build in (old, new):
            runs[build].append(spend_home(build, version, 2 * seconds))
    side_by_side("spend home, agents active, %d s a run:" % (2 * seconds),
                 [shown for shown, _ in runs[old]], [shown for shown, _ in runs[new]])
    side_by_side("spend home, minimised, %d s a run:" % seconds,
                 [hidden for _, hidden in runs[old]], [hidden for _, hidden in runs[new]])

    tab = {old: [], new: []}
    for _ in range(rounds):
        for build in (old, new):
            tab[build].append(console_tab(build, version, seconds))
    side_by_side("console tab, %d s a run, the tool it runs included:" % seconds, tab[old], tab[new])

    computed, naive = [], []
    for _ in range(2):
        computed.append(measure(new, "bin/Tellwick", seconds))
        naive.append(measure(new, "bench/TellwickNaiveBlur", seconds))
    print("onboarding, new build, %d s each, two runs alternating:" % seconds)
    print("  computed backdrop: %s %% of one core" % ", ".join("%.2f" % v for v in computed))
    print("  blur every redraw: %s %% of one core" % ", ".join("%.2f" % v for v in naive))
    print("  ratio of medians: %.1f" % (median(naive) / max(median(computed), 1e-9)))


if __name__ == "__main__":
    main()
