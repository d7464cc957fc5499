#!/usr/bin/env python3
"""The real program as a screen reader sees it, under a private Xvfb display with private D-Bus
and AT-SPI buses: the tree names the controls, a digit and the frequency group read their value,
"+" pressed through the Action interface changes both and is announced, and "２秒間発信"
pressed through AT-SPI starts a play that sounds.

Usage: screen_reader.py <quarnel executable>
"""
import sys

from atspi_session import AtspiBus
from session_tools import Session, TestFailure, wait_for


def main():
    exe = sys.argv[1]
    with Session() as s:
        display = s.xvfb()
        pulse = s.pulse()
        bus = AtspiBus(s, display)
        app = s.start("quarnel", [exe], s.env(display, pulse, bus))
        root = bus.application(app)

        def find(name, role):
            return bus.find(root, name=name, role=role, watch=[app])

        thousands = find("千の位", "label")
        group = find("周波数", "panel")
        zoom = find("表示倍率", "label")
        up = find("千の位を上げる", "push button")
        play = find("２秒間発信", "push button")
        for acc, text, value in ((thousands, "0", 0), (group, "440 Hz", 440), (zoom, "1 x", None)):
            got = (bus.text(acc), bus.value(acc))
            want = (text, None if value is None else float(value))
            assert got == want, "%s reads %r, not %r" % (acc.get_name(), got, want)
        assert "キー: W" in up.get_description(), up.get_description()
        for acc, low, high in ((thousands, 0, 9), (group, 35, 20000)):
            got = (bus.minimum(acc), bus.maximum(acc))
            assert got == (low, high), "%s ranges over %r, not %r" % (acc.get_name(), got, (low, high))
        print("tree read: 千の位 0 (0 to 9), 周波数 440 Hz (35 to 20000), 表示倍率 1 x")

        value_changed = "object:property-change:accessible-value"
        events = bus.record(value_changed, "object:text-changed")
        bus.press(up)
        wait_for("千の位 to read 1", lambda: bus.text(thousands) == "1", 5, [app])
        assert bus.value(thousands) == 1.0, bus.value(thousands)
        assert bus.text(group) == "1440 Hz" and bus.value(group) == 1440.0, (bus.text(group), bus.value(group))
        # A screen reader that follows values hears the value change itself, not only the text.
        for name in ("千の位", "周波数"):
            events.wait("%s's value change announced" % name,
                        lambda t, source, *_: t == value_changed and source == name, 5, [app])
            events.wait("%s's text change announced" % name,
                        lambda t, source, *_: t.startswith("object:text-changed") and source == name, 5, [app])
        print("after 千の位を上げる: 千の位 1, 周波数 1440 Hz, both announced as value and text")

        # Past 20000 Hz the clamp shows every digit again; one that stays as it was (the units' 0)
        # is not announced again. Events come in order, so the frequency's comes after any digit's.
        top_up = find("万の位を上げる", "push button")
        events.events.clear()
        # A press is an animated click: the next one waits until it has landed.
        for hz in ("11440 Hz", "20000 Hz"):
            bus.press(top_up)
            wait_for("周波数 to read " + hz, lambda: bus.text(group) == hz, 5, [app])
        frequency_changes = lambda: [e for e in events.events if e[0] == value_changed and e[1] == "周波数"]
        wait_for("周波数's two changes announced", lambda: events.pump() or len(frequency_changes()) >= 2, 5, [app])
        again = [e for e in events.events if e[1] == "一の位"]
        assert not again, "the units' unchanged 0 was announced again: %s" % again
        print("past 20000 Hz: the clamp announced only the digits it changed")

        seconds, hertz = bus.play_and_record(play, pulse, app)
        print("play pressed through AT-SPI sounded %.3f s at %.1f Hz" % (seconds, hertz))
        if seconds < 1.5:
            raise TestFailure("the play sounded only %.3f s" % seconds)
        assert app.poll() is None, "quarnel exited with %s" % app.returncode


if __name__ == "__main__":
    main()
