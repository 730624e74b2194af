#!/usr/bin/env python3
"""Waits until the X server delivers a press of a key to a window: the game
sees every X event in the order the server sent it, so once this has seen the
press, any input sent afterwards reaches the game after it. Exits 0 when the
press came, 1 (saying so) after the time limit.
Usage: wait_for_key_press.py WINDOW-ID KEYSYM-NAME [SECONDS]"""
import ctypes
import select
import sys
import time

xlib = ctypes.cdll.LoadLibrary("libX11.so.6")
xlib.XOpenDisplay.restype = ctypes.c_void_p
xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
xlib.XStringToKeysym.restype = ctypes.c_ulong
xlib.XStringToKeysym.argtypes = [ctypes.c_char_p]
xlib.XKeysymToKeycode.restype = ctypes.c_ubyte
xlib.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
xlib.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
xlib.XFlush.argtypes = [ctypes.c_void_p]
xlib.XPending.argtypes = [ctypes.c_void_p]
xlib.XConnectionNumber.argtypes = [ctypes.c_void_p]


class XKeyEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("root", ctypes.c_ulong),
                ("subwindow", ctypes.c_ulong), ("time", ctypes.c_ulong), ("x", ctypes.c_int), ("y", ctypes.c_int),
                ("x_root", ctypes.c_int), ("y_root", ctypes.c_int), ("state", ctypes.c_uint),
                ("keycode", ctypes.c_uint), ("same_screen", ctypes.c_int)]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xkey", XKeyEvent), ("pad", ctypes.c_long * 24)]


xlib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]

KEY_PRESS = 2
KEY_PRESS_MASK = 1

window = int(sys.argv[1], 0)
seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 30.0
display = xlib.XOpenDisplay(None)
if not display:
    sys.exit("cannot open the display")
keycode = xlib.XKeysymToKeycode(display, xlib.XStringToKeysym(sys.argv[2].encode()))
# Other clients may listen to a window's key presses beside its owner.
xlib.XSelectInput(display, window, KEY_PRESS_MASK)
xlib.XFlush(display)
deadline = time.monotonic() + seconds
event = XEvent()
while True:
    while xlib.XPending(display):
        xlib.XNextEvent(display, ctypes.byref(event))
        if event.type == KEY_PRESS and event.xkey.keycode == keycode:
            sys.exit(0)
    left = deadline - time.monotonic()
    if left <= 0:
        print("no press of %s reached window %s in %g s" % (sys.argv[2], sys.argv[1], seconds))
        sys.exit(1)
    select.select([xlib.XConnectionNumber(display)], [], [], min(left, 0.05))
