#!/usr/bin/python3
"""What the glow overlay costs the desktop, under the virtual display of the
calling session with a compositor (picom) as on a desktop. The overlay asks
for frames; the compositor and the X server do the compositing it causes, so
each figure is the CPU of all three together (and each on its own): with the
floor free (panels hidden, polling on), and while an agent talks (the glow
breathing round the whole screen). The builds that blur on every frame are
measured in the same run, for the same time, taking turns with ours: the one
that blurs only its edge strips again every frame shows what the cache buys,
the one that blurs the whole screen what the strips buy. Peak memory is the
overlay's high-water mark.

  glow_cpu.py BUILD [SECONDS] [ROUNDS]
"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import desktop  # noqa: E402
from procstat import cpu_seconds, median, peak_kib, x_server_pid  # noqa: E402

# What is compared: ours, and the simple alternatives a competent engineer
# might write.
BUILDS = (
    ("ours: strips blurred once, kept", "bin/TellwickGlow"),
    ("strips blurred every frame", "bench/TellwickGlowStripsEveryFrame"),
    ("whole screen blurred every frame", "bench/TellwickGlowNaiveBlur"),
)


class Desktop:
    """The overlay, the compositor and the X server: their CPU together."""

    def __init__(self, overlay, compositor):
        self.pids = {"overlay": overlay, "compositor": compositor, "X server": x_server_pid()}

    def sample(self):
        return {name: cpu_seconds(pid) for name, pid in self.pids.items()}

    def percent(self, seconds):
        before, start = self.sample(), time.monotonic()
        time.sleep(seconds)
        after, elapsed = self.sample(), time.monotonic() - start
        shares = {name: 100.0 * (after[name] - before[name]) / elapsed for name in self.pids}
        shares["whole desktop"] = sum(shares.values())
        return shares


def run(build, program, compositor, scenes, seconds):
    """Starts the overlay beside the simulated stack, measures each scene in
    turn; returns the shares of each scene and the overlay's peak memory."""
    home = desktop.Home(build)
    home.env["TW_SIM_METER"] = "off"
    home.tool("sim", "scene", "free")
    supervisor = subprocess.Popen(["/usr/bin/python3", os.path.join(build, "share", "tellwick", "tellwick_supervisor.py")],
                                  env=home.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    socket_path = home.file(".quillet-tts", "floor.sock")
    desktop.wait_for("the floor server", lambda: os.path.exists(socket_path))
    glow = subprocess.Popen([os.path.join(build, program), socket_path], env=home.env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        meter = Desktop(glow.pid, compositor.pid)
        results = []
        for scene in scenes:
            home.tool("sim", "scene", scene)
            time.sleep(4)  # the panels built and the breath under way
            results.append(meter.percent(seconds))
        return results, peak_kib(glow.pid) / 1024.0
    finally:
        glow.terminate()
        glow.wait()
        supervisor.terminate()
        supervisor.wait()
        home.remove()


def describe(runs):
    parts = []
    for name in ("whole desktop", "overlay", "compositor", "X server"):
        values = [r[name] for r in runs]
        parts.append("%s %.2f %% (%s)" % (name, median(values), ", ".join("%.2f" % v for v in values)))
    return "; ".join(parts)


def main():
    build = sys.argv[1]
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 60
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 2
    backend = os.environ.get("TELLWICK_PICOM_BACKEND", "xrender")
    compositor = subprocess.Popen(["picom", "--backend", backend, "--no-fading-openclose"],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1.5)
    try:
        free, talking, peaks = [], {name: [] for name, _ in BUILDS}, {}
        for _ in range(rounds):
            for name, program in BUILDS:
                scenes = ("free", "held:api-refactor") if program == BUILDS[0][1] else ("held:api-refactor",)
                shares, peaks[name] = run(build, program, compositor, scenes, seconds)
                if len(shares) == 2:
                    free.append(shares[0])
                talking[name].append(shares[-1])
        print("picom (%s backend), %d rounds of %.0f s each, medians of %% of one core (each run):" % (backend, rounds, seconds))
        print("  floor free, ours: %s" % describe(free))
        ours = median([r["whole desktop"] for r in talking[BUILDS[0][0]]])
        for name, _ in BUILDS:
            whole = median([r["whole desktop"] for r in talking[name]])
            print("  agent talking, %s: %s; overlay peak %.1f MB; %.1fx ours" % (
                name, describe(talking[name]), peaks[name], whole / max(ours, 0.01)))
    finally:
        compositor.terminate()
        compositor.wait()
    return 0


if __name__ == "__main__":
    sys.exit(main())
