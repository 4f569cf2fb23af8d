#!/usr/bin/python3
"""How the breathing glow looks on screen, an earlier build beside today's:
each overlay in turn shows the talking glow (preview mode, no floor server)
under the session's compositor, and the top-left corner of the screen (the
corner's curve, the top and the left line and their bloom) is read back from
the X server as fast as it can be for two breaths. From each build the
frames at the faintest, the middle and the brightest moment of the breath
(by the top line's brightness) go side by side into a PNG, with their
difference magnified eight times; the figures say how far apart they are.

  glow_look.py EARLIER_BUILD BUILD OUT.png

Run under scripts/bench.sh's display with picom running.
"""

import ctypes
import os
import subprocess
import sys
import tempfile
import time

CROP = (0, 0, 260, 150)  # x, y, width, height
LINE = (140, 4)  # on the top line, inside the crop
SECONDS = 6.4


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class Screen:
    """Reads pixels of the root window, as the screen shows them."""

    def __init__(self):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x11.XGetImage.restype = ctypes.POINTER(XImage)
        self.x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                       ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x11.XDestroyImage = None  # a macro in Xlib; the image is freed through its own function table
        self.x11.XFree.argtypes = [ctypes.c_void_p]
        self.display = self.x11.XOpenDisplay(None)
        if not self.display:
            raise RuntimeError("cannot open the display")
        self.root = self.x11.XDefaultRootWindow(self.display)

    def grab(self):
        """The crop as rows of (r, g, b) tuples."""
        x, y, w, h = CROP
        image = self.x11.XGetImage(self.display, self.root, x, y, w, h, 0xffffffff, 2)  # ZPixmap
        if not image:
            raise RuntimeError("cannot read the screen")
        im = image.contents
        stride = im.bytes_per_line
        raw = ctypes.string_at(im.data, stride * h)
        # The data and the structure; Xlib allocated both with malloc.
        self.x11.XFree(im.data)
        self.x11.XFree(image)
        return [[(raw[r * stride + c * 4 + 2], raw[r * stride + c * 4 + 1], raw[r * stride + c * 4])
                 for c in range(w)] for r in range(h)]


def capture(screen, overlay):
    home = tempfile.mkdtemp(prefix="tellwick-look-")
    env = dict(os.environ, TELLWICK_HOME=home, TW_GLOW_PREVIEW_STATE="talking")
    glow = subprocess.Popen([overlay], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(2.5)  # shown, and the first change of state over
        frames = []
        end = time.monotonic() + SECONDS
        while time.monotonic() < end:
            frames.append(screen.grab())
        return frames
    finally:
        glow.terminate()
        glow.wait()
        subprocess.run(["rm", "-rf", home], check=False)


def brightness(frame):
    r, g, b = frame[LINE[1]][LINE[0]]
    return r + g + b


def difference(a, b):
    return max(abs(p - q) for ra, rb in zip(a, b) for pa, pb in zip(ra, rb) for p, q in zip(pa, pb))


def main():
    earlier, build, out = sys.argv[1], sys.argv[2], sys.argv[3]
    screen = Screen()
    old = capture(screen, os.path.join(earlier, "bin", "TellwickGlow"))
    new = capture(screen, os.path.join(build, "bin", "TellwickGlow"))
    for name, frames in (("earlier", old), ("today's", new)):
        values = [brightness(f) for f in frames]
        print("  %s: %d reads in %.1f s; the top line's brightness (r+g+b) from %d to %d"
              % (name, len(frames), SECONDS, min(values), max(values)))
    rows = []
    low, high = min(brightness(f) for f in old), max(brightness(f) for f in old)
    for label, target in (("faintest", low), ("middle", (low + high) // 2), ("brightest", high)):
        a = min(old, key=lambda f: abs(brightness(f) - target))
        b = min(new, key=lambda f: abs(brightness(f) - brightness(a)))
        print("  %s moment: line %d earlier, %d today; largest difference of any pixel's channel in the corner: %d of 255"
              % (label, brightness(a), brightness(b), difference(a, b)))
        diff = [[tuple(min(255, 8 * abs(p - q)) for p, q in zip(pa, pb)) for pa, pb in zip(ra, rb)] for ra, rb in zip(a, b)]
        gap = [[(255, 255, 255)] * 8 for _ in range(CROP[3])]
        rows.append([ra + ga + rb + gb + rd for ra, ga, rb, gb, rd in zip(a, gap, b, gap, diff)])
    width = len(rows[0][0])
    blank = [[(255, 255, 255)] * width for _ in range(8)]
    picture = rows[0] + blank + rows[1] + blank + rows[2]
    raw = bytes(channel for row in picture for pixel in row for channel in pixel)
    subprocess.run(["convert", "-size", "%dx%d" % (width, len(picture)), "-depth", "8", "rgb:-", "-scale", "200%", out],
                   input=raw, check=True)
    print("  side by side (rows: faintest, middle, brightest; columns: earlier, today's, difference x8): %s" % out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
