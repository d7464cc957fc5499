#!/usr/bin/env python3
"""Starts the real executable on a private Xvfb display and checks the window it shows.

Usage: window_smoke.py <quarnel executable>
"""
import os
import random
import subprocess
import sys
import tempfile
import time


def read_ppm(data):
    # Binary PPM (P6) as xwdtopnm writes it: header, then RGB bytes.
    parts = []
    pos = 0
    while len(parts) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        parts.append(data[pos:end])
        pos = end
    width, height, maxval = int(parts[1]), int(parts[2]), int(parts[3])
    if parts[0] != b"P6" or maxval != 255:
        return 0, 0, b""  # an empty screen crops to a degenerate image
    return width, height, data[pos + 1:]


def main():
    exe = sys.argv[1]
    display = ":%d" % random.randint(200, 400)
    xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "800x700x24", "-br", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    app = None
    try:
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb",
                   XDG_RUNTIME_DIR=tempfile.mkdtemp(prefix="quarnel-xdg-"),
                   PULSE_SERVER="unix:/nonexistent/quarnel-test")  # no sound is played here
        for _ in range(100):
            if subprocess.run(["xwd", "-root", "-silent"], env=env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0:
                break
            time.sleep(0.05)
        app = subprocess.Popen([exe], env=env)
        shot = None
        for _ in range(60):  # up to six seconds for the first window
            time.sleep(0.1)
            assert app.poll() is None, "quarnel exited with %s" % app.returncode
            xwd = subprocess.run(["xwd", "-root", "-silent"], env=env, capture_output=True).stdout
            ppm = subprocess.run(["xwdtopnm"], input=xwd, capture_output=True).stdout
            ppm = subprocess.run(["pamdepth", "255"], input=ppm, capture_output=True).stdout  # may come as 16 bit
            cropped = subprocess.run(["pnmcrop", "-black"], input=ppm, capture_output=True).stdout
            if cropped:
                w, h, rgb = read_ppm(cropped)
                if w == 633 and h > 561:
                    shot = (w, h, rgb)
                    break
        assert shot, "no 633-pixel-wide window appeared"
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
        assert app.poll() is None, "quarnel exited with %s" % app.returncode
        print("window %dx%d with a %d-pixel menu bar" % (w, h, menu))
    finally:
        if app and app.poll() is None:
            app.terminate()
            app.wait(5)
        xvfb.terminate()
        xvfb.wait(5)


if __name__ == "__main__":
    main()
