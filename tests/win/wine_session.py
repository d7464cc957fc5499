"""A private Windows desktop under Wine for tests of the Windows build, cleaned up when the test
ends: a Wine prefix of its own (copied from a template made once per cache folder), an Xvfb
display, optionally a private PulseAudio server with a null sink reached through winepulse, the
Japanese locale and the ＭＳ ゴシック fonts replaced by the IPA ones.

    with WineSession(cache="build/windows/wine") as w:
        pulse = w.pulse()                   # before starting a program that plays
        app = w.start_wine("quarnel", ["quarnel.exe"])
        w.wait_for("the window", lambda: ..., watch=[app])

As a command, it runs one program in such a session and returns its exit status:

    tests/win/wine-session [--cache DIR] [--no-pulse] [--timeout S] -- PROGRAM.exe ARGS...

The program sees the session in its environment: QUARNEL_PULSE_SERVER (empty with --no-pulse)
and QUARNEL_SESSION (the scratch folder).
"""
import argparse
import fcntl
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app"))
from session_tools import Session, TestFailure, wait_for  # noqa: E402

WINE = shutil.which("wine64") or "/usr/lib/wine/wine64"
WINESERVER = shutil.which("wineserver") or "/usr/lib/wine/wineserver"
# Wine's own Gecko and Mono would ask to be downloaded; nothing here needs them.
DLL_OVERRIDES = "mscoree,mshtml="
FONTS = {"ＭＳ Ｐゴシック": "IPAPGothic", "ＭＳ ゴシック": "IPAGothic",
         "MS PGothic": "IPAPGothic", "MS Gothic": "IPAGothic"}
IPA_FONT_FILES = ["/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf",
                  "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf"]
# A fresh prefix takes about 15 s on an idle machine; a loaded one may need several times that.
BOOT_TIMEOUT = 240


def _run(what, argv, env, timeout):
    try:
        r = subprocess.run(argv, env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        raise TestFailure("%s did not finish within %d s" % (what, timeout))
    if r.returncode != 0:
        # Wine's tools may say why on either stream, or on neither.
        raise TestFailure("%s failed (%d)\n%s%s" % (what, r.returncode, r.stdout.decode(errors="replace"),
                                                     r.stderr.decode(errors="replace")))
    return r


def _wine_version():
    return subprocess.run([WINE, "--version"], capture_output=True, text=True, timeout=30).stdout.strip()


def _registry_file(path):
    lines = ["Windows Registry Editor Version 5.00", "",
             r"[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]"]
    lines += ['"%s"="%s"' % (k, v) for k, v in FONTS.items()]
    # Only winepulse: with no server there is no device, rather than ALSA's or OSS's.
    lines += ["", r"[HKEY_CURRENT_USER\Software\Wine\Drivers]", '"Audio"="pulse"']
    # No desktop integration: nothing is written into the home's menus or file types.
    lines += ["", r"[HKEY_CURRENT_USER\Software\Wine\DllOverrides]", '"winemenubuilder.exe"=""', ""]
    # regedit reads UTF-16 with a byte-order mark.
    with open(path, "wb") as f:
        f.write("\r\n".join(lines).encode("utf-16"))


class WineSession(Session):
    """A Session (tests/app/session_tools.py) with Wine on its own Xvfb display."""

    def __init__(self, cache=None, size="1280x1024x24"):
        super().__init__()
        self.cache = os.path.abspath(cache or os.environ.get("QUARNEL_WINE_CACHE")
                                     or os.path.join(tempfile.gettempdir(), "quarnel-wine-cache"))
        self.size = size
        self.display = None
        self.pulse_server = None
        self.prefix = self.path("prefix")
        self.locpath = None

    def __enter__(self):
        try:
            os.makedirs(self.cache, exist_ok=True)
            self.locpath = self._locale()
            template = self._template()
            # A copy: a test may change its prefix, and sessions may run side by side.
            _run("copying the Wine prefix", ["cp", "-a", "--reflink=auto", template, self.prefix], None, 120)
            self._own_folders()
            self.display = self.xvfb(self.size)
        except BaseException:
            self.close()
            raise
        return self

    def close(self):
        if os.path.isdir(self.prefix):
            self._stop_wineserver(self.prefix)
        super().close()

    def _own_folders(self):
        """wineboot links Documents, Desktop … to the home of the session that made the template,
        which is gone by now: each becomes a folder of this prefix's own."""
        users = os.path.join(self.prefix, "drive_c", "users")
        for user in os.listdir(users):
            home = os.path.join(users, user)
            for name in os.listdir(home):
                path = os.path.join(home, name)
                if os.path.islink(path):
                    os.unlink(path)
                    os.makedirs(path)

    # The pieces cached across sessions, each made under a lock so that parallel tests make it once.

    def _locked(self, name, make):
        done = os.path.join(self.cache, name)
        with open(os.path.join(self.cache, name + ".lock"), "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            if not os.path.exists(done):
                scratch = done + ".new"
                shutil.rmtree(scratch, ignore_errors=True)
                make(scratch)
                os.rename(scratch, done)
        return done

    def _locale(self):
        def make(folder):
            os.makedirs(folder)
            # localedef warns about the charmap's width classes; the locale is written anyway.
            r = subprocess.run(["localedef", "-i", "ja_JP", "-f", "UTF-8", os.path.join(folder, "ja_JP.UTF-8")],
                               capture_output=True, text=True, timeout=120)
            if not os.path.isdir(os.path.join(folder, "ja_JP.UTF-8")):
                raise TestFailure("localedef made no ja_JP.UTF-8 (%d)\n%s" % (r.returncode, r.stderr))
        return self._locked("locale", make)

    def _template(self):
        version = _wine_version().replace(" ", "_").replace("/", "_")

        def make(prefix):
            for f in IPA_FONT_FILES:
                if not os.path.exists(f):
                    raise TestFailure("font file %s is missing (scripts/deps installs it)" % f)
            env = self._wine_env(prefix, display=None)
            try:
                _run("wineboot -i", [WINE, "wineboot", "-i"], env, BOOT_TIMEOUT)
                reg = os.path.join(self.folder, "session.reg")
                _registry_file(reg)
                _run("regedit", [WINE, "regedit", "/S", reg], env, 60)
            finally:
                # Until the server has ended, the registry may not be on disk yet.
                self._stop_wineserver(prefix, orderly=True)
        return self._locked("prefix-" + version, make)

    def _stop_wineserver(self, prefix, orderly=False):
        env = dict(self.base_env(), WINEPREFIX=prefix)
        try:
            if orderly:
                subprocess.run([WINESERVER, "-w"], env=env, timeout=60, capture_output=True)
            else:
                subprocess.run([WINESERVER, "-k"], env=env, timeout=20, capture_output=True)
                subprocess.run([WINESERVER, "-w"], env=env, timeout=20, capture_output=True)
        except subprocess.TimeoutExpired:
            subprocess.run([WINESERVER, "-k9"], env=env, timeout=20, capture_output=True)
            raise TestFailure("the wineserver of %s did not end" % prefix)

    def _wine_env(self, prefix, display):
        env = self.base_env()
        if display:
            env.update(display.env)
        env.pop("QT_QPA_PLATFORM", None)
        env.update({"WINEPREFIX": prefix, "WINEARCH": "win64", "WINEDEBUG": os.environ.get("WINEDEBUG", "-all"),
                    "WINEDLLOVERRIDES": DLL_OVERRIDES, "LANG": "ja_JP.UTF-8", "LC_ALL": "ja_JP.UTF-8"})
        if self.locpath:
            env["LOCPATH"] = self.locpath
        return env

    # What a test uses.

    def pulse(self, sink="quarnel_test"):
        """Starts the private PulseAudio server; programs started afterwards play into it."""
        self.pulse_server = super().pulse(sink)
        return self.pulse_server

    def wine_env(self, **extra):
        env = self._wine_env(self.prefix, self.display)
        if self.pulse_server:
            env.update(self.pulse_server.env)
        env.update(extra)
        return env

    def start_wine(self, name, argv, env=None, **kwargs):
        """Runs a Windows program under Wine (argv[0] is its path on this machine)."""
        if env is None:
            env = self.wine_env()
        return self.start(name, [WINE] + list(argv), env, **kwargs)

    def wait_for(self, what, predicate, timeout=30.0, watch=()):
        return wait_for(what, predicate, timeout, watch)


def main():
    parser = argparse.ArgumentParser(description="Runs a Windows program under a private Wine session.")
    parser.add_argument("--cache", help="where the prefix template and the locale are kept")
    parser.add_argument("--no-pulse", action="store_true", help="no sound server at all")
    parser.add_argument("--timeout", type=float, default=120, help="seconds before the program is killed")
    parser.add_argument("program", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    program = args.program[1:] if args.program[:1] == ["--"] else args.program
    if not program:
        parser.error("no program given")
    with WineSession(cache=args.cache) as w:
        pulse = None if args.no_pulse else w.pulse()
        env = w.wine_env(QUARNEL_SESSION=w.folder,
                         QUARNEL_PULSE_SERVER=pulse.env["PULSE_SERVER"] if pulse else "")
        # The program's own output goes to ours, so its failures can be read.
        proc = subprocess.Popen([WINE] + program, env=env, stdin=subprocess.DEVNULL, start_new_session=True)
        try:
            return proc.wait(args.timeout)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
            print("wine-session: %s did not end within %.0f s" % (program[0], args.timeout), file=sys.stderr)
            return 124
        finally:
            try:
                os.killpg(proc.pid, 9)
            except (ProcessLookupError, PermissionError):
                pass


if __name__ == "__main__":
    sys.exit(main())
