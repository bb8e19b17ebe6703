#!/usr/bin/env python3
"""Acts on the X display as a person would, with the XTest extension.

    xinput.py click TITLE X Y      press and release the left button at X,Y of the window
    xinput.py keys KEY...          press keys: a character, or a combination like ctrl+a
    xinput.py count TITLE          print how many viewable windows carry TITLE
"""
import ctypes
import sys
import time

X = ctypes.cdll.LoadLibrary("libX11.so.6")
T = ctypes.cdll.LoadLibrary("libXtst.so.6")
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
X.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
X.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                    ctypes.c_int, ctypes.POINTER(ctypes.c_int),
                                    ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong)]
X.XStringToKeysym.restype = ctypes.c_ulong
X.XStringToKeysym.argtypes = [ctypes.c_char_p]
X.XKeysymToKeycode.restype = ctypes.c_ubyte
X.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
T.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
T.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
T.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]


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


X.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XWindowAttributes)]
ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
X.XSetErrorHandler(ERROR_HANDLER)

display = X.XOpenDisplay(None)
if not display:
    sys.exit("xinput.py: no X display")
root = X.XDefaultRootWindow(display)


def title(w):
    for prop in (b"_NET_WM_NAME", b"WM_NAME"):
        kind, fmt = ctypes.c_ulong(), ctypes.c_int()
        n, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        if X.XGetWindowProperty(display, w, X.XInternAtom(display, prop, 0), 0, 1024, 0, 0,
                                ctypes.byref(kind), ctypes.byref(fmt), ctypes.byref(n),
                                ctypes.byref(after), ctypes.byref(data)) == 0 and data.value:
            text = ctypes.string_at(data.value, n.value).decode("utf-8", "replace")
            X.XFree(data)
            return text
    return None


def windows(w):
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
    for w in windows(root):
        a = XWindowAttributes()
        if title(w) == name and X.XGetWindowAttributes(display, w, ctypes.byref(a)) and a.map_state == 2:
            out.append(w)
    return out


def click(name, x, y):
    found = viewable(name)
    if not found:
        sys.exit("xinput.py: no window " + name)
    ax, ay, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
    X.XTranslateCoordinates(display, found[0], root, x, y, ctypes.byref(ax), ctypes.byref(ay),
                            ctypes.byref(child))
    T.XTestFakeMotionEvent(display, -1, ax.value, ay.value, 0)
    X.XSync(display, 0)
    time.sleep(0.1)
    T.XTestFakeButtonEvent(display, 1, 1, 0)
    T.XTestFakeButtonEvent(display, 1, 0, 0)
    X.XSync(display, 0)
    time.sleep(0.2)


def keycode(name):
    names = {"ctrl": "Control_L", "shift": "Shift_L", "end": "End", "tab": "Tab"}
    sym = X.XStringToKeysym(names.get(name, name).encode())
    return X.XKeysymToKeycode(display, sym)


def keys(combos):
    for combo in combos:
        codes = [keycode(k) for k in combo.split("+")]
        for c in codes:
            T.XTestFakeKeyEvent(display, c, 1, 0)
        for c in reversed(codes):
            T.XTestFakeKeyEvent(display, c, 0, 0)
        X.XSync(display, 0)
        time.sleep(0.05)


cmd = sys.argv[1] if len(sys.argv) > 1 else ""
if cmd == "click":
    click(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
elif cmd == "keys":
    keys(sys.argv[2:])
elif cmd == "count":
    print(len(viewable(sys.argv[2])))
else:
    sys.exit(__doc__)
