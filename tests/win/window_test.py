"""The Windows program under Wine: its window, keys and save (window_probe drives it from a
second process), its view against the native build's raster, and what a school is given.

    window_test.py CASE BUILD_DIR [FORM_REPLAY] [--cache DIR]

Cases:
  window     window_probe's checks; then the view, as the window shows it after the probe's steps,
             equal to the native form's raster after the same steps (FORM_REPLAY)
  dpi        at 144 DPI the layout scaled by 1.5 and the view filling its box
  zip        the zip holds the program, the licence and 説明.txt, and the program is the one built,
             with its icon, version information and manifest
  installer  the installer's silent install for this user alone, its uninstall entry, then the
             uninstaller's silent run removing both
"""
import argparse
import os
import struct
import subprocess
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wine_session import WINE, TestFailure, WineSession  # noqa: E402

VERSION = "0.94"
# The probe's steps as clicks and slider moves: its clicks, then its keys W, G, Up, Up, Left,
# Ctrl++, Ctrl+-, Ctrl+- as the key table maps them (each step of a slider refills on its own).
PROBE_STEPS = ["Button3", "Button3", "Button10", "Button1", "Button1", "Button1", "Button2", "Button10",
               "LeftVolBar=3", "LeftVolBar=4", "TrackBar1=1", "Button13", "Button12", "Button11"]
UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quarnel"


def check(ok, what):
    if not ok:
        raise TestFailure(what)


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def run(w, name, argv, timeout=120):
    app = w.start_wine(name, argv)
    try:
        app.wait(timeout)
    except subprocess.TimeoutExpired:
        raise TestFailure("%s did not end within %d s\n%s" % (name, timeout, app.log()))
    return app


def case_window(w, build, replay):
    out = tempfile.mkdtemp(dir=w.folder)
    probe = os.path.join(build, "tests", "win", "window_probe.exe")
    app = run(w, "window_probe", [probe, windows_path(os.path.join(build, "quarnel.exe")), windows_path(out)], 240)
    check(app.returncode == 0, "window_probe ended with %s\n%s" % (app.returncode, app.log()))
    native = tempfile.mkdtemp(dir=w.folder)
    # The probe saves after its steps, with the menu item still greyed (no play came first).
    subprocess.run([replay, "--out", native] + PROBE_STEPS + ["WaveS1!"], check=True, capture_output=True, timeout=60)
    with open(os.path.join(out, "view.rgba"), "rb") as f:
        shown = f.read()
    with open(os.path.join(native, "view.rgba"), "rb") as f:
        expected = f.read()
    check(len(shown) == len(expected), "the view is %d bytes, the native raster %d" % (len(shown), len(expected)))
    differ = sum(1 for a, b in zip(shown, expected) if a != b)
    check(differ == 0, "%d bytes of the window's view differ from the native raster" % differ)
    with open(os.path.join(out, "wave.wav"), "rb") as f:
        saved = f.read()
    with open(os.path.join(native, "wave.wav"), "rb") as f:
        check(saved == f.read(), "the file the window saved differs from the native build's")


def case_dpi(w, build, replay):
    del replay
    r = subprocess.run([WINE, "reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t", "REG_DWORD",
                        "/d", "144", "/f"], env=w.wine_env(), capture_output=True, timeout=60)
    check(r.returncode == 0, "cannot set the DPI\n" + r.stderr.decode(errors="replace"))
    out = tempfile.mkdtemp(dir=w.folder)
    probe = os.path.join(build, "tests", "win", "window_probe.exe")
    app = run(w, "window_probe", [probe, windows_path(os.path.join(build, "quarnel.exe")), windows_path(out),
                                  "--dpi", "144"], 240)
    check(app.returncode == 0, "window_probe at 144 DPI ended with %s\n%s" % (app.returncode, app.log()))


def resource_types(exe):
    """The types of the resources a PE file holds (3 icon, 14 icon group, 16 version, 24 manifest)."""
    pe = struct.unpack_from("<I", exe, 0x3C)[0]
    check(exe[pe:pe + 4] == b"PE\0\0", "not a PE file")
    sections, optional = struct.unpack_from("<H", exe, pe + 6)[0], struct.unpack_from("<H", exe, pe + 20)[0]
    table = pe + 24 + optional
    for i in range(sections):
        name, _, virtual, _, raw = struct.unpack_from("<8sIIII", exe, table + 40 * i)
        if name.rstrip(b"\0") == b".rsrc":
            named, ids = struct.unpack_from("<HH", exe, raw + 12)
            return {struct.unpack_from("<I", exe, raw + 16 + 8 * j)[0] for j in range(named, named + ids)}
    return set()


def case_zip(w, build, replay):
    del w, replay
    with zipfile.ZipFile(os.path.join(build, "quarnel-%s-windows.zip" % VERSION)) as z:
        names = sorted(z.namelist())
        check(names == sorted(["Quarnel/quarnel.exe", "Quarnel/LICENSE.txt", "Quarnel/説明.txt"]),
              "the zip holds %s" % names)
        # Windows' own unpacker reads the names as UTF-8 only with the flag set.
        check(all(i.flag_bits & 0x800 for i in z.infolist() if not i.filename.isascii()),
              "a name in the zip is not marked UTF-8")
        with open(os.path.join(build, "quarnel.exe"), "rb") as f:
            exe = f.read()
            check(z.read("Quarnel/quarnel.exe") == exe, "the zip's program is not the one built")
        check({3, 14, 16, 24} <= resource_types(exe), "the program lacks its icon, version or manifest")
        readme = z.read("Quarnel/説明.txt").decode("utf-8-sig")
        check("quarnel.exe" in readme and "\r\n" in readme, "説明.txt says nothing of quarnel.exe, or has no CRLF")
        check(b"GNU GENERAL PUBLIC LICENSE" in z.read("Quarnel/LICENSE.txt"), "LICENSE.txt is not the licence")


def case_installer(w, build, replay):
    del replay
    setup = os.path.join(build, "quarnel-%s-setup.exe" % VERSION)
    app = run(w, "setup", [setup, "/S"])
    check(app.returncode == 0, "the silent install ended with %s\n%s" % (app.returncode, app.log()))
    users = os.path.join(w.prefix, "drive_c", "users")
    user = next(u for u in os.listdir(users) if u != "Public")
    folder = os.path.join(users, user, "AppData", "Local", "Programs", "Quarnel")
    for name in ("quarnel.exe", "LICENSE.txt", "説明.txt", "uninstall.exe"):
        check(os.path.isfile(os.path.join(folder, name)), "the install has no %s" % name)
    with open(os.path.join(build, "quarnel.exe"), "rb") as a, open(os.path.join(folder, "quarnel.exe"), "rb") as b:
        check(a.read() == b.read(), "the installed program is not the one built")

    def entry():
        r = subprocess.run([WINE, "reg", "query", UNINSTALL_KEY], env=w.wine_env(), capture_output=True, timeout=60)
        return r.returncode == 0, r.stdout.decode("utf-8", "replace")

    found, text = entry()
    check(found and "UninstallString" in text and "DisplayName" in text, "no uninstall entry under HKCU\n" + text)
    # Nothing for all users: the machine's part of the registry has no entry.
    r = subprocess.run([WINE, "reg", "query", UNINSTALL_KEY.replace("HKCU", "HKLM")], env=w.wine_env(),
                       capture_output=True, timeout=60)
    check(r.returncode != 0, "the installer wrote an entry for all users")

    # The uninstaller copies itself away and runs from there: wait for what it does.
    run(w, "uninstall", [os.path.join(folder, "uninstall.exe"), "/S"])
    w.wait_for("the uninstall", lambda: not os.path.exists(folder), 60)
    w.wait_for("the uninstall entry removed", lambda: not entry()[0], 60)


CASES = {"window": case_window, "dpi": case_dpi, "zip": case_zip, "installer": case_installer}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("build")
    parser.add_argument("replay", nargs="?")
    parser.add_argument("--cache")
    args = parser.parse_args()
    if args.case == "zip":
        CASES["zip"](None, args.build, None)
    else:
        with WineSession(cache=args.cache) as w:
            CASES[args.case](w, args.build, args.replay)
    print("window_test %s: ok" % args.case)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except TestFailure as e:
        print("window_test: FAIL %s" % e, file=sys.stderr)
        sys.exit(1)
