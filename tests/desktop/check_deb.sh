#!/usr/bin/env bash
# Builds the .deb from a configured build folder and checks it as a Debian archive would.
# Usage: check_deb.sh <cpack> <build-dir> <source-dir> <version>
set -euo pipefail
cpack=$1 build=$2 src=$3 version=$4
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && "$cpack" -G DEB -B "$out" >"$out/cpack.log" 2>&1) || { cat "$out/cpack.log"; fail "cpack"; }
deb=$out/quarnel_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $deb"

# Warnings fail as errors do; the info and pedantic tags left are shown.
status=0
report=$(lintian --pedantic --display-info --fail-on error,warning "$deb" 2>&1) || status=$?
grep -v 'running with root privileges' <<<"$report" || true
[ "$status" -eq 0 ] || fail "lintian reports errors or warnings"

field() { dpkg-deb --field "$deb" "$1"; }
for dep in fonts-ipafont-gothic qt6-translations-l10n libqt6widgets6 libpulse0; do
  field Depends | grep -q "\b$dep\b" || fail "Depends lacks $dep: $(field Depends)"
done
[ "$(field Recommends)" = qt6-wayland ] || fail "Recommends: $(field Recommends)"

files=$(dpkg-deb --contents "$deb" | awk '{print $NF}')
for f in ./usr/bin/quarnel ./usr/share/man/man1/quarnel.1.gz ./usr/share/doc/quarnel/copyright \
         ./usr/share/doc/quarnel/changelog.gz ./usr/share/applications/quarnel.desktop; do
  grep -qx "$f" <<<"$files" || fail "the package lacks $f"
done

# One version everywhere: the project, the changelog, the software-centre release, the manual.
[ "$(dpkg-parsechangelog -l "$src/desktop/changelog" -S Version)" = "$version" ] \
  || fail "desktop/changelog does not start with $version"
grep -q "<release version=\"$version\"" "$src/desktop/invalid.quarnel.Quarnel.metainfo.xml" \
  || fail "the metainfo has no release $version"
grep -q "^\.TH QUARNEL 1 .* \"quarnel $version\"" "$src/desktop/quarnel.1" \
  || fail "the manual page's title is not of quarnel $version"
echo "package $(basename "$deb") passes lintian"
