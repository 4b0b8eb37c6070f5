#!/usr/bin/python3
"""Plays the game's opening as a new player would, on an X display without anyone at it, and saves a screenshot
of the world: waits for the splash page, presses Begin, clicks the first-run tips away while the world loads and
takes the picture.

    drive.py GAME SCREENSHOT [--seconds N]

Input goes through the X server's test extension (libXtst, by ctypes); pictures are read with ImageMagick's
`import` and Pillow. Exits 1, with a line saying why, when the splash never shows its Begin button or the game
stops early.
"""
import argparse
import ctypes
import io
import os
import signal
import subprocess
import sys
import time

from PIL import Image


class Display:
    def __init__(self):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                                   ctypes.c_ulong]
        self.xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.dpy = self.x11.XOpenDisplay(None)
        if not self.dpy:
            raise SystemExit("drive: cannot open the display " + os.environ.get("DISPLAY", "(unset)"))

    def click(self, x, y):
        self.xtst.XTestFakeMotionEvent(self.dpy, -1, int(x), int(y), 0)
        self.x11.XFlush(self.dpy)
        time.sleep(0.15)
        self.xtst.XTestFakeButtonEvent(self.dpy, 1, 1, 0)
        self.x11.XFlush(self.dpy)
        # A short press: a held-still press longer than the touch threshold would tap whatever is under it.
        time.sleep(0.05)
        self.xtst.XTestFakeButtonEvent(self.dpy, 1, 0, 0)
        self.x11.XFlush(self.dpy)


def screen():
    png = subprocess.run(["import", "-window", "root", "png:-"], check=True, capture_output=True).stdout
    return Image.open(io.BytesIO(png)).convert("RGB")


def begin_button(img):
    """The splash's Begin button: a black box with a white border on the page's centre line, below the story
    (also black). Its lowest black rows (below the label) are found by scanning up from the bottom; gives the
    point just above them, or None."""
    w, h = img.size
    cx = w // 2
    px = img.load()

    def black(x, y):
        return max(px[x, y]) < 24

    def white(x, y):
        return min(px[x, y]) > 200

    for y in range(h - 5, 0, -1):
        if all(black(x, y) for x in range(cx - 30, cx + 31, 3)) and any(white(cx, y + k) for k in (1, 2, 3, 4)):
            return cx, y - 6
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("game", help="the game's program")
    parser.add_argument("shot", help="where the screenshot (a PNG) goes")
    parser.add_argument("--seconds", type=float, default=60.0,
                        help="how long the world has to load after Begin before the picture")
    args = parser.parse_args()
    if not (os.path.isfile(args.game) and os.access(args.game, os.X_OK)):
        parser.error(f"not a program: {args.game}")

    game = subprocess.Popen([args.game])
    try:
        display = Display()
        deadline = time.monotonic() + 90
        button = None
        while button is None:
            if game.poll() is not None:
                raise SystemExit(f"drive: the game stopped on the splash page (status {game.returncode})")
            if time.monotonic() > deadline:
                screen().save(args.shot)
                raise SystemExit("drive: the splash page showed no Begin button; its picture: " + args.shot)
            time.sleep(1)
            button = begin_button(screen())
        print(f"drive: pressing Begin at {button}")
        display.click(*button)
        # The world loads, then the first-run tips come one by one, each dismissed by a press anywhere; presses
        # before they show or after the last fall on the loading page or the sky and do nothing.
        w, h = screen().size
        end = time.monotonic() + args.seconds
        while time.monotonic() < end:
            if game.poll() is not None:
                raise SystemExit(f"drive: the game stopped while loading (status {game.returncode})")
            time.sleep(2)
            display.click(w // 2, h // 6)
        # The last tip fades out over its own frames.
        time.sleep(3)
        screen().save(args.shot)
        print("drive: screenshot " + args.shot)
    finally:
        if game.poll() is None:
            game.send_signal(signal.SIGTERM)
            try:
                game.wait(timeout=30)
            except subprocess.TimeoutExpired:
                game.kill()


if __name__ == "__main__":
    sys.exit(main())
