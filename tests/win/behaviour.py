"""The behaviour suite (tests/behaviour/scenarios.json) on the Windows program under Wine: a private
prefix, Xvfb and a private PulseAudio server (wine_session.py). Each scenario starts quarnel.exe
afresh; behaviour_probe takes its steps with real input and reads the window; the recording of the
server's monitor, the save folder and the view are compared here with the native form_replay of
the scenario's model.

    behaviour.py PART SCENARIOS.json --program QUARNEL.exe --probe BEHAVIOUR_PROBE.exe
                 --replay FORM_REPLAY [--cache DIR] [--only NAME]

PART: "sound", the scenarios that check the recording or stop the server (run one at a time);
"quiet", all the others; "own", the Windows program's own cases (windows_cases). A scenario that is not the Windows program's, or that it cannot take,
is printed with the table's reason.
"""
import argparse
import json
import os
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sound_test import GAP, RATE, bursts, check_played, samples_of, sounding  # noqa: E402
from wine_session import WINE, TestFailure, WineSession  # noqa: E402
from checks import windows_path  # noqa: E402  (tests/support, through wine_session)

FRONT = "windows"
DPI = {1: 96, 1.25: 120, 1.5: 144, 2: 192}
# The scales the captions are checked at: the table's.
CAPTION_SCALES = (1, 1.25, 1.5)
ANSWERS = {"ok": 1, "yes": 6, "no": 7}
TITLES = {"warning": "警告", "information": "情報", "question": "情報"}
CANCEL = 2
MENU_ITEMS = {"WaveS1": 0, "Exit1": 2}
WAVE_BYTES = 88506  # the writer's header and 88400 bytes of sound
SOUND_BYTES = 88400


# The fonts the window chooses from, in its order (win/Fonts.cpp), and the session's stand-ins.
JAPANESE_FACES = ["ＭＳ Ｐゴシック", "MS PGothic", "Meiryo UI", "Yu Gothic UI"]
SESSION_FONTS = {"ＭＳ Ｐゴシック": "IPAPGothic", "MS PGothic": "IPAPGothic"}
# Each face the window may find on a Japanese Windows, with a stand-in of like width: the window
# takes the first it finds.
FONT_CASES = [("ＭＳ Ｐゴシック", {"ＭＳ Ｐゴシック": "IPAPGothic", "MS PGothic": "IPAPGothic"}),
              ("Meiryo UI", {"Meiryo UI": "VL PGothic"}),
              ("Yu Gothic UI", {"Yu Gothic UI": "DejaVu Sans"})]


def windows_cases():
    """The Windows program's own cases, as scenarios: what the table has no words for.

    Wine has no Japanese IME here (no input method on Xvfb): it cannot show a key going into a
    composition (VK_PROCESSKEY) while the IME is on. What it shows is what keeps the IME out: no
    window of the program has an input context, read from inside the program, and the keys work."""
    cases = [{"name": "the window and its controls have no input context: the IME never takes the keys",
              "steps": [{"probe": "ime @ime_check", "empty": "withContext",
                         "what": "windows with an input context"},
                        {"key": "Q"}, {"key": "Space"}, {"expect": {"digits": "10440", "enabled": {"PlayBtn": False}}}]}]
    cases.append({"name": "Tab shows the focus frame, and Enter presses the focused button, as Space does",
                  "steps": [{"key": "Tab"}, {"probe": "frame", "empty": "hidden", "what": "no focus frame on"},
                            {"key": "Enter"}, {"expect": {"digits": "10440", "focus": "Button1"}},
                            {"key": "Tab"}, {"key": "Enter"}, {"expect": {"digits": "00440", "focus": "Button5"}}]})
    cases.append({"name": "a drag moves a slider, and leaves the focus where it was",
                  "steps": [{"probe": "drag LeftVolBar 60", "empty": "none", "what": ""},
                            {"expect": {"values": {"LeftVolBar": 6}, "focus": None}},
                            {"key": "Right"}, {"expect": {"values": {"TrackBar1": 3}, "focus": None}}]})
    # With Shift a letter, an arrow or Space is another key, which the key table does not have.
    cases.append({"name": "Shift with a key of the table is not that key",
                  "steps": [{"key": "Shift+Q"}, {"key": "Shift+P"}, {"key": "Shift+Up"}, {"key": "Shift+Space"},
                            {"wait": 0.3},
                            {"expect": {"digits": "00440", "values": {"LeftVolBar": 2},
                                        "enabled": {"PlayBtn": True}}}]})
    # The save dialog leaves the program's current folder where it was: a folder a program stands
    # in cannot be removed or renamed on Windows.
    cases.append({"name": "a save leaves the program's current folder where it was",
                  "steps": [{"click": "PlayBtn"}, {"waitPlayEnd": True}, {"menu": "WaveS1"}, {"saveAs": "tone.wav"},
                            {"expect": {"dialog": None, "saved": {"name": "tone.wav", "bytes": "model"}}},
                            {"probe": "ime @ime_check", "cwdNotIn": "Documents",
                             "what": "the program's current folder is the save folder"}],
                  "model": ["PlayBtn", "WaveS1"]})
    # Past the table's scales: each box pixel still the raster pixel under its centre.
    cases.append({"name": "the view at 200 %", "setup": {"scale": 2},
                  "steps": [{"expect": {"view": "model", "digits": "00440"}}], "model": []})
    for face, fonts in FONT_CASES:
        for scale, dpi in ((scale, DPI[scale]) for scale in CAPTION_SCALES):
            cases.append({"name": "every caption whole in %s (%s) at %d DPI" % (face, fonts[face], dpi),
                          "setup": {"scale": scale, "fonts": fonts},
                          "steps": [{"probe": "captions %d %s" % (dpi, face), "empty": "cut",
                                     "what": "captions cut"}]})
    return cases


def is_sound(scenario):
    steps = scenario["steps"]
    return any("server" in s for s in steps) or any("played" in s.get("expect", {}) for s in steps)


def not_ours(scenario):
    """Why the Windows program does not run the scenario, or None."""
    if "only" in scenario and FRONT not in scenario["only"]:
        return "not this front end's: " + scenario.get("why", "")
    return scenario.get("cannot", {}).get(FRONT)


class Models:
    """form_replay's output for a model, made once."""

    def __init__(self, replay, folder):
        self.replay, self.folder, self.made = replay, folder, {}

    def get(self, steps):
        key = tuple(steps)
        if key not in self.made:
            out = tempfile.mkdtemp(dir=self.folder)
            r = subprocess.run([self.replay, "--out", out] + list(steps), capture_output=True, text=True, timeout=60)
            if r.returncode != 0:
                raise TestFailure("form_replay %s: %s" % (" ".join(steps), r.stderr))
            self.made[key] = out
        return self.made[key]

    def read(self, steps, name):
        path = os.path.join(self.get(steps), name)
        if not os.path.exists(path):
            raise TestFailure("the model %s gives no %s" % (steps, name))
        with open(path, "rb") as f:
            return f.read()


class Run:
    """One scenario on a fresh program."""

    def __init__(self, suite, scenario):
        self.suite, self.w, self.sc = suite, suite.w, scenario
        self.model = scenario.get("model")
        self.number = 0
        self.killed_at = None
        self.stalled = False

    # The probe.

    def command(self, line, timeout=20):
        self.number += 1
        with open(self.commands, "a", encoding="utf-8") as f:
            f.write(line + "\n")
        prefix = "%d " % self.number

        def answer():
            # Only whole lines: the log may be read while the probe is still writing one.
            for l in self.probe.log().split("\n")[:-1]:
                if l.startswith(prefix):
                    return l[len(prefix):].rstrip("\r")
            return None
        got = self.w.wait_for("the probe's answer to " + line, answer, timeout, [self.probe, self.app])
        if got.startswith("FAIL"):
            raise TestFailure("%s: %s" % (line, got))
        return json.loads(got[3:]) if got.startswith("ok {") else None

    def state(self):
        return self.command("state")

    def wait_state(self, what, ok, timeout=2.0):
        deadline = time.monotonic() + timeout
        while True:
            s = self.state()
            if ok(s):
                return s
            if time.monotonic() > deadline:
                raise TestFailure("waited %.1f s for %s; the window shows %s" % (timeout, what, json.dumps(s, ensure_ascii=False)))
            time.sleep(0.05)

    # The checks: each returns what is wrong, or None.

    def model_of(self, what):
        if self.model is None:
            raise TestFailure("the scenario checks %s but has no model" % what)
        return self.model

    def models(self, what):
        """The model, and the same with a late timer (PlayBtn:2), which leaves another phase."""
        model = self.model_of(what)
        late = [s.replace("PlayBtn", "PlayBtn:2", 1) if s.startswith("PlayBtn") and not s.startswith("PlayBtn:") else s
                for s in model]
        return [model] + ([late] if late != model else [])

    def check_view(self):
        shot = self.w.path("view.rgba")
        size = self.command("view " + windows_path(shot))
        with open(shot, "rb") as f:
            shown = f.read()
        wrong = None
        for model in self.models("the view"):
            wrong = self.view_differs(self.suite.models.read(model, "view.rgba"), shown, size["width"], size["height"])
            if not wrong:
                return None
        return wrong

    def view_differs(self, raster, shown, bw, bh):
        width, height = 616, len(raster) // (616 * 4)
        # The box at this scale shows the raster nearest-neighbour, each box pixel the raster pixel
        # under its centre (win/ViewScale.h).
        cols = [min((2 * x + 1) * width // (2 * bw), width - 1) for x in range(bw)]
        wrong = 0
        for y in range(bh):
            sy = min((2 * y + 1) * height // (2 * bh), height - 1)
            row = raster[sy * width * 4:(sy + 1) * width * 4]
            want = b"".join(row[c * 4:c * 4 + 4] for c in cols)
            if shown[y * bw * 4:(y + 1) * bw * 4] != want:
                wrong += 1
        if (bw, bh) != (round(width * self.suite.scale), round(height * self.suite.scale)):
            return "the view's box is %dx%d at scale %s" % (bw, bh, self.suite.scale)
        return "%d of the view's %d rows differ from the model's raster" % (wrong, bh) if wrong else None

    def check_played(self, want):
        if not self.suite.pulse_running:
            return "no sound server records"
        rec = samples_of(self.suite.pulse.raw)
        if want["plays"] == 0:
            return None if len(rec) == rec.count(0) else "something sounded"
        found = bursts(rec)
        if len(found) != want["plays"]:
            return "%d plays recorded, not %d" % (len(found), want["plays"])
        begin, end = found[-1]
        if len(rec) < end + 2 * GAP * 2:
            return "the last play has not ended yet"
        seconds = (end - begin) / 2 / RATE
        if abs(seconds - want["seconds"]) > 0.1:
            return "the last play is %.3f s long, not %s" % (seconds, want["seconds"])
        wrong = None
        for steps in self.models("the sound"):
            queued = samples_of(os.path.join(self.suite.models.get(steps), "play.s16"))
            try:
                check_played(rec, found[-1], queued, "the last play")
                return None
            except TestFailure as e:
                wrong = str(e)
        return wrong

    def check_saved(self, want):
        path = os.path.join(self.suite.documents, want["name"])
        if not os.path.exists(path):
            return "no %s in the save folder (%s)" % (want["name"], sorted(os.listdir(self.suite.documents)))
        with open(path, "rb") as f:
            got = f.read()
        kind = want["bytes"]
        if kind == "old":
            return None if got == b"old\n" else "%s was changed" % want["name"]
        if kind == "model":
            for model in self.models("the saved bytes"):
                expected = self.suite.models.read(model, "wave.wav")
                if got == expected:
                    return None
            at = next((i for i, (a, b) in enumerate(zip(got, expected)) if a != b), min(len(got), len(expected)))
            return "%s differs from the model's bytes from byte %d (%d bytes)" % (want["name"], at, len(got))
        header = self.suite.models.read(["PlayBtn", "WaveS1"], "wave.wav")[:WAVE_BYTES - SOUND_BYTES]
        if len(got) != WAVE_BYTES or got[:len(header)] != header:
            return "%s is not a whole saved tone (%d bytes)" % (want["name"], len(got))
        return None

    def menu_item_enabled(self, name):
        """Wine lets no other process read a menu: the item is chosen, and it is enabled when its
        dialog opens (then cancelled), greyed when the menu stays open (then closed)."""
        self.open_menu()
        self.command("item %d" % MENU_ITEMS[name])
        deadline = time.monotonic() + 1.0
        while time.monotonic() < deadline:
            s = self.state()
            if s["dialog"] == "save":
                self.command("button %d" % CANCEL)
                self.wait_state("the save dialog closed", lambda s: s["dialog"] is None)
                return True
            time.sleep(0.05)
        for _ in range(2):
            if not self.state()["menuOpen"]:
                break
            self.command("key Escape")
        self.wait_state("the menu closed", lambda s: not s["menuOpen"])
        return False

    def problems(self, e, s):
        out = []
        if "digits" in e and s["digits"] != e["digits"]:
            out.append("the digits read %s" % s["digits"])
        if "zoom" in e and s["zoom"] != e["zoom"]:
            out.append("the zoom reads %s" % s["zoom"])
        for name, value in e.get("values", {}).items():
            if s["values"][name] != value:
                out.append("%s stands at %d" % (name, s["values"][name]))
        for name, value in e.get("enabled", {}).items():
            if name in s["enabled"] and s["enabled"][name] != value:
                out.append("%s is %s" % (name, "enabled" if s["enabled"][name] else "greyed"))
        if "focus" in e and s["focus"] != e["focus"]:
            out.append("the focus is on %s" % s["focus"])
        if "box" in e:
            want, box = e["box"], s["box"]
            if want is None and box is not None:
                out.append("a box is open: %s" % box["text"])
            elif want is not None:
                if box is None:
                    out.append("no box is open")
                elif box["kind"] != want["kind"] or box["title"] != TITLES[want["kind"]]:
                    out.append("the box is a %s, titled %s" % (box["kind"], box["title"]))
                elif want["kind"] == "question" and [b.split("(")[0] for b in box["buttons"]] != ["はい", "いいえ"]:
                    out.append("the question's buttons read %s" % box["buttons"])
                elif "text" in want and box["text"] != want["text"]:
                    out.append("the box says %r" % box["text"])
                elif "textStarts" in want and not box["text"].startswith(want["textStarts"]):
                    out.append("the box says %r" % box["text"])
        if "dialog" in e:
            if e["dialog"] is None and s["dialog"] is not None:
                out.append("the save dialog is open")
            elif e["dialog"] == "save" and not (s["dialog"] == "save" and s["nameFocused"]):
                out.append("no save dialog with its name field focused")
        if "proposed" in e and (s["dialog"] != "save" or s["proposed"].split("\\")[-1] != e["proposed"]):
            out.append("the save dialog proposes %s" % s.get("proposed"))
        if "played" in e:
            wrong = self.check_played(e["played"])
            if wrong:
                out.append(wrong)
        if "saved" in e:
            wrong = self.check_saved(e["saved"])
            if wrong:
                out.append(wrong)
        if e.get("savedNothing"):
            extra = sorted(set(os.listdir(self.suite.documents)) - self.setup_files)
            if extra:
                out.append("the save folder holds %s" % extra)
        if e.get("view") == "model":
            wrong = self.check_view()
            if wrong:
                out.append(wrong)
        return out

    def expect(self, e):
        within = e["box"].get("within", 2) if isinstance(e.get("box"), dict) else 2
        start = self.killed_at if self.killed_at and "within" in (e.get("box") or {}) else time.monotonic()
        deadline = start + within
        while True:
            s = self.state()
            wrong = self.problems(e, s)
            if not wrong:
                if self.killed_at and e.get("box"):
                    print("    the box came %.2f s after the server was killed" % (time.monotonic() - self.killed_at))
                    self.killed_at = None
                break
            if time.monotonic() > deadline:
                raise TestFailure("; ".join(wrong) + "\n    the window: " + json.dumps(s, ensure_ascii=False))
            time.sleep(0.05)
        menu = {k: v for k, v in e.get("enabled", {}).items() if k not in s["enabled"]}
        for name, value in menu.items():
            print("    %s: read by choosing it, since Wine lets no other process read a menu" % name)
            if self.menu_item_enabled(name) != value:
                raise TestFailure("%s is %s" % (name, "greyed" if value else "enabled"))

    # The steps.

    def open_menu(self):
        self.command("title")
        self.wait_state("the menu open", lambda s: s["menuOpen"])

    def wait_dialog(self):
        self.wait_state("the save dialog", lambda s: s["dialog"] == "save" and s["nameFocused"])

    def step(self, st):
        if "click" in st:
            self.command("click " + st["click"])
        elif "doubleClick" in st:
            self.command("dclick " + st["doubleClick"])
        elif "key" in st:
            self.command("key " + st["key"])
        elif "menu" in st:
            self.open_menu()
            self.command("item %d" % MENU_ITEMS[st["menu"]])
        elif "openMenu" in st:
            self.open_menu()
        elif "clickOutside" in st:
            self.command("outside")
        elif "saveAs" in st:
            self.wait_dialog()
            self.command("type " + st["saveAs"])
            self.command("key Enter")
        elif "saveAccept" in st:
            self.wait_dialog()
            self.command("key Enter")
        elif "saveCancel" in st:
            self.wait_dialog()
            self.command("button %d" % CANCEL)
        elif "answer" in st:
            self.wait_state("a box", lambda s: s["box"] is not None)
            self.command("button %d" % ANSWERS[st["answer"]])
            time.sleep(0.2)
        elif st.get("server") == "kill":
            self.kill_after(st["after"])
        elif st.get("server") == "stall":
            self.suite.pulse.proc.send_signal(signal.SIGSTOP)
            self.stalled = True
        elif "wait" in st:
            time.sleep(st["wait"])
        elif "waitPlayEnd" in st:
            self.wait_state("the end of the play", lambda s: s["enabled"]["PlayBtn"], 5)
        elif "expect" in st:
            self.expect(st["expect"])
        elif "probe" in st:
            # The Windows program's own cases: a probe command whose answer lists what is wrong.
            command = st["probe"].replace("@ime_check", windows_path(self.suite.args.ime_check))
            answer = self.command(command) or {}
            wrong = answer.get(st["empty"]) if "empty" in st else None
            if wrong:
                raise TestFailure("%s: %s" % (st["what"], ", ".join(wrong)))
            if "cwdNotIn" in st and answer["cwd"].rstrip("\\").split("\\")[-1].lower() == st["cwdNotIn"].lower():
                raise TestFailure("%s: %s" % (st["what"], answer["cwd"]))
        else:
            raise TestFailure("a step the driver does not know: %s" % st)

    def kill_after(self, after):
        """Kills the server `after` seconds after the play's first sound at the monitor."""
        raw = self.suite.pulse.raw
        self.w.wait_for("the play's first sound", lambda: sounding(raw) > 0, 10, [self.app])
        rec = samples_of(raw)
        heard_from = next(i for i, v in enumerate(rec) if v != 0)
        # What the monitor has recorded since that sound is already past.
        time.sleep(max(0.0, after - (len(rec) - heard_from) / 2 / RATE))
        self.suite.pulse.proc.kill()
        self.suite.pulse.proc.wait(10)
        self.killed_at = time.monotonic()
        self.suite.pulse_running = False

    def run(self):
        setup = self.sc.get("setup", {})
        self.suite.prepare(setup, is_sound(self.sc))
        self.setup_files = {f["name"] for f in setup.get("files", [])}
        self.commands = self.w.path("commands-%d.txt" % self.suite.count)
        open(self.commands, "w").close()
        self.app = self.w.start_wine("quarnel-%d" % self.suite.count, [self.suite.program],
                                     env=self.suite.env())
        self.probe = self.w.start_wine("probe-%d" % self.suite.count,
                                       [self.suite.probe, windows_path(self.commands)], env=self.suite.env())
        try:
            self.w.wait_for("the probe to find the window", lambda: "0 ok" in self.probe.log()
                            or "0 FAIL" in self.probe.log(), 60, [self.probe, self.app])
            if "0 FAIL" in self.probe.log():
                raise TestFailure(self.probe.log())
            for i, st in enumerate(self.sc["steps"]):
                try:
                    self.step(st)
                except TestFailure as e:
                    raise TestFailure("step %d %s: %s" % (i + 1, json.dumps(st, ensure_ascii=False), e))
        finally:
            if self.stalled:
                self.suite.pulse.proc.send_signal(signal.SIGCONT)
                self.suite.pulse.proc.kill()
                self.suite.pulse.proc.wait(10)
                self.suite.pulse_running = False
            with open(self.commands, "a") as f:
                f.write("quit\n")
            for p in (self.probe, self.app):
                p.stop()


class Suite:
    def __init__(self, w, args):
        self.w, self.args = w, args
        self.program, self.probe = args.program, args.probe
        self.models = Models(args.replay, w.folder)
        self.count = 0
        self.scale = 1
        self.dpi = 96
        self.pulse = None
        self.pulse_running = False
        self.no_server = False
        self.fonts = None
        users = os.path.join(w.prefix, "drive_c", "users")
        user = next(u for u in os.listdir(users) if u != "Public")
        self.documents = os.path.join(users, user, "Documents")

    def env(self):
        env = self.w.wine_env()
        if self.no_server:
            for k in ("PULSE_SERVER", "PULSE_CLIENTCONFIG", "PULSE_COOKIE"):
                env.pop(k, None)
            # Nowhere to find a server: winepulse gives no device.
            env["PULSE_SERVER"] = "unix:" + self.w.path("no-server")
        return env

    def replace_fonts(self, fonts):
        """Wine's stand-ins for the fonts a Japanese Windows has: {face: stand-in}, the others
        gone; None, the session's own."""
        lines = ["Windows Registry Editor Version 5.00", "", r"[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]"]
        for face in sorted(set(JAPANESE_FACES) | set(fonts or {})):
            stand_in = (fonts or SESSION_FONTS).get(face)
            lines.append('"%s"=%s' % (face, '"%s"' % stand_in if stand_in else "-"))
        reg = self.w.path("fonts.reg")
        with open(reg, "wb") as f:
            f.write(("\r\n".join(lines) + "\r\n").encode("utf-16"))
        r = subprocess.run([WINE, "regedit", "/S", windows_path(reg)], env=self.w.wine_env(), capture_output=True,
                           timeout=60)
        if r.returncode != 0:
            raise TestFailure("cannot replace the fonts\n" + r.stderr.decode(errors="replace"))

    def prepare(self, setup, record):
        self.count += 1
        self.scale = setup.get("scale", 1)
        dpi = DPI[self.scale]
        if dpi != self.dpi:
            r = subprocess.run([WINE, "reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t",
                                "REG_DWORD", "/d", str(dpi), "/f"], env=self.w.wine_env(), capture_output=True,
                               timeout=60)
            if r.returncode != 0:
                raise TestFailure("cannot set the DPI\n" + r.stderr.decode(errors="replace"))
            self.dpi = dpi
        for name in os.listdir(self.documents):
            path = os.path.join(self.documents, name)
            os.chmod(path, 0o644)
            os.remove(path)
        for f in setup.get("files", []):
            path = os.path.join(self.documents, f["name"])
            with open(path, "wb") as out:
                out.write(b"old\n")
            if f.get("readOnly"):
                os.chmod(path, 0o444)
        fonts = setup.get("fonts")
        if fonts != self.fonts:
            self.replace_fonts(fonts)
            self.fonts = fonts
        self.no_server = setup.get("server") == "none"
        if self.no_server:
            return
        if not self.pulse_running:
            if self.pulse:
                self.pulse.proc.stop()
            self.pulse = self.w.pulse("quarnel_test_%d" % self.count)
            self.pulse_running = True
        if record:
            if self.pulse.recorder:
                self.pulse.stop_recording()
            self.pulse.start_recording()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("part", choices=["sound", "quiet", "own"])
    parser.add_argument("scenarios")
    parser.add_argument("--program", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--replay", required=True)
    parser.add_argument("--ime-check", required=True, help="ime_check.dll, loaded into the program")
    parser.add_argument("--cache")
    parser.add_argument("--only", help="a scenario's name, to run it alone")
    parser.add_argument("--shard", default="0/1", help="I/N: every N-th scenario from the I-th")
    args = parser.parse_args()
    if not os.access(args.replay, os.X_OK):
        raise TestFailure("the native form_replay is needed (build the dev preset): %s" % args.replay)
    with open(args.scenarios, encoding="utf-8") as f:
        table = json.load(f)
    passed, failed = 0, []
    # The own cases' 200 % window is taller than the table's screens.
    with WineSession(cache=args.cache, size="1600x1300x24" if args.part == "own" else "1280x1024x24") as w:
        suite = Suite(w, args)
        scenarios = windows_cases() if args.part == "own" else table["scenarios"]
        if args.part != "own":
            scenarios = [sc for sc in scenarios if is_sound(sc) == (args.part == "sound")]
        shard, shards = (int(n) for n in args.shard.split("/"))
        for sc in scenarios[shard::shards]:
            if args.only and sc["name"] != args.only:
                continue
            why = not_ours(sc)
            if why:
                print("not run: %s — %s" % (sc["name"], why))
                continue
            began = time.monotonic()
            try:
                Run(suite, sc).run()
                passed += 1
                print("ok: %s (%.1f s)" % (sc["name"], time.monotonic() - began))
            except TestFailure as e:
                failed.append(sc["name"])
                print("FAIL: %s (%.1f s)\n    %s" % (sc["name"], time.monotonic() - began, e))
            sys.stdout.flush()
    print("%d passed, %d failed" % (passed, len(failed)))
    return 1 if failed else 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except TestFailure as e:
        print("behaviour: FAIL %s" % e, file=sys.stderr)
        sys.exit(1)
