#!/usr/bin/python3
"""What the glow overlay costs the desktop, today's build beside an earlier
one, in the same session and taking turns (earlier, today's, earlier, ...)
so that load from other processes falls on both alike. Run under the
virtual display of scripts/bench.sh (1920x1080): for each backend of picom
that runs here, the CPU of the overlay, the compositor and the X server and
their sum, with the floor free (panels hidden, polling on) and while an
agent talks (the glow breathing round the whole screen); then how many
frames a second the overlay's windows put before the compositor while it
breathes, and the overlay's peak memory. Last, the time from a floor change
to the glow on screen, the two builds taking turns again.

  glow_cost.py EARLIER_BUILD BUILD [SECONDS] [ROUNDS]

EARLIER_BUILD needs only bin/TellwickGlow (bench/build_baseline.sh builds
one); both overlays run beside BUILD's simulated voice stack.
"""

import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import desktop  # noqa: E402
from glow_frames import frames_per_second, windows_named  # noqa: E402
from procstat import cpu_seconds, median, peak_kib, x_server_pid  # noqa: E402

SCENES = (("floor free", "free"), ("agent talking", "held:api-refactor"))
PARTS = ("whole desktop", "overlay", "compositor", "X server")
# Two breaths.
FRAME_SECONDS = 6.4


def start_compositor(backend):
    """picom with the backend, or None when it does not run here (the GLX
    backend needs an OpenGL driver: Mesa's software one under Xvfb)."""
    log = open(os.path.join(os.environ.get("TMPDIR", "/tmp"), "glow-cost-picom-%s.log" % backend), "w")
    picom = subprocess.Popen(["picom", "--backend", backend, "--no-fading-openclose"],
                             stdout=log, stderr=subprocess.STDOUT)
    time.sleep(2)
    if picom.poll() is not None:
        return None
    return picom


class Meter:
    """The CPU of the overlay, the compositor and the X server, in % of one
    core over a stretch of time."""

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


def run(stack, overlay, compositor, seconds):
    """One overlay beside the simulated stack: each scene's shares, frames a
    second while talking, and the overlay's peak memory in MB."""
    home = desktop.Home(stack)
    home.env["TW_SIM_METER"] = "off"
    home.tool("sim", "scene", "free")
    supervisor = subprocess.Popen(["/usr/bin/python3", os.path.join(stack, "share", "tellwick", "tellwick_supervisor.py")],
                                  env=home.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    socket_path = home.file(".quillet-tts", "floor.sock")
    desktop.wait_for("the floor server", lambda: os.path.exists(socket_path))
    glow = subprocess.Popen([overlay, socket_path], env=home.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        meter = Meter(glow.pid, compositor.pid)
        shares = {}
        for name, scene in SCENES:
            home.tool("sim", "scene", scene)
            time.sleep(4)  # the panels built and the breath under way
            shares[name] = meter.percent(seconds)
        # Apart from the CPU figures: the counting costs the X server too.
        fps = frames_per_second(windows_named("Tellwick glow"), FRAME_SECONDS)
        return shares, fps, peak_kib(glow.pid) / 1024.0
    finally:
        glow.terminate()
        glow.wait()
        supervisor.terminate()
        supervisor.wait()
        home.remove()


def spread(values, unit=" %"):
    return "%.2f%s (%s)" % (median(values), unit, ", ".join("%.2f" % v for v in values))


def measure(backend, builds, stack, seconds, rounds):
    compositor = start_compositor(backend)
    if compositor is None:
        print("picom (%s backend): does not run on this display" % backend)
        return
    try:
        results = {label: [] for label, _ in builds}
        for _ in range(rounds):
            for label, overlay in builds:
                results[label].append(run(stack, overlay, compositor, seconds))
        print("picom (%s backend), 1920x1080, %d rounds of %.0f s taking turns; %% of one core, median (each run):"
              % (backend, rounds, seconds))
        for scene, _ in SCENES:
            for label, _ in builds:
                runs = [shares[scene] for shares, _, _ in results[label]]
                print("  %s, %s: %s" % (scene, label, "; ".join(
                    "%s %s" % (part, spread([r[part] for r in runs])) for part in PARTS)))
        for label, _ in builds:
            fps = [f for _, f, _ in results[label]]
            peaks = [p for _, _, p in results[label]]
            print("  agent talking, %s: %s frames a second to the compositor (%.0f a breath); overlay peak %.1f MB"
                  % (label, spread(fps, ""), median(fps) * 3.2, median(peaks)))
        talking = {label: median([s["agent talking"]["whole desktop"] for s, _, _ in results[label]])
                   for label, _ in builds}
        (old, before), (new, after) = list(talking.items())
        print("  agent talking, whole desktop: %s %.2f %% -> %s %.2f %% (%.1fx less)"
              % (old, before, new, after, before / max(after, 0.01)))
    finally:
        compositor.terminate()
        compositor.wait()


def latency(builds, stack, rounds):
    """bench_glow_latency for each build in turn, a few rounds at a time."""
    probe = os.path.join(stack, "bench", "bench_glow_latency")
    if not os.path.exists(probe):
        print("floor change to the glow on screen: %s is built only with the tests" % probe)
        return
    compositor = start_compositor("xrender")
    if compositor is None:
        return
    try:
        print("floor change to the glow on screen (picom xrender), %d rounds of each build taking turns:" % rounds)
        for chunk in range(3):
            for label, overlay in builds:
                out = subprocess.run([probe, overlay, str(rounds // 3)],
                                     capture_output=True, text=True).stdout.splitlines()
                print("  %s: %s" % (label, out[0] if out else "no figure"))
    finally:
        compositor.terminate()
        compositor.wait()


def commit_of(folder):
    """The commit bench/build_baseline.sh built in the folder, or its name."""
    try:
        with open(os.path.join(folder, "commit")) as commit:
            return commit.read().strip()[:7]
    except OSError:
        return os.path.basename(folder)


def main():
    earlier, build = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 30
    rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 3
    builds = (("earlier (%s)" % commit_of(earlier), os.path.join(earlier, "bin", "TellwickGlow")),
              ("today's", os.path.join(build, "bin", "TellwickGlow")))
    for backend in ("xrender", "glx"):
        measure(backend, builds, build, seconds, rounds)
    latency(builds, build, 30)
    return 0


if __name__ == "__main__":
    sys.exit(main())
