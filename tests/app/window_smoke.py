#!/usr/bin/env python3
"""Starts the real executable on a private Xvfb display and checks the window it shows.

Usage: window_smoke.py <quarnel executable>
"""
import subprocess
import sys
import time

from session_tools import Session, TestFailure, read_ppm


def main():
    exe = sys.argv[1]
    with Session() as s:
        display = s.xvfb("800x700x24")
        env = s.env(display)  # no sound is played here: the session's pulse server does not exist
        app = s.start("quarnel", [exe], env)
        shot = None
        seen = "nothing"
        deadline = time.monotonic() + 6
        while not shot and time.monotonic() < deadline:
            time.sleep(0.1)
            assert app.poll() is None, "quarnel exited with %s\n%s" % (app.returncode, app.log())
            xwd = subprocess.run(["xwd", "-root", "-silent"], env=env, capture_output=True).stdout
            ppm = subprocess.run(["xwdtopnm"], input=xwd, capture_output=True).stdout
            ppm = subprocess.run(["pamdepth", "255"], input=ppm, capture_output=True).stdout  # may come as 16 bit
            cropped = subprocess.run(["pnmcrop", "-black"], input=ppm, capture_output=True).stdout
            if cropped:
                try:
                    w, h, rgb = read_ppm(cropped)
                except TestFailure:  # an empty screen crops to a degenerate image
                    continue
                seen = "%dx%d" % (w, h)
                if w == 633 and h > 561:
                    shot = (w, h, rgb)
        assert shot, "no window 633 pixels wide and over 561 high on %s within 6 s (last seen: %s)" % (
            display.env["DISPLAY"], seen)
        w, h, rgb = shot
        menu = h - 561

        def pixel(x, y):
            i = (y * w + x) * 3
            return tuple(rgb[i:i + 3])

        # The waveform view: teal background, the white centre line, the yellow trace at x = 0.
        view_x, view_y = 8 + 1, menu + 184 + 8
        assert pixel(view_x + 300, view_y + 20) == (0, 128, 128), pixel(view_x + 300, view_y + 20)
        assert pixel(view_x + 3, view_y + 168) in ((255, 255, 255), (255, 255, 0))
        assert pixel(view_x, view_y + 168) == (255, 255, 0), pixel(view_x, view_y + 168)
        # A digit label: white on black.
        assert pixel(24 + 8 + 2, menu + 56 + 8 + 2) == (0, 0, 0)
        time.sleep(0.5)
        assert app.poll() is None, "quarnel exited with %s\n%s" % (app.returncode, app.log())
        print("window %dx%d with a %d-pixel menu bar" % (w, h, menu))


if __name__ == "__main__":
    main()
