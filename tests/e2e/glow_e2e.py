#!/usr/bin/python3
"""The built glow overlay against the simulated floor server, on the virtual
display: nothing while the floor is free; the cyan line round the screen
and the speaker's pill while an agent talks; clicks going through to the
windows below; "Interrupt & Reply" turning the line green with the live
transcript; "Send now" reaching the voice stack; a second monitor getting
its own panels; and, without a compositor (from the start, or one that ends
while the glow is lit), a glow that never blacks out the screen."""

import ctypes
import json
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop  # noqa: E402

BUILD = sys.argv[1]
SHOTS = os.path.join(BUILD, "screenshots", "e2e")
# The root window's colour (xsetroot below), as the screen shows it with no
# compositor; a compositor may paint the bare root differently.
DESKTOP = (0x5a, 0x7e, 0xa8)


def root_size():
    out = subprocess.run(["xwininfo", "-root"], capture_output=True, text=True, check=True).stdout
    return int(re.search(r"Width: (\d+)", out).group(1)), int(re.search(r"Height: (\d+)", out).group(1))


def panels(kind):
    """The overlay's mapped panels of a kind ("glow" or "live transcript"):
    a list of (x, y, width, height)."""
    # A window that goes while xwininfo walks the tree makes it fail: ask again.
    tree = desktop.wait_for("the window tree", lambda: (lambda run: run.returncode == 0 and run.stdout)(
        subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True)), timeout=5, interval=0.05)
    found = []
    for match in re.finditer(r"(0x[0-9a-f]+) \"Tellwick %s[^\"]*\".*?(\d+)x(\d+)\+(-?\d+)\+(-?\d+)" % kind, tree):
        info = subprocess.run(["xwininfo", "-id", match.group(1)], capture_output=True, text=True).stdout
        if "IsViewable" in info:
            w, h, x, y = (int(match.group(i)) for i in range(2, 6))
            found.append((x, y, w, h))
    return sorted(found)


def bounds(frames):
    """The smallest rectangle holding all the frames, as (x, y, width, height)."""
    if not frames:
        return None
    left = min(x for x, _, _, _ in frames)
    top = min(y for _, y, _, _ in frames)
    right = max(x + w for x, _, w, _ in frames)
    bottom = max(y + h for _, y, _, h in frames)
    return (left, top, right - left, bottom - top)


def edge_glows(screens):
    """Whether the glow shows over a compositor on each of the screens (a
    list of (x, y, width, height)): eight windows along each one's edges,
    none reaching its middle."""
    frames = panels("glow")
    if len(frames) != 8 * len(screens):
        return False
    for x, y, w, h in screens:
        mine = [f for f in frames if x <= f[0] < x + w]
        middle = (x + w // 2, y + h // 2)
        if len(mine) != 8 or bounds(mine) != (x, y, w, h):
            return False
        if any(fx <= middle[0] < fx + fw and fy <= middle[1] < fy + fh for fx, fy, fw, fh in mine):
            return False
    return True


def shot(name):
    path = desktop.screenshot(os.path.join(SHOTS, "glow-%s.png" % name))
    out = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    width, _ = root_size()
    return lambda x, y: tuple(out[(y * width + x) * 3:(y * width + x) * 3 + 3])


def shot_until(name, checks, timeout=15.0):
    """Screenshots until every (x, y, test) of checks holds: a panel may be
    mapped a little before its first frame reaches the screen."""
    deadline = time.monotonic() + timeout
    while True:
        pixel = shot(name)
        failing = [(x, y, pixel(x, y)) for x, y, test in checks if not test(pixel(x, y))]
        if not failing:
            return pixel
        if time.monotonic() > deadline:
            raise AssertionError("%s: %r" % (name, failing))
        time.sleep(0.3)  # paces the screenshots; the deadline above ends the wait


def near(colour, expected, tolerance=6):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, expected))


def cyan(colour):
    r, g, b = colour
    return b > 200 and g > 150 and r < 130 and b > r + 80


def green(colour):
    r, g, b = colour
    return g > 200 and g > b + 40 and g > r + 80


def sim_state(home):
    try:
        with open(home.file(".quillet-tts", "sim", "state.json")) as state:
            return json.load(state)
    except (OSError, ValueError):
        return {}


def floor_requests(home):
    """How many requests the simulated floor server has answered: the
    overlay's polls."""
    return sim_state(home).get("floor_requests", 0)


def wait_for_polls(home, count):
    """Waits until the overlay has asked the floor server `count` more
    times."""
    start = floor_requests(home)
    desktop.wait_for("%d more polls of the floor server" % count, lambda: floor_requests(home) >= start + count)


def compositor_running():
    """Whether a compositor holds the screen's compositing selection: what
    the overlay itself asks the X server."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XGetSelectionOwner.restype = ctypes.c_ulong
    x11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        raise AssertionError("cannot open the display")
    try:
        return x11.XGetSelectionOwner(display, x11.XInternAtom(display, b"_NET_WM_CM_S0", 0)) != 0
    finally:
        x11.XCloseDisplay(display)


class Clicks:
    """A plain window that records the button presses it receives."""

    def __init__(self, home, name, x, y, w, h):
        self.path = home.file(name + ".events")
        self.out = open(self.path, "w")
        geometry = "%dx%d+%d+%d" % (w, h, x, y)
        self.process = subprocess.Popen(["stdbuf", "-oL", "xev", "-name", name, "-geometry", geometry, "-event", "button"],
                                        stdout=self.out, stderr=subprocess.DEVNULL)
        search = ["xdotool", "search", "--sync", "--name", "^%s$" % name]
        window = subprocess.run(search, capture_output=True, text=True, timeout=10).stdout.split()[0]
        subprocess.run(["xdotool", "windowmove", "--sync", window, str(x), str(y)], check=False, timeout=10)

    def presses(self):
        with open(self.path) as events:
            return events.read().count("ButtonPress")

    def stop(self):
        self.process.terminate()
        self.process.wait()
        self.out.close()


def focus():
    return subprocess.run(["xdotool", "getwindowfocus"], capture_output=True, text=True).stdout.strip()


def click_at(x, y):
    subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y)], check=True)
    subprocess.run(["xdotool", "click", "1"], check=True)


def blooming(colour, desk):
    """The soft cyan glow laid over the desktop's colour."""
    r, g, b = colour
    return g >= desk[1] + 10 and b >= desk[2] + 10 and b > r + 20


def start_picom():
    """Starts a compositor and waits until it has claimed the screen."""
    picom = subprocess.Popen(["picom", "--backend", "xrender", "--no-fading-openclose"],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    desktop.wait_for("the compositor", lambda: compositor_running() or picom.poll() is not None, 10)
    assert picom.poll() is None, "picom ended with %r" % picom.returncode
    return picom


def stop_picom(picom, kill=False):
    """Ends the compositor (killed, as a crash would end it, or asked to)
    and waits until the screen has no compositor."""
    if kill:
        picom.kill()
    else:
        picom.terminate()
    picom.wait()
    desktop.wait_for("the compositor to let the screen go", lambda: not compositor_running(), 10)


def poll_thread_running(process):
    """Whether the overlay's poll thread has started (Linux keeps the first
    15 characters of a thread's name)."""
    if process.poll() is not None:
        raise AssertionError("the overlay ended early with %r" % process.returncode)
    try:
        tasks = os.listdir("/proc/%d/task" % process.pid)
    except OSError:
        return False
    for task in tasks:
        try:
            with open("/proc/%d/task/%s/comm" % (process.pid, task)) as comm:
                if comm.read().strip() == "tellwick.glow.p":
                    return True
        except OSError:
            continue
    return False


def startup_message():
    """The line on standard error when no socket is given, and only then."""
    glow = os.path.join(BUILD, "bin", "TellwickGlow")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", TELLWICK_HOME="/nonexistent-home")
    message = "tellwick-glow: no floor socket path given (argv[1]); overlay sits idle\n"
    for args, preview, expected in (([], None, message), ([""], None, message), ([], "", ""), (["/tmp/x.sock"], None, "")):
        run_env = dict(env)
        run_env.pop("TW_GLOW_PREVIEW_STATE", None)
        if preview is not None:
            run_env["TW_GLOW_PREVIEW_STATE"] = preview
        process = subprocess.Popen([glow, *args], env=run_env, stderr=subprocess.PIPE, stdout=subprocess.DEVNULL)
        # The line comes first thing, before the poller starts: once its
        # thread runs, the line has been written or never will be.
        desktop.wait_for("the overlay's poll thread", lambda: poll_thread_running(process), 10)
        process.terminate()
        err = process.communicate(timeout=10)[1].decode()
        lines = [line + "\n" for line in err.splitlines() if line.startswith("tellwick-glow")]
        assert "".join(lines) == expected, (args, preview, err)


def main():
    desktop.require_display()
    startup_message()
    width, height = root_size()
    home = desktop.Home(BUILD)
    home.env.update(TW_SIM_METER="off")
    home.tool("sim", "scene", "free")
    subprocess.run(["xsetroot", "-solid", "#5a7ea8"], check=True)
    supervisor = subprocess.Popen(["/usr/bin/python3", os.path.join(BUILD, "share", "tellwick", "tellwick_supervisor.py")],
                                  env=home.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    socket_path = home.file(".quillet-tts", "floor.sock")
    desktop.wait_for("the floor server", lambda: os.path.exists(socket_path))
    picom = start_picom()
    glow = desktop.Program(home, "TellwickGlow", socket_path)
    helpers = []
    try:
        # Free: nothing shows, however often the overlay asks.
        wait_for_polls(home, 5)
        assert panels("glow") == [] and panels("live transcript") == []
        pixel = shot("01-free")
        desk = pixel(width // 2, height // 2)  # the desktop's colour: what must stay visible
        assert near(pixel(width // 2, 4), desk), pixel(width // 2, 4)

        # Windows of another program below the overlay; one has the focus.
        edge = Clicks(home, "below-edge", 0, height // 2 - 150, 300, 300)
        middle = Clicks(home, "below-middle", (width - 700) // 2, 120, 700, 300)
        helpers += [edge, middle]
        focused = desktop.wait_for("a focused window", focus)

        # Held: the line where the outline runs, the pill 38 below the top,
        # and the focus where it was.
        home.tool("sim", "scene", "held:api-refactor")
        desktop.wait_for("the glow", lambda: edge_glows([(0, 0, width, height)]))
        hud = desktop.wait_for("the heads-up panel", lambda: panels("live transcript"))
        assert hud == [((width - 656) // 2, 38, 656, 176)], hud
        pixel = shot_until("02-held", [(x, y, cyan) for x, y in (
            (width // 2, 4), (8, height // 2), (width - 9, height // 2), (width // 2, height - 9))])
        assert near(pixel(width // 2, height // 2), desk)
        # The line breathes: over a breath its brightness (r + g + b) swings
        # by about 55, the sharp line going from half to full strength,
        # although over a compositor the overlay draws it only once and the
        # breath is its windows' opacity.
        lines = []
        start = time.monotonic()
        while time.monotonic() - start < 3.4:
            lines.append(sum(shot("02-breath")(width // 2, 4)))
        assert max(lines) - min(lines) > 30, lines
        glow.wait("push button", "Interrupt & Reply")
        assert focus() == focused, "the overlay took the focus"

        # Clicks reach the windows below: through the glow on the left edge,
        # and through the see-through part of the heads-up panel.
        click_at(8, height // 2)
        click_at(width // 2 - 300, 200)
        desktop.wait_for("the click through the glow", lambda: edge.presses() >= 1, 5)
        desktop.wait_for("the click through the panel", lambda: middle.presses() >= 1, 5)
        for helper in helpers:
            helper.stop()
        helpers = []

        # Interrupt & Reply: the floor server hears the barge, the line turns
        # green and the words come in.
        desktop.click(glow.wait("push button", "Interrupt & Reply"))
        send = glow.wait("push button", "Send now", timeout=20)
        shot_until("03-barge", [(width // 2, 4, green)])
        desktop.click(send)
        desktop.wait_for("the send request", lambda: sim_state(home).get("control_listen_stop") == "stop")

        # A second monitor gets its own pair of panels, and loses it again.
        home.tool("sim", "scene", "held:docs-writer")
        glow.wait("push button", "Interrupt & Reply", timeout=20)  # the words went; the agent talks again
        half = width // 2
        subprocess.run(["xrandr", "--setmonitor", "tw-left", "%d/254x%d/286+0+0" % (half, height), "screen"], check=True)
        subprocess.run(["xrandr", "--setmonitor", "tw-right", "%d/254x%d/286+%d+0" % (width - half, height, half), "none"],
                       check=True)
        try:
            desktop.wait_for("two glows", lambda: edge_glows([(0, 0, half, height), (half, 0, width - half, height)]))
            desktop.wait_for("two heads-up panels", lambda: len(panels("live transcript")) == 2)
            shot_until("04-two-monitors", [(half - 9, height // 2, cyan), (half + 8, height // 2, cyan)])
        finally:
            subprocess.run(["xrandr", "--delmonitor", "tw-right"], check=False)
            subprocess.run(["xrandr", "--delmonitor", "tw-left"], check=False)
        desktop.wait_for("one glow again", lambda: edge_glows([(0, 0, width, height)]))
        assert len(panels("live transcript")) == 1

        # The compositor ends while the glow is lit: the glow falls back to
        # its bare line at once, with the floor unchanged, so the screen
        # behind shows again within moments instead of staying black. A
        # compositor that starts again brings the soft glow back.
        bloom_probes = ((width - 20, height // 2), (width // 2, height - 20))
        shot_until("05-compositor", [(x, y, lambda c: blooming(c, desk)) for x, y in bloom_probes])
        stop_picom(picom, kill=True)  # as a crash would end it
        shot_until("06-compositor-gone", [
            (width // 2, height // 2, lambda c: near(c, DESKTOP)),
            (width // 2 - 300, 150, lambda c: near(c, DESKTOP)),  # beside the pill, inside its panel
            (width // 2, 4, cyan),
            (8, height // 2, cyan),
        ] + [(x, y, lambda c: near(c, DESKTOP)) for x, y in bloom_probes], timeout=2.0)
        assert panels("glow") == [(0, 0, width, height)], panels("glow")
        picom = start_picom()
        shot_until("07-compositor-back", [(x, y, lambda c: blooming(c, desk)) for x, y in bloom_probes], timeout=10.0)

        # Without a compositor the glow is cut down to its line: the screen
        # behind stays as it was.
        home.tool("sim", "scene", "free")
        desktop.wait_for("the glow to go", lambda: panels("glow") == [])
        stop_picom(picom)
        # The bare screen as it shows without a compositor.
        bare = shot_until("08-no-compositor-free", [(width // 2, height // 2, lambda c: near(c, DESKTOP))])
        desk = bare(width // 2, height // 2)
        home.tool("sim", "scene", "held:api-refactor")
        desktop.wait_for("the glow without a compositor", lambda: panels("glow") == [(0, 0, width, height)])
        pixel = shot_until("08-no-compositor", [(width // 2, 4, cyan)])
        assert near(pixel(width // 2, height // 2), desk), pixel(width // 2, height // 2)
        assert near(pixel(width // 2, 30), desk), pixel(width // 2, 30)
        assert near(pixel(width // 2 - 300, 150), desk)  # beside the pill, inside its panel

        home.tool("sim", "scene", "free")
        desktop.wait_for("the glow to go", lambda: panels("glow") == [] and panels("live transcript") == [])
        assert glow.running()

        # Tunables that leave no line to draw: without a compositor the
        # glow panel stays hidden instead of covering the screen.
        glow.stop()
        saved = dict(home.env)
        home.env.update(TW_GLOW_INSET="nan", TW_GLOW_RADIUS="inf")
        glow = desktop.Program(home, "TellwickGlow", socket_path)
        home.env = saved
        home.tool("sim", "scene", "held:api-refactor")
        desktop.wait_for("the heads-up panel", lambda: panels("live transcript"))
        # The overlay decides on its glow panels before it shows its heads-up
        # panels; a few polls with the floor held later, still no glow panel.
        wait_for_polls(home, 3)
        assert panels("glow") == [], panels("glow")
        pixel = shot("09-no-line")
        for x, y in ((width // 2, height // 2), (width // 2, 4), (8, height // 2)):
            assert near(pixel(x, y), desk), ((x, y), pixel(x, y))
        home.tool("sim", "scene", "free")
        desktop.wait_for("the heads-up panel to go", lambda: panels("live transcript") == [])
        assert glow.running()
        print("glow end to end: passed")
        return 0
    finally:
        for helper in helpers:
            helper.stop()
        glow.stop()
        if picom.poll() is None:
            picom.terminate()
            picom.wait()
        supervisor.terminate()
        supervisor.wait()
        subprocess.run(["xsetroot", "-solid", "black"], check=False)
        home.remove()


if __name__ == "__main__":
    sys.exit(main())
