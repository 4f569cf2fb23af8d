"""Counts the frames a program's windows put before the compositor, as the
compositor hears of them: a window's pixels changed (a Damage event) or its
opacity changed (a property event), bunched into frames where they come
within a few milliseconds of each other. Read through the X server with
libX11 and libXdamage (ctypes), as any compositor would."""

import ctypes
import re
import select
import subprocess
import time

_PROPERTY_NOTIFY = 28
_PROPERTY_CHANGE_MASK = 1 << 22
_DAMAGE_REPORT_NON_EMPTY = 3
# Events closer together than this belong to one frame.
_SAME_FRAME = 0.008


def _libraries():
    x11 = ctypes.CDLL("libX11.so.6")
    damage = ctypes.CDLL("libXdamage.so.1")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
    x11.XPending.argtypes = [ctypes.c_void_p]
    x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
    x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    damage.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
    damage.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
    damage.XDamageCreate.restype = ctypes.c_ulong
    damage.XDamageSubtract.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
    damage.XDamageDestroy.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    return x11, damage


def windows_named(prefix):
    """The ids of the mapped top-level windows whose name starts with prefix."""
    tree = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True).stdout
    return [int(m.group(1), 16) for m in re.finditer(r"(0x[0-9a-f]+) \"%s" % re.escape(prefix), tree)]


def frames_per_second(window_ids, seconds):
    """How many frames the windows showed a second, over `seconds`."""
    x11, damage = _libraries()
    display = x11.XOpenDisplay(None)
    if not display:
        raise RuntimeError("cannot open the display")
    try:
        event_base, error_base = ctypes.c_int(), ctypes.c_int()
        if not damage.XDamageQueryExtension(display, ctypes.byref(event_base), ctypes.byref(error_base)):
            raise RuntimeError("the X server has no Damage extension")
        damages = [damage.XDamageCreate(display, window, _DAMAGE_REPORT_NON_EMPTY) for window in window_ids]
        for window in window_ids:
            x11.XSelectInput(display, window, _PROPERTY_CHANGE_MASK)
        x11.XFlush(display)
        event = ctypes.create_string_buffer(192)
        stamps = []
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            select.select([x11.XConnectionNumber(display)], [], [], 0.05)
            while x11.XPending(display):
                x11.XNextEvent(display, event)
                kind = ctypes.c_int.from_buffer(event).value & 0x7f
                if kind in (event_base.value, _PROPERTY_NOTIFY):
                    stamps.append(time.monotonic())
            # The next change to a window's pixels is reported again.
            for handle in damages:
                damage.XDamageSubtract(display, handle, 0, 0)
            x11.XFlush(display)
        for handle in damages:
            damage.XDamageDestroy(display, handle)
        frames = 0
        last = None
        for stamp in stamps:
            if last is None or stamp - last > _SAME_FRAME:
                frames += 1
            last = stamp
        return frames / seconds
    finally:
        x11.XCloseDisplay(display)
