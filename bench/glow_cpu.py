#!/usr/bin/python3
"""CPU and memory of the glow overlay under the virtual display of the
calling session, with a compositor (picom) as on a desktop: over a stretch
with the floor free (panels hidden, polling on), then while an agent talks
(the glow breathing on the whole screen), beside the build that blurs its
glow on every frame. Peak memory is the process's high-water mark.

  glow_cpu.py BUILD [SECONDS]
"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import desktop  # noqa: E402
from procstat import cpu_seconds, peak_kib  # noqa: E402


def cpu_percent(pid, seconds):
    start_cpu, start = cpu_seconds(pid), time.monotonic()
    time.sleep(seconds)
    return 100.0 * (cpu_seconds(pid) - start_cpu) / (time.monotonic() - start)


def run(build, program, scenes, seconds):
    """Starts the overlay beside the simulated stack, then measures each
    scene in turn; returns the CPU percentages and the peak memory."""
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
        results = []
        for scene in scenes:
            home.tool("sim", "scene", scene)
            time.sleep(4)
            results.append(cpu_percent(glow.pid, seconds))
        return results, peak_kib(glow.pid) / 1024.0
    finally:
        glow.terminate()
        glow.wait()
        supervisor.terminate()
        supervisor.wait()
        home.remove()


def main():
    build = sys.argv[1]
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 60
    picom = subprocess.Popen(["picom", "--backend", "xrender", "--no-fading-openclose"],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1.5)
    try:
        (idle, talking), peak = run(build, "bin/TellwickGlow", ("free", "held:api-refactor"), seconds)
        print("overlay, floor free:      %.2f %% of one core over %.0f s (goal < 0.5 %%)" % (idle, seconds))
        print("overlay, agent talking:   %.2f %% of one core over %.0f s (goal < 8 %%)" % (talking, seconds))
        print("overlay, peak memory:     %.1f MB (goal < 60 MB)" % peak)
        (naive,), naive_peak = run(build, "bench/TellwickGlowNaiveBlur", ("held:api-refactor",), min(seconds, 30))
        print("blur on every frame:      %.2f %% of one core, peak %.1f MB; ratio %.0fx" % (
            naive, naive_peak, naive / max(talking, 0.01)))
    finally:
        picom.terminate()
        picom.wait()
    return 0


if __name__ == "__main__":
    sys.exit(main())
