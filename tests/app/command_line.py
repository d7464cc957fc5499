#!/usr/bin/env python3
"""The real executable's command line, where no display can be reached: help and version
answer and exit 0, mistakes are refused in two lines on stderr with exit status 2, and Qt's
own options are not taken for mistakes.

Usage: command_line.py <quarnel executable> <version>
"""
import os
import subprocess
import sys

HINT = "使い方は「quarnel --help」で確かめてください。"

# (arguments, the word the refusal must quote); refused with status 2.
REFUSED = [
    (["--bogus"], "--bogus"),
    (["-x"], "-x"),
    (["-hv"], "-hv"),                  # no bundling of short options
    (["--bogus", "--help"], "--bogus"),  # a mistake wins over help
    (["stray"], "stray"),
    (["-platform"], "-platform"),       # Qt's option without its value
    (["--version=2"], "--version"),
]
HELP = [["--help"], ["-h"], ["-platform", "offscreen", "--help"]]
VERSION = [["--version"], ["-v"], ["-style=fusion", "-v"], ["-reverse", "-qwindowtitle", "-x", "--version"]]

# Every option of Qt 6 that takes the next argument as its value: QGuiApplication's, QApplication's
# and the xcb plugin's. Each must pass with its value, and without one be refused as incomplete.
QT_VALUE_OPTIONS = ["platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "geometry",
                    "qwindowtitle", "title", "qwindowicon", "icon", "session", "style", "stylesheet",
                    "display", "name", "visual"]
for option in QT_VALUE_OPTIONS:
    # The value looks like a stray argument and like an option of ours: it must be taken as the value.
    VERSION += [["-" + option, "value", "--version"], ["--" + option, "-v", "-v"]]
    REFUSED.append((["-v", "-" + option], "-" + option))
VERSION.append(["-qmljsdebugger=port:3768", "-v"])


def run(exe, args):
    env = dict(os.environ)
    for var in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
        env.pop(var, None)
    env["QT_QPA_PLATFORM"] = "xcb"  # with no DISPLAY, Qt would abort if it got that far
    try:
        r = subprocess.run([exe] + args, env=env, capture_output=True, text=True, timeout=15)
    except subprocess.TimeoutExpired:
        raise AssertionError("%s did not exit: it opened the window" % args)
    return r.returncode, r.stdout, r.stderr


def main():
    exe, version = sys.argv[1], sys.argv[2]
    failures = []

    def check(args, ok, what):
        if not ok:
            failures.append("%s: %s" % (" ".join(args), what))

    for args in HELP:
        code, out, err = run(exe, args)
        check(args, code == 0 and err == "", "status %d, stderr %r" % (code, err))
        check(args, out.startswith("使い方: quarnel [オプション]\n"), "usage line: %r" % out[:60])
        for option in ("-h, --help", "-v, --version", "-platform"):
            check(args, option in out, "help does not mention %s" % option)
    for args in VERSION:
        code, out, err = run(exe, args)
        check(args, (code, out, err) == (0, "quarnel %s\n" % version, ""), "got %r" % ((code, out, err),))
    for args, quoted in REFUSED:
        code, out, err = run(exe, args)
        lines = err.splitlines()
        check(args, code == 2 and out == "", "status %d, stdout %r" % (code, out))
        check(args, len(lines) == 2 and lines[0].startswith("quarnel: ") and "「%s」" % quoted in lines[0]
              and lines[1] == HINT, "stderr %r" % err)

    if failures:
        print("\n".join(failures))
        sys.exit(1)
    print("%d command lines answered without a display" % (len(HELP) + len(VERSION) + len(REFUSED)))


if __name__ == "__main__":
    main()
