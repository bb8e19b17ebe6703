#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The quenmarrow developers
"""Looks at the X display from outside, as a person would, for the demo check.

    xwin.py wait TITLE [SECONDS]   until a window titled TITLE is viewable (exit 1: never)
    xwin.py shown TITLE            exit 0 when a window titled TITLE is viewable now
    xwin.py close TITLE            ask each such window to close (the title bar's close)
    xwin.py shot FILE.png          the whole screen as a PNG
    xwin.py count TITLE            print how many viewable windows carry TITLE
    xwin.py click TITLE X Y        press and release the left button at X,Y of the window
    xwin.py keys KEY...            press keys: a character, or a combination like ctrl+a
"""
import ctypes
import struct
import sys
import time
import zlib

X = ctypes.cdll.LoadLibrary("libX11.so.6")
X.XOpenDisplay.restype = ctypes.c_void_p
X.XOpenDisplay.argtypes = [ctypes.c_char_p]
X.XDefaultRootWindow.restype = ctypes.c_ulong
X.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
X.XInternAtom.restype = ctypes.c_ulong
X.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
X.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                         ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                         ctypes.POINTER(ctypes.c_uint)]
X.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long,
                                 ctypes.c_long, ctypes.c_int, ctypes.c_ulong,
                                 ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
                                 ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.c_void_p)]
X.XFree.argtypes = [ctypes.c_void_p]
X.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
X.XFlush.argtypes = [ctypes.c_void_p]
X.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
X.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                    ctypes.c_int, ctypes.POINTER(ctypes.c_int),
                                    ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong)]
X.XStringToKeysym.restype = ctypes.c_ulong
X.XStringToKeysym.argtypes = [ctypes.c_char_p]
X.XKeysymToKeycode.restype = ctypes.c_ubyte
X.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("border_width", ctypes.c_int), ("depth", ctypes.c_int),
                ("visual", ctypes.c_void_p), ("root", ctypes.c_ulong), ("c_class", ctypes.c_int),
                ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
                ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
                ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5), ("pad", ctypes.c_char * 96)]


X.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XWindowAttributes)]
IS_VIEWABLE = 2
CLIENT_MESSAGE = 33

# Windows come and go while we look: an X error about one must not end the check.
ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
X.XSetErrorHandler(ERROR_HANDLER)

display = X.XOpenDisplay(None)
if not display:
    sys.exit("xwin.py: no X display")
root = X.XDefaultRootWindow(display)


def atom(name):
    return X.XInternAtom(display, name.encode(), 0)


def title(w):
    for prop in ("_NET_WM_NAME", "WM_NAME"):
        kind, fmt = ctypes.c_ulong(), ctypes.c_int()
        n, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        if X.XGetWindowProperty(display, w, atom(prop), 0, 1024, 0, 0, ctypes.byref(kind),
                                ctypes.byref(fmt), ctypes.byref(n), ctypes.byref(after),
                                ctypes.byref(data)) == 0 and data.value:
            text = ctypes.string_at(data.value, n.value).decode("utf-8", "replace")
            X.XFree(data)
            return text
    return None


def windows(w=None):
    w = root if w is None else w
    r, p = ctypes.c_ulong(), ctypes.c_ulong()
    kids, n = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
    if not X.XQueryTree(display, w, ctypes.byref(r), ctypes.byref(p), ctypes.byref(kids), ctypes.byref(n)):
        return []
    found = [kids[i] for i in range(n.value)]
    if kids:
        X.XFree(kids)
    return found + [g for c in found for g in windows(c)]


def viewable(name):
    out = []
    for w in windows():
        a = XWindowAttributes()
        if title(w) == name and X.XGetWindowAttributes(display, w, ctypes.byref(a)) and a.map_state == IS_VIEWABLE:
            out.append(w)
    return out


def close(name):
    for w in viewable(name):
        e = XClientMessageEvent(type=CLIENT_MESSAGE, send_event=1, display=display, window=w,
                                message_type=atom("WM_PROTOCOLS"), format=32)
        e.data[0] = atom("WM_DELETE_WINDOW")
        e.data[1] = 0  # CurrentTime
        X.XSendEvent(display, w, 0, 0, ctypes.byref(e))
    X.XSync(display, 0)


def shot(path):
    class XImage(ctypes.Structure):
        _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                    ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                    ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                    ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                    ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]
    a = XWindowAttributes()
    X.XGetWindowAttributes(display, root, ctypes.byref(a))
    X.XGetImage.restype = ctypes.POINTER(XImage)
    X.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                            ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    img = X.XGetImage(display, root, 0, 0, a.width, a.height, 0xFFFFFFFF, 2).contents  # ZPixmap
    if img.bits_per_pixel != 32:
        sys.exit("xwin.py: only 32-bit screens are captured")
    raw = ctypes.string_at(img.data, img.bytes_per_line * img.height)
    rows = b"".join(b"\0" + bytes(raw[y * img.bytes_per_line + x * 4 + c]
                                  for x in range(img.width) for c in (2, 1, 0))
                    for y in range(img.height))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", img.width, img.height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def xtest():
    # Loaded only for the commands that act: looking needs no XTest.
    t = ctypes.cdll.LoadLibrary("libXtst.so.6")
    t.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
    t.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    t.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    return t


def click(name, x, y):
    found = viewable(name)
    if not found:
        sys.exit("xwin.py: no window " + name)
    t = xtest()
    ax, ay, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
    X.XTranslateCoordinates(display, found[0], root, x, y, ctypes.byref(ax), ctypes.byref(ay),
                            ctypes.byref(child))
    t.XTestFakeMotionEvent(display, -1, ax.value, ay.value, 0)
    X.XSync(display, 0)
    time.sleep(0.1)
    t.XTestFakeButtonEvent(display, 1, 1, 0)
    t.XTestFakeButtonEvent(display, 1, 0, 0)
    X.XSync(display, 0)
    time.sleep(0.2)


def keycode(name):
    names = {"ctrl": "Control_L", "shift": "Shift_L", "end": "End", "tab": "Tab"}
    sym = X.XStringToKeysym(names.get(name, name).encode())
    return X.XKeysymToKeycode(display, sym)


def keys(combos):
    t = xtest()
    for combo in combos:
        codes = [keycode(k) for k in combo.split("+")]
        for c in codes:
            t.XTestFakeKeyEvent(display, c, 1, 0)
        for c in reversed(codes):
            t.XTestFakeKeyEvent(display, c, 0, 0)
        X.XSync(display, 0)
        time.sleep(0.05)


cmd = sys.argv[1] if len(sys.argv) > 1 else ""
if cmd == "wait":
    deadline = time.monotonic() + (float(sys.argv[3]) if len(sys.argv) > 3 else 60)
    while time.monotonic() < deadline:
        if viewable(sys.argv[2]):
            sys.exit(0)
        time.sleep(0.1)
    sys.exit(1)
elif cmd == "shown":
    sys.exit(0 if viewable(sys.argv[2]) else 1)
elif cmd == "close":
    close(sys.argv[2])
elif cmd == "shot":
    shot(sys.argv[2])
elif cmd == "count":
    print(len(viewable(sys.argv[2])))
elif cmd == "click":
    click(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
elif cmd == "keys":
    keys(sys.argv[2:])
else:
    sys.exit(__doc__)
