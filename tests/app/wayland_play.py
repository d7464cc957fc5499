#!/usr/bin/env python3
"""The real program on a private headless Weston: its window maps fixed-size under the desktop
file's name, and "２秒間発信" pressed through AT-SPI sounds two seconds on a private PulseAudio
server.

Usage: wayland_play.py <quarnel executable>
"""
import re
import sys

from atspi_session import AtspiBus
from session_tools import Session, TestFailure, wait_for

TEAL = (0, 128, 128)
PANEL = (617, 369)  # the waveform panel, the largest teal area of the window


def colour_box(width, height, rgb, colour, min_run=300):
    """Bounding box (left, top, right, bottom) of the rows holding at least min_run pixels of
    one colour (so the teal of the icon in the title bar does not count), or None."""
    target = bytes(colour)
    left = right = top = bottom = None
    stride = width * 3
    for y in range(height):
        row = rgb[y * stride:(y + 1) * stride]
        hits = [i // 3 for i in range(0, stride, 3) if row[i:i + 3] == target]
        if len(hits) < min_run:
            continue
        left = hits[0] if left is None else min(left, hits[0])
        right = hits[-1] if right is None else max(right, hits[-1])
        top = y if top is None else top
        bottom = y
    return (left, top, right, bottom) if top is not None else None


def last_call(log, request):
    """The arguments of the last xdg_toplevel request of that name in a WAYLAND_DEBUG log."""
    calls = re.findall(r"-> xdg_toplevel@\d+\.%s\((.*)\)" % request, log)
    if not calls:
        raise TestFailure("the client never sent xdg_toplevel.%s" % request)
    return calls[-1]


def main():
    exe = sys.argv[1]
    with Session() as s:
        display = s.weston(1280, 1024)  # room for the whole window wherever it is placed
        pulse = s.pulse()
        bus = AtspiBus(s, display)
        app = s.start("quarnel", [exe], s.env(display, pulse, bus, WAYLAND_DEBUG="client"))

        def panel_shown():
            box = colour_box(*s.weston_screenshot(display), TEAL)
            return box if box and (box[2] - box[0] + 1, box[3] - box[1] + 1) == PANEL else None
        box = wait_for("the window's teal panel (%dx%d) on Weston's screen" % PANEL, panel_shown, 20, [app])
        print("window mapped, panel at (%d, %d)" % box[:2])

        log = app.log()
        app_id = last_call(log, "set_app_id")
        assert app_id == '"quarnel"', "app id %s does not name quarnel.desktop" % app_id
        low, high = last_call(log, "set_min_size"), last_call(log, "set_max_size")
        assert low == high and low != "0, 0", "not fixed-size: min %s, max %s" % (low, high)
        title = last_call(log, "set_title")
        assert title == '"正弦波発信器　Quarnel"', title
        print("app id %s, fixed size %s" % (app_id, low))

        root = bus.application(app)
        play = bus.find(root, name="２秒間発信", role="push button", watch=[app])
        seconds, hertz = bus.play_and_record(play, pulse, app)
        print("sounded %.3f s at %.1f Hz" % (seconds, hertz))
        assert abs(seconds - 2.0) <= 0.1, "sounded %.3f s, not two seconds" % seconds
        assert abs(hertz - 441) <= 3, "sounded %.1f Hz, not the 441 Hz that 440 Hz plays" % hertz
        assert app.poll() is None, "quarnel exited with %s" % app.returncode


if __name__ == "__main__":
    main()
