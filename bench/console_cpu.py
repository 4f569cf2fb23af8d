#!/usr/bin/python3
"""CPU of the whole console over a stretch of time under the virtual display
of the calling session, with that of the tools it runs: on the onboarding
screen beside the build that blurs its backdrop on every redraw; on the spend
home with the meter live and the agents active, shown and then minimised; and
on the console tab, which asks the voice stack's tool for the floor every
three seconds.

  console_cpu.py BUILD [SECONDS] [VERSION]
"""

import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import desktop  # noqa: E402
from procstat import cpu_seconds, median  # noqa: E402



def measure(build, program, seconds):
    home = desktop.Home(build)
    home.env["TW_SIM_METER"] = "off"
    console = subprocess.Popen([os.path.join(build, program)], env=home.env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(4)  # start-up and the first frames
        start_cpu, start = cpu_seconds(console.pid), time.monotonic()
        time.sleep(seconds)
        used = cpu_seconds(console.pid) - start_cpu
        return 100.0 * used / (time.monotonic() - start)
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
    """CPU on the spend home while agents work, shown and then minimised."""
    home = returning_user(build, version)
    os.makedirs(home.file(".quillet-tts", "sim"))
    with open(home.file(".quillet-tts", "sim", "overrides.json"), "w") as overrides:
        overrides.write('{"scene": "free"}')
    console = subprocess.Popen([os.path.join(build, "bin", "Tellwick")], env=home.env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(6)
        start_cpu, start = cpu_seconds(console.pid), time.monotonic()
        time.sleep(seconds)
        shown = 100.0 * (cpu_seconds(console.pid) - start_cpu) / (time.monotonic() - start)
        window = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(console.pid), "--name", "Tellwick"],
                                capture_output=True, text=True).stdout.split()[0]
        subprocess.run(["xdotool", "windowminimize", "--sync", window], check=True)
        time.sleep(2)
        start_cpu, start = cpu_seconds(console.pid), time.monotonic()
        time.sleep(seconds / 2)
        hidden = 100.0 * (cpu_seconds(console.pid) - start_cpu) / (time.monotonic() - start)
        return shown, hidden
    finally:
        console.terminate()
        console.wait()
        home.remove()


def console_tab(build, version, seconds):
    """CPU on the console tab, the floor polled by running the tool."""
    home = returning_user(build, version)
    console = desktop.Program(home, "Tellwick")
    try:
        desktop.click(console.wait("push button", "Open the console: setup, the live floor, history, updates"))
        console.wait("push button", "Test the voice")
        time.sleep(4)
        start_cpu, start = cpu_seconds(console.process.pid), time.monotonic()
        time.sleep(seconds)
        return 100.0 * (cpu_seconds(console.process.pid) - start_cpu) / (time.monotonic() - start)
    finally:
        console.stop()
        home.remove()


def main():
    build = sys.argv[1]
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 30
    version = sys.argv[3] if len(sys.argv) > 3 else "0.1.0"
    desktop.require_display()
    shown, hidden = spend_home(build, version, 2 * seconds)
    print("console on the spend home, agents active, %d s: %.2f %% of one core; minimised, %d s: %.2f %%"
          % (2 * seconds, shown, seconds, hidden))
    print("console on the console tab, %d s: %.2f %% of one core, the tool it runs included"
          % (seconds, console_tab(build, version, seconds)))
    computed, naive = [], []
    for _ in range(2):
        computed.append(measure(build, "bin/Tellwick", seconds))
        naive.append(measure(build, "bench/TellwickNaiveBlur", seconds))
    print("console on onboarding, %d s each, two runs alternating:" % seconds)
    print("  computed backdrop: %s %% of one core" % ", ".join("%.2f" % v for v in computed))
    print("  blur every redraw: %s %% of one core" % ", ".join("%.2f" % v for v in naive))
    print("  ratio of medians: %.1f" % (median(naive) / max(median(computed), 1e-9)))


if __name__ == "__main__":
    main()
