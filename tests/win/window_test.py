"""The Windows program under Wine: its window, keys and save (window_probe drives it from a
second process), its view against the native build's raster, and what a school is given.

    window_test.py CASE BUILD_DIR [FORM_REPLAY] [--cache DIR] --version VERSION

Cases:
  window     window_probe's checks; then the view, as the window shows it after the probe's steps,
             equal to the native form's raster after the same steps (FORM_REPLAY); and in the same
             session win_units, the store's and the sound output's faults through their seams
  dpi        at 144 DPI the layout scaled by 1.5 and the view filling its box
  zip        the zip holds the program, the licence and 説明.txt, and the program is the one built,
             with its icon, version information and manifest
  installer  the installer through its pages and silent, for this user alone, with Quarnel running
             and not: its branding, the finish page that starts Quarnel, the box that asks to close
             it, silent runs that fail and change nothing while it runs, the uninstall entry and the
             shortcut under one name, the uninstaller through its pages and silent, a new install
             where the last one is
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
from checks import check, windows_path  # noqa: E402  (tests/support, through wine_session)

# The name Windows shows for the program, its shortcut, uninstall entry and installer alike.
NAME = "正弦波発信器 Quarnel"
VERSION = None  # the project's, from --version
SETUP_DRIVER = None
# The probe's steps as clicks and slider moves: its clicks, then its keys W, G, Up, Up, Left,
# Ctrl++, Ctrl+-, Ctrl+- as the key table maps them (each step of a slider refills on its own).
PROBE_STEPS = ["Button3", "Button3", "Button10", "Button1", "Button1", "Button1", "Button2", "Button10",
               "LeftVolBar=3", "LeftVolBar=4", "TrackBar1=1", "Button13", "Button12", "Button11"]
# The installer's and the uninstaller's box while Quarnel runs from the folder (setup_driver's line).
RUNNING_BOX = "box %s が起動しています。\\n終了してから「再試行」を押してください。" % NAME
UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quarnel"


def run(w, name, argv, timeout=120):
    app = w.start_wine(name, argv)
    try:
        app.wait(timeout)
    except subprocess.TimeoutExpired:
        raise TestFailure("%s did not end within %d s\n%s" % (name, timeout, app.log()))
    return app


def case_window(w, build, replay):
    units = run(w, "win_units", [os.path.join(build, "tests", "win", "win_units.exe")], 60)
    check(units.returncode == 0, "win_units ended with %s\n%s" % (units.returncode, units.log()))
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


def _resources(exe):
    """The .rsrc section of a PE file: its bytes, and where it starts in memory."""
    pe = struct.unpack_from("<I", exe, 0x3C)[0]
    check(exe[pe:pe + 4] == b"PE\0\0", "not a PE file")
    sections, optional = struct.unpack_from("<H", exe, pe + 6)[0], struct.unpack_from("<H", exe, pe + 20)[0]
    table = pe + 24 + optional
    for i in range(sections):
        name, _, virtual, size, raw = struct.unpack_from("<8sIIII", exe, table + 40 * i)
        if name.rstrip(b"\0") == b".rsrc":
            return exe[raw:raw + size], virtual
    return b"", 0


def _entries(rsrc, at):
    named, ids = struct.unpack_from("<HH", rsrc, at + 12)
    return [struct.unpack_from("<II", rsrc, at + 16 + 8 * j) for j in range(named + ids)]


def resource_types(exe):
    """The types of the resources a PE file holds (3 icon, 14 icon group, 16 version, 24 manifest)."""
    rsrc, _ = _resources(exe)
    return {kind for kind, _ in _entries(rsrc, 0)} if rsrc else set()


def version_strings(exe):
    """The StringFileInfo of a PE file's version resource, as a dict."""
    rsrc, virtual = _resources(exe)
    node = dict(_entries(rsrc, 0)).get(16)
    check(node is not None, "no version resource")
    while node & 0x80000000:  # down the first name and the first language to the data
        node = _entries(rsrc, node & 0x7FFFFFFF)[0][1]
    rva, size = struct.unpack_from("<II", rsrc, node)
    data = rsrc[rva - virtual:rva - virtual + size]
    strings = {}

    def walk(at, end):
        while at + 6 <= end:
            length, value_length, text = struct.unpack_from("<HHH", data, at)
            if length == 0:
                return
            key_end = data.index(b"\0\0", at + 6)
            while (key_end - at) % 2:
                key_end = data.index(b"\0\0", key_end + 1)
            key = data[at + 6:key_end].decode("utf-16-le")
            value = (key_end + 2 + 3) & ~3
            if text and value_length and key not in ("StringFileInfo", "VarFileInfo") and len(key) != 8:
                strings[key] = data[value:value + 2 * value_length].decode("utf-16-le").rstrip("\0")
            elif key in ("VS_VERSION_INFO", "StringFileInfo") or len(key) == 8:
                walk((value + (value_length if key == "VS_VERSION_INFO" else 0) + 3) & ~3, at + length)
            at = (at + length + 3) & ~3

    walk(0, len(data))
    return strings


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
        info = version_strings(exe)
        check(info.get("FileDescription") == NAME and info.get("ProductVersion") == VERSION,
              "the program's version resource: %s" % info)
        readme = z.read("Quarnel/説明.txt").decode("utf-8-sig")
        check("quarnel.exe" in readme and "\r\n" in readme, "説明.txt says nothing of quarnel.exe, or has no CRLF")
        check("quarnel-%s-setup.exe" % VERSION in readme and "@" not in readme,
              "説明.txt does not name this version's installer")
        check("「WindowsによってPCが保護されました」" in readme and "「詳細情報」" in readme,
              "説明.txt does not say how to run the unsigned program past SmartScreen")
        check(b"GNU GENERAL PUBLIC LICENSE" in z.read("Quarnel/LICENSE.txt"), "LICENSE.txt is not the licence")


def drive(w, title, steps):
    """setup_driver's steps on the installer's or the uninstaller's wizard; its printed lines."""
    driver = run(w, "setup_driver", [SETUP_DRIVER, title] + steps, 120)
    out = driver.log()
    check(driver.returncode == 0, "setup_driver %s ended with %s\n%s" % (steps, driver.returncode, out))
    return [line for line in out.splitlines() if line.startswith(("page ", "box "))]


def case_installer(w, build, replay):
    del replay
    setup = os.path.join(build, "quarnel-%s-setup.exe" % VERSION)
    with open(setup, "rb") as f:
        info = version_strings(f.read())
    check(info.get("ProductName") == NAME and info.get("ProductVersion") == VERSION,
          "setup.exe's version resource: %s" % info)
    with open(os.path.join(build, "quarnel.exe"), "rb") as f:
        built = f.read()
    users = os.path.join(w.prefix, "drive_c", "users")
    user = next(u for u in os.listdir(users) if u != "Public")
    folder = os.path.join(users, user, "AppData", "Local", "Programs", "Quarnel")
    shortcut = os.path.join(users, user, "AppData", "Roaming", "Microsoft", "Windows", "Start Menu", "Programs",
                            NAME + ".lnk")
    files = ("quarnel.exe", "LICENSE.txt", "説明.txt", "uninstall.exe")
    # _?= runs the uninstaller where it is, rather than from a copy: its exit status is then its own.
    uninstall = [os.path.join(folder, "uninstall.exe"), "/S", r"_?=C:\users\%s\AppData\Local\Programs\Quarnel" % user]
    driver_dir = os.path.join(build, "tests", "win")

    def entry():
        r = subprocess.run([WINE, "reg", "query", UNINSTALL_KEY], env=w.wine_env(), capture_output=True, timeout=60)
        # reg writes to a pipe in the Japanese ANSI code page.
        return r.returncode == 0, r.stdout.decode("cp932", "replace")

    def installed():
        """What is installed, each file with its time: a file written again has a new one."""
        state = {name: os.stat(os.path.join(folder, name)).st_mtime_ns
                 for name in files if os.path.isfile(os.path.join(folder, name))}
        return state, os.path.isfile(shortcut), entry()[0]

    def check_installed():
        state, linked, (found, text) = installed()[0], os.path.isfile(shortcut), entry()
        check(sorted(state) == sorted(files), "the install holds %s" % sorted(state))
        with open(os.path.join(folder, "quarnel.exe"), "rb") as f:
            check(f.read() == built, "the installed program is not the one built")
        check(linked, "no shortcut named %s" % NAME)
        check(found and "UninstallString" in text and NAME in text and VERSION in text,
              "no uninstall entry under HKCU with the name and version\n" + text)

    def quarnel(steps):
        driver = run(w, "play_driver", [os.path.join(driver_dir, "play_driver.exe")] + steps)
        check(driver.returncode == 0, "play_driver %s: %s\n%s" % (steps, driver.returncode, driver.log()))

    # With its pages: Japanese, Quarnel's branding, and a finish page that starts the program.
    app = w.start_wine("setup", [setup])
    pages = drive(w, NAME + " セットアップ",
                  ["@page", "インストール", "next", "@page", "完了", "next", "@gone"])
    app.wait(60)
    check(app.returncode == 0, "the install ended with %s\n%s" % (app.returncode, app.log()))
    check([p.split("\t")[1] for p in pages] == [NAME + " " + VERSION] * 2, "the pages' branding: %s" % pages)
    check_installed()
    quarnel(["@enabled"])
    before = installed()

    # Quarnel running: the install asks to close it, and on キャンセル changes nothing.
    app = w.start_wine("setup", [setup])
    boxes = drive(w, NAME + " セットアップ",
                  ["@page", "インストール", "next", "@box", "no", "@page", "インストール", "cancel", "@gone"])
    app.wait(60)
    check(boxes[1:2] == [RUNNING_BOX], "the install's box: %s" % boxes)
    check(installed() == before, "the install changed what was installed while Quarnel ran")
    # Silent runs cannot ask: they fail (2, NSIS's "aborted by the script") and change nothing.
    app = run(w, "setup", [setup, "/S"])
    check(app.returncode == 2, "the silent install while Quarnel runs ended with %s" % app.returncode)
    app = run(w, "uninstall", uninstall)
    check(app.returncode == 2, "the silent uninstall while Quarnel runs ended with %s" % app.returncode)
    check(installed() == before, "a silent run changed what was installed while Quarnel ran")

    # The uninstall with its pages asks too; once Quarnel is closed, 再試行 removes everything.
    app = w.start_wine("uninstall", [os.path.join(folder, "uninstall.exe")])
    boxes = drive(w, NAME + " アンインストール", ["@page", "ｱﾝｲﾝｽﾄｰﾙ", "next", "@box"])
    check(boxes[1:] == [RUNNING_BOX], "the uninstall's box: %s" % boxes)
    check(installed() == before, "the uninstall removed something while Quarnel ran")
    quarnel(["@quit"])
    drive(w, NAME + " アンインストール", ["@box", "retry", "@page", "完了", "next", "@gone"])
    w.wait_for("the uninstall", lambda: not os.path.exists(folder), 60)
    check(installed() == ({}, False, False), "the uninstall left %s" % (installed(),))

    # Silent: an install over 0.94's shortcut, one over that, and the uninstall, which copies itself
    # away and runs from there.
    old_shortcut = os.path.join(os.path.dirname(shortcut), "Quarnel.lnk")
    with open(old_shortcut, "wb"):
        pass
    for _ in range(2):
        app = run(w, "setup", [setup, "/S"])
        check(app.returncode == 0, "the silent install ended with %s\n%s" % (app.returncode, app.log()))
        check_installed()
    check(not os.path.exists(old_shortcut), "the install left 0.94's shortcut beside its own")
    # Nothing for all users: the machine's part of the registry has no entry.
    r = subprocess.run([WINE, "reg", "query", UNINSTALL_KEY.replace("HKCU", "HKLM")], env=w.wine_env(),
                       capture_output=True, timeout=60)
    check(r.returncode != 0, "the installer wrote an entry for all users")
    run(w, "uninstall", uninstall[:2])
    w.wait_for("the uninstall", lambda: not os.path.exists(folder), 60)
    w.wait_for("the uninstall entry removed", lambda: not entry()[0], 60)
    check(not os.path.exists(shortcut), "the uninstall left the shortcut")

    # A new version goes where the last one is, though that be not the default folder.
    elsewhere = os.path.join(w.prefix, "drive_c", "Elsewhere", "quarnel.exe")
    app = run(w, "setup", [setup, "/S", r"/D=C:\Elsewhere"])
    check(app.returncode == 0, "the silent install into C:\\Elsewhere ended with %s\n%s" % (app.returncode, app.log()))
    first = os.stat(elsewhere).st_mtime_ns
    app = run(w, "setup", [setup, "/S"])
    check(app.returncode == 0, "the silent install over it ended with %s\n%s" % (app.returncode, app.log()))
    check(os.stat(elsewhere).st_mtime_ns != first and not os.path.exists(folder),
          "the second install did not go where the first one is")


CASES = {"window": case_window, "dpi": case_dpi, "zip": case_zip, "installer": case_installer}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("build")
    parser.add_argument("replay", nargs="?")
    parser.add_argument("--cache")
    parser.add_argument("--version", required=True)
    args = parser.parse_args()
    global VERSION, SETUP_DRIVER
    VERSION = args.version
    SETUP_DRIVER = os.path.join(args.build, "tests", "win", "setup_driver.exe")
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
