#!/usr/bin/env python3
"""The real program driven from the keyboard, as a user without a mouse or with a screen reader
drives it: keys typed through XTEST on a private Xvfb display, followed over a private AT-SPI bus,
sound on a private PulseAudio server, and a home folder of its own.

Tab reaches the "+" of the ten-thousands first, Space and Enter press the focused button and
play nothing, Shift+Tab goes round to the last button, and P plays whatever has the focus.
Alt+F, S opens Qt's file dialog in Japanese (the program's own translation, under a locale that
is not Japanese) and Enter saves the proposed name. The server killed during a play brings the
warning that says why the sound stopped; a play with no server brings the failure box with its
second line. Alt+F, X quits, and the home folder holds the saved file and nothing else.

Usage: keyboard_session.py <quarnel executable>
"""
import json
import os
import sys

from atspi_session import AtspiBus
from session_tools import Session, TestFailure, XKeyboard, wait_for, x11_windows

# The window's messages, as the behaviour suite's table holds them.
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "behaviour", "scenarios.json"),
          encoding="utf-8") as table:
    TEXTS = json.load(table)["texts"]
LOST = TEXTS["deviceLost"]
NO_DEVICE = TEXTS["deviceFailed"]


def japanese(text):
    return any(0x3040 <= ord(c) <= 0x30ff or 0x4e00 <= ord(c) <= 0x9fff for c in text or "")


def main():
    exe = sys.argv[1]
    with Session() as s:
        display = s.xvfb()
        pulse = s.pulse()
        bus = AtspiBus(s, display)
        home = s.own_home("quarnel")
        app = s.start("quarnel", [exe], s.env(display, pulse, bus, LANG="C.UTF-8", LC_ALL="C.UTF-8", LANGUAGE="", **home))
        root = bus.application(app)

        def find(name, role, within=root):
            return bus.find(within, name=name, role=role, watch=[app])

        frame = find("正弦波発信器\u3000Quarnel", "frame")
        ten_thousands = find("万の位", "label")
        up = find("万の位を上げる", "push button")
        play = find("２秒間発信", "push button")
        keys = XKeyboard(display)
        window = wait_for("quarnel's window", lambda: x11_windows(display, "quarnel", 633), 10, [app])[0]

        def activate():
            """What a window manager does when a window maps, or when a dialog over it closes."""
            keys.focus(window)
            wait_for("the window to be active", lambda: bus.has_state(frame, "active"), 5, [app])

        activate()

        controls = bus.find_all(root, role="push button") + bus.find_all(root, role="slider")
        focused = [a.get_name() for a in controls if bus.has_state(a, "focused")]
        assert not focused, "focused at start: %s" % focused

        def focus_is(name):
            return wait_for("the focus on %s" % name,
                            lambda: next((a for a in controls if bus.has_state(a, "focused")
                                          and a.get_name() == name), None), 5, [app])

        keys.press(keys.TAB)
        focus_is("万の位を上げる")
        keys.press(keys.TAB)
        focus_is("万の位を下げる")
        keys.press(keys.SHIFT, keys.TAB)
        focus_is("万の位を上げる")
        keys.press(keys.SPACE)
        wait_for("Space on the focused + to raise the digit", lambda: bus.text(ten_thousands) == "1", 5, [app])
        keys.press(keys.RETURN)
        wait_for("Enter on the focused + to raise the digit", lambda: bus.text(ten_thousands) == "2", 5, [app])
        assert bus.has_state(play, "enabled"), "Space or Enter on a focused button started a play"
        keys.press(keys.SHIFT, keys.TAB)
        focus_is("波形を４分の１に縮小")
        print("Tab, Shift+Tab, Space and Enter: the focus went round the buttons and pressed them")

        def play_with_p():
            keys.press(ord("p"))
            wait_for("P to start a play (the button greyed)", lambda: not bus.has_state(play, "enabled"), 3, [app])

        play_with_p()
        wait_for("the play to end", lambda: bus.has_state(play, "enabled"), 5, [app])

        keys.press(keys.ALT, ord("f"))
        wait_for("the file menu", lambda: bus.has_state(find("Wave 保存(S)", "menu item"), "showing"), 5, [app])
        keys.press(ord("s"))
        dialog = find("Wave 保存", "dialog")
        english = [(a.get_role_name(), a.get_name()) for a in bus.walk(dialog)
                   if a.get_role_name() in ("push button", "label") and a.get_name() and not japanese(a.get_name())]
        assert not english, "Qt's texts left in English in the save dialog: %s" % english
        find("保存(S)", "push button", dialog)
        find("キャンセル", "push button", dialog)
        keys.press(keys.RETURN)  # the proposed name, in the home folder
        saved = os.path.join(home["HOME"], "20000Hz.wav")
        wait_for(saved, lambda: os.path.exists(saved) and os.path.getsize(saved) == 88506, 5, [app])
        print("the save dialog read Japanese, and Enter saved %s" % os.path.basename(saved))
        activate()

        def message_box(text):
            box = wait_for("a message box saying %r" % text,
                           lambda: next((a for a in bus.find_all(root, role="label") if a.get_name() == text
                                         or bus.text(a) == text), None), 5, [app])
            keys.press(keys.RETURN)
            wait_for("the message box to close", lambda: not bus.has_state(box, "showing"), 5, [app])
            activate()

        play_with_p()
        pulse.proc.stop()
        message_box(LOST)
        assert bus.has_state(play, "enabled"), "the play button stays greyed after the lost server"
        keys.press(ord("p"))  # no server: refused at once
        message_box(NO_DEVICE)
        print("a server lost during a play, then no server: both boxes said what to do")

        keys.press(keys.ALT, ord("f"))
        wait_for("the file menu", lambda: bus.has_state(find("終了(X)", "menu item"), "showing"), 5, [app])
        keys.press(ord("x"))
        wait_for("quarnel to quit", lambda: app.poll() is not None, 5)
        keys.close()
        if app.returncode != 0:
            raise TestFailure("quarnel exited with %s\n%s" % (app.returncode, app.log()))

        left = sorted(os.path.relpath(os.path.join(folder, name), home["HOME"])
                      for folder, dirs, files in os.walk(home["HOME"]) for name in dirs + files)
        assert left == ["20000Hz.wav"], "the home folder holds %s" % left
        print("quit; the home folder holds only the saved file")


if __name__ == "__main__":
    main()
