#!/usr/bin/env python3
"""Starts the real executable on a private Xvfb display and checks the window it shows.

Usage: window_smoke.py <quarnel executable>
"""
import os
import select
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


def start_xvfb(screen, log):
    """Starts Xvfb on a display number it picks itself; returns the process and ":N".

    Xvfb writes the number to -displayfd once it accepts connections."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen, "-br",
                             "-nolisten", "tcp"], pass_fds=(write_end,), stdout=log, stderr=log)
    os.close(write_end)
    text = b""
    deadline = time.monotonic() + 10
    try:
        while not text.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([read_end], [], [], left)[0]:
                xvfb.kill()
                xvfb.wait()
                raise AssertionError("Xvfb reported no display number on -displayfd within 10 s")
            chunk = os.read(read_end, 32)
            if not chunk:  # it exited
                xvfb.wait()
                log.seek(0)
                raise AssertionError("Xvfb exited with %s before it reported a display number:\n%s"
                                     % (xvfb.returncode, log.read().decode(errors="replace")[-2000:]))
            text += chunk
    finally:
        os.close(read_end)
    return xvfb, ":" + text.decode().strip()


def main():
    exe = sys.argv[1]
    xvfb, display = start_xvfb("800x700x24", tempfile.TemporaryFile())
    app = None
    runtime = tempfile.TemporaryDirectory(prefix="quarnel-xdg-")
    try:
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", XDG_RUNTIME_DIR=runtime.name,
                   PULSE_SERVER="unix:/nonexistent/quarnel-test")  # no sound is played here
        app = subprocess.Popen([exe], env=env)
        shot = None
        seen = "nothing"
        deadline = time.monotonic() + 6
        while not shot and time.monotonic() < deadline:
            time.sleep(0.1)
            assert app.poll() is None, "quarnel exited with %s" % app.returncode
            xwd = subprocess.run(["xwd", "-root", "-silent"], env=env, capture_output=True).stdout
            ppm = subprocess.run(["xwdtopnm"], input=xwd, capture_output=True).stdout
            ppm = subprocess.run(["pamdepth", "255"], input=ppm, capture_output=True).stdout  # may come as 16 bit
            cropped = subprocess.run(["pnmcrop", "-black"], input=ppm, capture_output=True).stdout
            if cropped:
                w, h, rgb = read_ppm(cropped)
                seen = "%dx%d" % (w, h)
                if w == 633 and h > 561:
                    shot = (w, h, rgb)
        assert shot, "no window 633 pixels wide and over 561 high on %s within 6 s (last seen: %s)" % (display, seen)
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
        runtime.cleanup()


if __name__ == "__main__":
    main()
