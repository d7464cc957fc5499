#!/usr/bin/env python3
"""The real program on a private Xvfb display, reached through Qt's own options only: its
window carries the icon, the class the menu entry names and a fixed size; without a Japanese
font it says so in one line on stderr and starts anyway.

Usage: x11_window.py <quarnel executable>
"""
import collections
import re
import subprocess
import sys

from session_tools import Session, wait_for

DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"  # fonts-dejavu-core
ICON_SIZES = [16, 24, 32, 48, 64, 128]
TEAL = 0x008080
FONT_PACKAGE = "fonts-ipafont-gothic"


def x11(display, *argv):
    return subprocess.run(argv, env=display.env, capture_output=True, text=True, check=True, timeout=10).stdout


def main_window(display):
    """The id of the mapped 633-pixel-wide top-level window of class quarnel, or None."""
    tree = x11(display, "xwininfo", "-root", "-children")
    for wid in re.findall(r'^\s+(0x[0-9a-f]+) .*\("quarnel" "quarnel"\)\s+633x\d+', tree, re.M):
        if "IsViewable" in x11(display, "xwininfo", "-id", wid):
            return wid
    return None


def icons(display, wid):
    """{size: [ARGB pixels]} from _NET_WM_ICON."""
    out = x11(display, "xprop", "-id", wid, "-notype", "-f", "_NET_WM_ICON", "32c", "_NET_WM_ICON")
    if "=" not in out:
        return {}
    values = [int(v) for v in out.split("=", 1)[1].replace(",", " ").split()]
    found = {}
    while values:
        w, h = values[0], values[1]
        found[w] = values[2:2 + w * h]
        assert w == h, "icon %dx%d is not square" % (w, h)
        values = values[2 + w * h:]
    return found


def start(s, display, exe, extra_env=None):
    # Only the options reach the display: no DISPLAY, and a platform the option overrides.
    env = s.env(QT_QPA_PLATFORM="offscreen", **(extra_env or {}))
    app = s.start("quarnel", [exe, "-platform", "xcb", "-display", display.env["DISPLAY"], "-style", "windows"], env)
    wid = wait_for("quarnel's window on %s" % display.env["DISPLAY"], lambda: main_window(display), 20, [app])
    return app, wid


def font_lines(app):
    return [line for line in app.log().splitlines() if FONT_PACKAGE in line]


def main():
    exe = sys.argv[1]
    with Session() as s:
        display = s.xvfb()

        app, wid = start(s, display, exe)
        props = x11(display, "xprop", "-id", wid, "WM_CLASS", "WM_NORMAL_HINTS")
        assert 'WM_CLASS(STRING) = "quarnel", "quarnel"' in props, props
        low = re.search(r"minimum size: (\d+) by (\d+)", props)
        high = re.search(r"maximum size: (\d+) by (\d+)", props)
        assert low and high and low.groups() == high.groups(), "not fixed-size:\n" + props
        # The icon is set just after the first paint.
        found = wait_for("_NET_WM_ICON on window %s" % wid, lambda: icons(display, wid), 10, [app])
        assert sorted(found) == ICON_SIZES, "icon sizes %s" % sorted(found)
        opaque = collections.Counter(p & 0xFFFFFF for p in found[32] if p >> 24 == 0xFF)
        colour = opaque.most_common(1)[0][0]
        assert colour == TEAL, "the 32-pixel icon is mostly #%06x, not our teal" % colour
        assert not font_lines(app), "warned of a missing font although one is installed"
        print("window %s: class quarnel, fixed %sx%s, icons %s" % (wid, low.group(1), low.group(2), sorted(found)))
        app.stop()

        app, wid = start(s, display, exe, s.fontconfig("latin-only", [DEJAVU]))
        lines = font_lines(app)
        assert len(lines) == 1, "expected one line naming %s, got:\n%s" % (FONT_PACKAGE, app.log())
        print("without a Japanese font: %s" % lines[0])
        assert app.poll() is None, "quarnel exited with %s" % app.returncode


if __name__ == "__main__":
    main()
