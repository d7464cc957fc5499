"""Private desktop pieces for tests of the real program, each cleaned up when the test ends:
processes with their logs, an Xvfb display, a headless Weston compositor and a PulseAudio
server with a null sink whose monitor can be recorded.

    with Session() as s:
        display = s.xvfb()                       # or s.weston()
        pulse = s.pulse()
        app = s.start("quarnel", [exe], env=s.env(display, pulse))
"""
import array
import ctypes
import os
import re
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from checks import PRIVATE_PULSE, PULSE_CLIENT, TestFailure, check, pulse_client_env, wait_for  # noqa: E402,F401


class Process(subprocess.Popen):
    """A child in its own process group, its output in a log file."""

    def __init__(self, name, argv, env, folder, **kwargs):
        self.name = name
        self.log_path = os.path.join(folder, name + ".log")
        with open(self.log_path, "wb") as log:
            super().__init__(argv, env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                             start_new_session=True, **kwargs)

    def log(self):
        try:
            with open(self.log_path, errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def stop(self, timeout=5.0):
        """Ends the process, then whatever it started and left in its group. The process goes
        first so that it can end and reap its own children."""
        if self.poll() is None:
            self.terminate()
            try:
                self.wait(timeout)
            except subprocess.TimeoutExpired:
                self.kill()
                self.wait(timeout)
        try:
            os.killpg(self.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass


class Display:
    def __init__(self, env, kind):
        self.env = env  # what a client needs to reach it
        self.kind = kind


class Session:
    """Owns a scratch folder and every process started through it."""

    def __init__(self):
        self.procs = []
        # Orphans (a compositor's or a bus launcher's children) come to us, so they are reaped
        # here and not left as zombies where nothing reaps them.
        PR_SET_CHILD_SUBREAPER = 36
        ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
        # Unix socket paths must stay short, so not under a deep TMPDIR.
        base = tempfile.gettempdir()
        self.folder = tempfile.mkdtemp(prefix="quarnel-session-", dir=base if len(base) < 40 else "/tmp")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        for proc in reversed(self.procs):
            proc.stop()
        self.procs.clear()
        deadline = time.monotonic() + 3
        while time.monotonic() < deadline:  # the orphans killed with their groups
            try:
                if os.waitpid(-1, os.WNOHANG)[0] == 0:
                    time.sleep(0.02)
            except ChildProcessError:
                break
        shutil.rmtree(self.folder, ignore_errors=True)

    def path(self, *parts):
        return os.path.join(self.folder, *parts)

    def start(self, name, argv, env, **kwargs):
        proc = Process(name, argv, env, self.folder, **kwargs)
        self.procs.append(proc)
        return proc

    def base_env(self):
        """The caller's environment without anything that reaches the user's own desktop."""
        env = dict(os.environ)
        for var in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS",
                    "PULSE_SERVER", "QT_QPA_PLATFORM", "QT_QPA_PLATFORMTHEME", "SESSION_MANAGER"):
            env.pop(var, None)
        runtime = self.path("runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        env["XDG_RUNTIME_DIR"] = runtime
        env.update(self.own_home("session"))  # never the user's home
        env["PULSE_SERVER"] = "unix:" + self.path("no-pulse")  # until a pulse() is given
        return env

    def own_home(self, name):
        """Environment for a program with an empty home of its own (HOME and the XDG folders),
        so that what it writes there can be checked once it has ended."""
        home = self.path("home-" + name)
        os.makedirs(home, mode=0o700, exist_ok=True)
        return {"HOME": home, "XDG_CONFIG_HOME": os.path.join(home, ".config"),
                "XDG_CACHE_HOME": os.path.join(home, ".cache"),
                "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
                "XDG_STATE_HOME": os.path.join(home, ".local", "state")}

    def env(self, *parts, **extra):
        """base_env() joined with what each display, pulse server or bus needs."""
        env = self.base_env()
        for part in parts:
            env.update(part.env)
        env.update(extra)
        return env

    def xvfb(self, size="1024x768x24"):
        """An X server on a display number it picks itself (-displayfd)."""
        read_end, write_end = os.pipe()
        # -br: a black root, so a screenshot crops to the windows on it.
        proc = self.start("xvfb", ["Xvfb", "-displayfd", str(write_end), "-screen", "0", size, "-br",
                                   "-nolisten", "tcp", "-noreset"], self.base_env(), pass_fds=(write_end,))
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 15
        try:
            while not number.endswith(b"\n"):
                left = deadline - time.monotonic()
                ready = select.select([read_end], [], [], max(left, 0))[0]
                chunk = os.read(read_end, 16) if ready else b""
                if not chunk:
                    raise TestFailure("Xvfb did not report its display number (-displayfd)\n" + proc.log())
                number += chunk
        finally:
            os.close(read_end)
        return Display({"DISPLAY": ":" + number.decode().strip(), "QT_QPA_PLATFORM": "xcb"}, "x11")

    def weston(self, width=1024, height=768):
        """A headless Weston with the desktop shell, drawing in memory so it can be captured."""
        runtime = self.path("runtime")
        name = "wayland-quarnel"
        env = self.base_env()
        proc = self.start("weston", ["weston", "--backend=headless-backend.so", "--socket=" + name,
                                     "--width=%d" % width, "--height=%d" % height, "--use-pixman",
                                     "--idle-time=0", "--no-config", "--debug"], env)
        sock_path = os.path.join(runtime, name)

        def accepting():
            if not os.path.exists(sock_path):
                return False
            with socket.socket(socket.AF_UNIX) as s:
                try:
                    s.connect(sock_path)
                    return True
                except OSError:
                    return False
        wait_for("Weston to listen on " + sock_path, accepting, 15, [proc])
        display = Display({"WAYLAND_DISPLAY": name, "QT_QPA_PLATFORM": "wayland", "XDG_RUNTIME_DIR": runtime},
                          "wayland")
        display.weston = proc
        return display

    def weston_screenshot(self, display):
        """The whole Weston output as (width, height, rgb bytes). Needs weston --debug."""
        shots = self.path("shots")
        os.makedirs(shots, exist_ok=True)
        before = set(os.listdir(shots))
        subprocess.run(["weston-screenshooter"], env=self.env(display), cwd=shots, check=True, timeout=20,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        new = sorted(set(os.listdir(shots)) - before)
        if not new:
            raise TestFailure("weston-screenshooter wrote no file")
        png = os.path.join(shots, new[-1])
        ppm = subprocess.run(["pngtopnm", png], check=True, capture_output=True).stdout
        return read_ppm(ppm)

    def fontconfig(self, name, font_files):
        """Environment for a program that sees only these font files (FONTCONFIG_FILE)."""
        folder = self.path("fonts-" + name)
        os.makedirs(os.path.join(folder, "files"))
        for f in font_files:
            if not os.path.exists(f):
                raise TestFailure("font file %s is missing (scripts/deps installs it)" % f)
            os.symlink(f, os.path.join(folder, "files", os.path.basename(f)))
        conf = os.path.join(folder, "fonts.conf")
        with open(conf, "w") as out:
            out.write('<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">\n'
                      "<fontconfig><dir>%s/files</dir><cachedir>%s/cache</cachedir></fontconfig>\n"
                      % (folder, folder))
        return {"FONTCONFIG_FILE": conf}

    def pulse(self, sink="quarnel_test"):
        """A private PulseAudio server with one null sink, the default."""
        return PulseServer(self, sink)


class XKeyboard:
    """Keys typed on an X display through the XTEST extension, as a real keyboard's arrive:
    to the window with the input focus, through the toolkit's shortcuts and focus handling.
    Without a window manager nothing gives a window the focus, so focus() does."""

    # Keysyms (X11/keysymdef.h) of the keys the tests type; letters are their own code.
    TAB, RETURN, ESCAPE, SPACE, SHIFT, ALT = 0xff09, 0xff0d, 0xff1b, 0x20, 0xffe1, 0xffe9

    def __init__(self, display):
        self._x = ctypes.CDLL("libX11.so.6")
        self._xtst = ctypes.CDLL("libXtst.so.6")  # libxtst6
        self._x.XOpenDisplay.restype = ctypes.c_void_p
        self._x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self._x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self._x.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
        self._x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self._x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self._xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.display = display
        self._d = self._x.XOpenDisplay(display.env["DISPLAY"].encode())
        if not self._d:
            raise TestFailure("cannot open %s for XTEST" % display.env["DISPLAY"])

    def close(self):
        if self._d:
            self._x.XCloseDisplay(self._d)
            self._d = None

    def focus(self, window_id):
        RevertToParent, CurrentTime = 2, 0
        self._x.XSetInputFocus(self._d, window_id, RevertToParent, CurrentTime)
        self._x.XSync(self._d, False)

    def press(self, *keysyms):
        """A chord: the keys down in order, then up in reverse (press(ALT, ord("f")) for Alt+F)."""
        codes = [self._x.XKeysymToKeycode(self._d, k) for k in keysyms]
        if 0 in codes:
            raise TestFailure("no keycode for keysyms %s" % [hex(k) for k in keysyms])
        for c in codes:
            self._xtst.XTestFakeKeyEvent(self._d, c, True, 0)
        for c in reversed(codes):
            self._xtst.XTestFakeKeyEvent(self._d, c, False, 0)
        self._x.XSync(self._d, False)


def x11_windows(display, wm_class, width=None):
    """Ids of the viewable top-level windows of that class (and width), from xwininfo."""
    env = dict(os.environ, **display.env)
    tree = subprocess.run(["xwininfo", "-root", "-children"], env=env, capture_output=True, text=True,
                          check=True, timeout=10).stdout
    size = r"%dx\d+" % width if width else r"\d+x\d+"
    found = []
    for wid in re.findall(r'^\s+(0x[0-9a-f]+) .*\("%s" "%s"\)\s+%s' % (wm_class, wm_class, size), tree, re.M):
        info = subprocess.run(["xwininfo", "-id", wid], env=env, capture_output=True, text=True, timeout=10).stdout
        if "IsViewable" in info:
            found.append(int(wid, 16))
    return found


def read_ppm(data):
    """Binary PPM (P6, maxval 255) as (width, height, rgb bytes)."""
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P6" or fields[3] != b"255":
        raise TestFailure("not an 8-bit binary PPM: %r" % fields)
    return int(fields[1]), int(fields[2]), data[pos + 1:]


class PulseServer:
    RATE = 44100

    def __init__(self, session, sink):
        self.session, self.sink = session, sink
        folder = session.path("pulse")
        self.folder = folder
        self.env = pulse_client_env(folder)
        self.proc = session.start("pulseaudio", [PRIVATE_PULSE, folder, sink], session.base_env())
        wait_for("the private PulseAudio server to answer", lambda: self.pactl("info", check=False) is not None,
                 15, [self.proc])
        self.pactl("set-default-sink", sink)
        self.recorder = None

    def pactl(self, *args, check=True):
        r = subprocess.run([PULSE_CLIENT, self.folder, "pactl", *args], env=self.session.base_env(),
                           capture_output=True, text=True, timeout=10)
        if r.returncode != 0:
            if check:
                raise TestFailure("pactl %s: %s" % (" ".join(args), r.stderr))
            return None
        return r.stdout

    def start_recording(self):
        """Records the sink's monitor until stop_recording()."""
        self.raw = self.session.path("recording.raw")
        self.recorder = self.session.start("parecord", [PULSE_CLIENT, self.folder, "record", self.sink, self.raw],
                                           self.session.base_env())
        wait_for("parecord to attach to %s.monitor" % self.sink,
                 lambda: (self.pactl("list", "short", "source-outputs", check=False) or "").strip(),
                 10, [self.recorder])
        # An idle null sink has rendered up to two seconds ahead; its monitor delivers only
        # what it renders from now on. Play only once that has begun.
        wait_for("the first data from %s.monitor" % self.sink, lambda: self.recorded_seconds() > 0, 10,
                 [self.recorder])

    def recorded_seconds(self):
        try:
            return os.path.getsize(self.raw) / (4 * self.RATE)
        except OSError:
            return 0.0

    def stop_recording(self):
        """The recorded samples, interleaved left and right."""
        self.recorder.send_signal(signal.SIGINT)
        try:
            self.recorder.wait(5)
        except subprocess.TimeoutExpired:
            self.recorder.stop()
        samples = array.array("h")
        with open(self.raw, "rb") as f:
            samples.frombytes(f.read())
        return samples


def sounding(samples, rate=PulseServer.RATE):
    """(seconds from the first to the last non-silent frame, hertz from the zero crossings of
    the left channel in between)."""
    left = samples[0::2]
    nonzero = [i for i, s in enumerate(left) if s != 0]
    if not nonzero:
        return 0.0, 0.0
    first, last = nonzero[0], nonzero[-1]
    rises = sum(1 for i in range(first + 1, last + 1) if left[i - 1] < 0 <= left[i])
    seconds = (last - first + 1) / rate
    return seconds, rises / seconds
