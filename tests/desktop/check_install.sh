#!/usr/bin/env bash
# Installs the build into a scratch root and checks what a desktop and a software centre read.
# Usage: check_install.sh <cmake> <build-dir>
set -euo pipefail
cmake=$1 build=$2
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# validate-tree looks for <root>/usr/share/...
"$cmake" --install "$build" --prefix "$root/usr" >/dev/null
share=$root/usr/share
bin=$root/usr/bin/quarnel
desktop=$share/applications/quarnel.desktop
icon=$share/icons/hicolor/scalable/apps/quarnel.svg
meta=$share/metainfo/invalid.quarnel.Quarnel.metainfo.xml
man=$share/man/man1/quarnel.1.gz
[ -x "$bin" ] || fail "missing executable $bin"
for f in "$desktop" "$icon" "$meta" "$man" "$share/doc/quarnel/copyright" "$share/doc/quarnel/changelog.gz"; do
  [ -f "$f" ] || fail "missing $f"
done
for size in 16 22 24 32 48 64 128 256; do
  png=$share/icons/hicolor/${size}x$size/apps/quarnel.png
  file "$png" | grep -q "PNG image data, $size x $size," || fail "$png is not a $size-pixel PNG"
done

# Warnings and hints count as failures.
out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate: $out"
grep -q '^Categories=.*Education;' "$desktop" || fail "the entry is not under Education"

# The manual page: UTF-8 (preconv, -k) for a terminal (the utf8 device; PostScript fonts have
# no Japanese glyphs), as man itself formats it. Not a single warning.
out=$(zcat "$man" | groff -k -ww -z -man -Tutf8 2>&1) || fail "groff: $out"
[ -z "$out" ] || fail "groff warns: $out"
out=$(LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l -Tutf8 -Z "$man" 2>&1 >/dev/null) || fail "man: $out"
[ -z "$out" ] || fail "man warns: $out"
page=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$man" 2>/dev/null)
for text in "quarnel - sine-wave tone generator" "２秒間発信" "--version" "EXIT STATUS"; do
  grep -qF -- "$text" <<<"$page" || fail "the rendered manual page lacks \"$text\""
done

# The entry must launch the installed program and name the installed icon.
grep -qx 'Exec=quarnel' "$desktop" || fail "Exec is not the installed program"
grep -qx 'Icon=quarnel' "$desktop" || fail "Icon does not name quarnel.svg"
# Qt's WM_CLASS is the application name set in main().
grep -qx 'StartupWMClass=quarnel' "$desktop" || fail "StartupWMClass does not match Qt's"

# The id under the reserved .invalid domain is flagged only as "maybe not reverse-DNS".
strict=(--no-net --strict --override=cid-maybe-not-rdns=pedantic)
out=$(appstreamcli validate "${strict[@]}" "$meta" 2>&1) || fail "appstreamcli validate: $out"
# The tree check also needs the desktop file that <launchable> names.
out=$(appstreamcli validate-tree "${strict[@]}" "$root" 2>&1) || fail "appstreamcli validate-tree: $out"

python3 - "$icon" <<'PY' || fail "icon is not a usable SVG"
import sys, xml.etree.ElementTree as E
r = E.parse(sys.argv[1]).getroot()
ns = "{http://www.w3.org/2000/svg}"
assert r.tag == ns + "svg", r.tag
vb = [float(v) for v in r.get("viewBox").split()]
assert vb[2] == vb[3] > 0, vb  # icon themes expect a square
assert any(True for _ in r.iter(ns + "path")), "no wave drawn"
PY
echo "desktop files install and validate"
