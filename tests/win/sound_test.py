"""The Windows build's sound under Wine: the form playing through the waveOut output (sound_probe),
recorded at a private PulseAudio null sink's monitor.

    sound_test.py CASE SOUND_PROBE.exe [FORM_REPLAY] [--cache DIR]

Cases:
  play     a two-second play, then a three-second one, recorded bit-exact against what was queued,
           across the joins of the buffers; the first play's buffers equal the native build's
           (FORM_REPLAY, tests/form/form_replay)
  stalled  the server stopped (SIGSTOP) during a play: the lost-device warning and the controls
           back; a play asked for meanwhile fails; once the server answers again, the next play runs
The real program's plays, its boxes and a lost server are the behaviour suite's (behaviour.py).
"""
import argparse
import array
import os
import re
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wine_session import TestFailure, WineSession  # noqa: E402
from checks import SILENT_HEAD, TO_THOUSAND_HERTZ as THOUSAND_HERTZ, check, windows_path  # noqa: E402  (tests/support, through wine_session)

BUFFER_SAMPLES = 88400  # one buffer, interleaved
RATE = 44100
# Silence this long (frames) parts one play from the next in a recording.
GAP = 2205
FAILED = "音源が対応できません！"
LOST = "音源が使えなくなったため、音が止まりました。"


def samples_of(path):
    a = array.array("h")
    with open(path, "rb") as f:
        a.frombytes(f.read())
    return a


def bursts(rec):
    """(start, end) of each stretch of sound, in samples, parted by at least GAP silent frames."""
    data = rec.tobytes()
    out, start = [], 0
    for m in re.finditer(b"\\0{%d,}" % (4 * GAP), data):
        # Whole frames of silence only: a sample's zero byte may border the run.
        quiet_from, quiet_to = (m.start() + 3) // 4 * 4, m.end() // 4 * 4
        if quiet_from > start:
            out.append((start // 2, quiet_from // 2))
        start = quiet_to
    if start < len(data) // 4 * 4:
        out.append((start // 2, len(data) // 4 * 2))
    return out


def sounding(path):
    """Non-silent samples recorded so far."""
    rec = samples_of(path)
    return len(rec) - rec.count(0)


def ended(path, plays):
    """Whether the recording holds that many plays, the last followed by silence."""
    found = bursts(samples_of(path))
    return len(found) >= plays and os.path.getsize(path) // 2 >= found[-1][1] + 2 * GAP


def what_follows(piece, queued):
    """Where the recording goes on, for the message: a stretch of the stream played again or
    skipped (Wine's starved audio thread), or sound that is not the stream at all."""
    data, want = queued.tobytes(), piece.tobytes()
    at = data.find(want)
    while at >= 0 and at % 4:
        at = data.find(want, at + 1)
    if at < 0:
        return " (what follows is not in the stream)"
    return " (what follows is the stream from %.4f s)" % (at // 4 / RATE)


def check_played(rec, burst, queued, what):
    """The burst is the queued stream from its start, sample for sample, up to where the play was
    stopped; only its first SILENT_HEAD samples may have been recorded as silence. Returns how much
    of the stream sounded.

    A starved sink (Wine's audio thread not scheduled in time on a loaded machine) plays silence
    and then goes on where it was: such silence is allowed inside the burst, nothing lost or
    altered. Any gap of GAP or more would part the burst in two."""
    begin, end = burst
    probe = queued[SILENT_HEAD:SILENT_HEAD + 4000].tobytes()
    window = rec[max(begin - SILENT_HEAD, 0):end].tobytes()
    at = window.find(probe)
    while at >= 0 and at % 4:
        at = window.find(probe, at + 1)
    check(at >= 0, "%s: the queued stream is not in the recording" % what)
    start = max(begin - SILENT_HEAD, 0) + at // 2 - SILENT_HEAD
    head = rec[max(start, 0):start + SILENT_HEAD]
    check(all(r == 0 or r == q for r, q in zip(head, queued)), "%s: the head of the play was altered" % what)

    i, j, inserted = start + SILENT_HEAD, SILENT_HEAD, []
    while i < end:
        n = min(end - i, len(queued) - j)
        if rec[i:i + n] == queued[j:j + n]:
            i, j = i + n, j + n
            break
        lo, hi = 0, n  # rec and queued agree on lo samples, not on hi
        while hi - lo > 1:
            mid = (lo + hi) // 2
            lo, hi = (mid, hi) if rec[i:i + mid] == queued[j:j + mid] else (lo, mid)
        lo -= lo % 2
        i, j = i + lo, j + lo
        silent = i
        while silent + 1 < end and rec[silent] == 0 and rec[silent + 1] == 0:
            silent += 2
        check(silent > i, "%s: the recording differs from the queued stream at %.4f s%s"
              % (what, j / 2 / RATE, what_follows(rec[i:i + 2000], queued)))
        inserted.append((j / 2 / RATE, (silent - i) // 2))
        i = silent
    check(i >= end, "%s: %d samples sounded, more than the %d queued" % (what, end - start, len(queued)))
    for when, frames in inserted:
        print("%s: the sink was starved at %.4f s and played %d frames of silence" % (what, when, frames))
    return j


def run_probe(w, steps, queued=None):
    argv = [PROBE] + (["--queued", windows_path(queued)] if queued else []) + steps
    return w.start_wine("sound_probe", argv)


def finish(w, app, timeout=60):
    try:
        app.wait(timeout)
    except subprocess.TimeoutExpired:
        raise TestFailure("%s did not end within %d s\n%s" % (app.name, timeout, app.log()))
    check(app.returncode == 0, "%s ended with %s\n%s" % (app.name, app.returncode, app.log()))
    return app.log().splitlines()


def lines(app, prefix):
    return [line for line in app.log().splitlines() if line.startswith(prefix)]


def idle_controls(line):
    return dict(field.split("=") for field in line.split()[1:])


def case_play(w):
    native = tempfile.mkdtemp(dir=w.folder)
    subprocess.run([REPLAY, "--out", native] + THOUSAND_HERTZ + ["PlayBtn"], check=True, capture_output=True, timeout=60)
    expected = samples_of(os.path.join(native, "play.s16"))

    pulse = w.pulse()
    pulse.start_recording()
    queued_path = w.path("queued.s16")
    go_on = w.path("go-on")
    app = run_probe(w, THOUSAND_HERTZ + ["PlayBtn", "@idle", "@file:" + windows_path(go_on), "TrackBar1=3", "Button14", "@idle"],
                    queued_path)
    # The plays are told apart by the silence between them.
    w.wait_for("the first play", lambda: lines(app, "idle"), 30, [app])
    w.wait_for("the end of the first play at the monitor", lambda: ended(pulse.raw, 1), 20)
    open(go_on, "w").close()
    out = finish(w, app)
    w.wait_for("the end of the second play at the monitor", lambda: ended(pulse.raw, 2), 20)
    rec = pulse.stop_recording()
    queued = samples_of(queued_path)

    idles = [idle_controls(line) for line in out if line.startswith("idle")]
    check(len(idles) == 2 and not lines(app, "warning"), "two plays ended by their timers\n" + "\n".join(out))
    first, second = queued[:int(idles[0]["queued"])], queued[int(idles[0]["queued"]):]
    check(first[:len(expected)] == expected, "the first play's buffers differ from the native build's")

    found = bursts(rec)
    check(len(found) == 2, "two plays should sound, found %d stretches of sound" % len(found))
    played = check_played(rec, found[0], first, "the two-second play")
    check(played > BUFFER_SAMPLES, "the two-second play ended before buffer B (%d samples)" % played)
    played = check_played(rec, found[1], second, "the three-second play")
    check(played > 2 * BUFFER_SAMPLES, "the three-second play ended before its third buffer (%d samples)" % played)
    for controls in idles:
        check(controls["PlayBtn"] == "1" and controls["Timer1"] == "0", "controls after a play: %s" % controls)


def start_long_play(w, extra=()):
    pulse = w.pulse()
    pulse.start_recording()
    app = run_probe(w, ["TrackBar1=11", "Button14", "@idle"] + list(extra))
    # Well into the play: the device streams.
    w.wait_for("a second of sound at the monitor",
               lambda: sounding(pulse.raw) > 2 * RATE, 30, [app])
    return pulse, app


def wait_lost(w, app):
    w.wait_for("the lost-device warning and the play's end", lambda: lines(app, "idle"), 30, [app])
    warnings = lines(app, "warning")
    check(len(warnings) == 1 and warnings[0].startswith("warning " + LOST), "the lost-device warning: %s" % warnings)
    controls = idle_controls(lines(app, "idle")[0])
    check(controls["PlayBtn"] == "1" and controls["Timer1"] == "0" and controls["ProgressBar1"] == "0",
          "controls after the loss: %s" % controls)


def case_stalled(w):
    go_on = w.path("go-on")
    pulse, app = start_long_play(w, ["PlayBtn", "@idle", "@file:" + windows_path(go_on), "PlayBtn", "@idle"])
    pulse.proc.send_signal(signal.SIGSTOP)
    try:
        wait_lost(w, app)
        # A play asked for while the server still does not answer fails, and does not hang.
        w.wait_for("the play while the server is stopped", lambda: len(lines(app, "idle")) >= 2, 30, [app])
        warnings = lines(app, "warning")
        check(len(warnings) == 2 and warnings[1].startswith("warning " + FAILED),
              "the failure warning while stopped: %s" % warnings)
    finally:
        pulse.proc.send_signal(signal.SIGCONT)
    open(go_on, "w").close()
    finish(w, app)
    check(len(lines(app, "idle")) == 3 and len(lines(app, "warning")) == 2,
          "the play once the server answers again:\n" + app.log())


CASES = {"play": case_play, "stalled": case_stalled}


def main():
    global PROBE, REPLAY
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("probe")
    parser.add_argument("replay", nargs="?")
    parser.add_argument("--cache")
    args = parser.parse_args()
    PROBE, REPLAY = os.path.abspath(args.probe), args.replay
    if args.case.endswith("play") and not (REPLAY and os.access(REPLAY, os.X_OK)):
        raise TestFailure("the native form_replay is needed (build the dev preset): %s" % REPLAY)
    with WineSession(cache=args.cache) as w:
        CASES[args.case](w)
    print("ok", args.case)


if __name__ == "__main__":
    main()
