#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The quenmarrow developers
# `make deb`'s package: builds it, installs it into a throwaway root, starts the installed
# program against the test server on the virtual display this runs on (xvfb-run), closes
# its window, finds its translations, removes the package and finds nothing left behind;
# the licence is stated in machine-readable form, the desktop entry and metainfo validate,
# and lintian finds nothing beyond the note that a first upload closes no bug.
#
#   package_check.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
work=$(mktemp -d "$build/package-check.XXXXXX")
db() { bash "$src/scripts/db.sh" "$1" "$build/testdb" "${@:2}"; }
program=""
database="package_check_$$"
cleanup() {
  [ -n "$program" ] && kill "$program" 2>/dev/null
  db sql -e "drop database if exists $database" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack --config CPackConfig.cmake -B "$work/out") >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack"; }
deb=$(ls "$work"/out/quenmarrow_*.deb)

depends=$(dpkg-deb -f "$deb" Depends)
for needed in libmariadb3 libqt6widgets6 libqt6gui6 qt6-qpa-plugins; do
  [[ ",$depends," =~ [,\ ]$needed[\ ,\(] ]] || fail "Depends lacks $needed: $depends"
done
recommends=$(dpkg-deb -f "$deb" Recommends)
[[ ",$recommends," =~ [,\ ]qt6-wayland[\ ,\(] ]] || fail "Recommends lacks qt6-wayland: $recommends"

# The licence: its full text in the source, and the package's copyright file in Debian's
# machine-readable format naming it for every file.
grep -q "GNU GENERAL PUBLIC LICENSE" "$src/LICENSE" && grep -q "Version 3, 29 June 2007" "$src/LICENSE" ||
  fail "LICENSE is not the GPL version 3"

# Install into an empty root with its own package database; the libraries come from the
# host, as they would from the dependencies on a real system.
root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg_root() { dpkg --root="$root" --log=/dev/null --force-not-root --force-depends "$@"; }
dpkg_root -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "dpkg -i"; }

for f in usr/share/applications/quenmarrow.desktop \
         usr/share/metainfo/org.quenmarrow.quenmarrow.metainfo.xml \
         usr/share/icons/hicolor/scalable/apps/quenmarrow.svg \
         usr/share/icons/hicolor/48x48/apps/quenmarrow.png \
         usr/share/man/man1/quenmarrow.1.gz \
         usr/share/doc/quenmarrow/copyright \
         usr/share/doc/quenmarrow/README.md \
         usr/share/quenmarrow/translations/quenmarrow_zh_TW.qm \
         usr/share/quenmarrow/translations/quenmarrow_zh_CN.qm; do
  [ -f "$root/$f" ] || fail "not installed: /$f"
done
grep -qx "Icon=quenmarrow" "$root/usr/share/applications/quenmarrow.desktop" ||
  fail "the entry does not name the program's icon"
copyright="$root/usr/share/doc/quenmarrow/copyright"
head -1 "$copyright" | grep -qx "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ||
  fail "the copyright file is not machine-readable"
grep -qx "Files: \*" "$copyright" && grep -qx "License: GPL-3.0+" "$copyright" ||
  fail "the copyright file does not put every file under GPL-3.0+"
for lang in zh_TW zh_CN; do
  grep -q "^Name\[$lang\]=" "$root/usr/share/applications/quenmarrow.desktop" ||
    fail "the desktop entry has no $lang name"
done
desktop-file-validate "$root/usr/share/applications/quenmarrow.desktop" >"$work/validate.log" 2>&1 &&
  [ ! -s "$work/validate.log" ] || { cat "$work/validate.log" >&2; fail "desktop-file-validate"; }
appstreamcli validate --no-net --pedantic "$root/usr/share/metainfo/org.quenmarrow.quenmarrow.metainfo.xml" \
  >"$work/validate.log" 2>&1 || { cat "$work/validate.log" >&2; fail "appstreamcli validate"; }
grep -q "<project_license>GPL-3.0-or-later</project_license>" \
  "$root/usr/share/metainfo/org.quenmarrow.quenmarrow.metainfo.xml" || fail "the metainfo names no licence"
bin="$root/usr/bin/quenmarrow"
[ -L "$bin" ] && [ -x "$bin" ] || fail "/usr/bin/quenmarrow is not a link to the program"

# The installed program on the test server: its window appears and closing it ends it.
db sql -e "create database $database;
           create table $database.users (name varchar(12), password varchar(30),
             number varchar(30), languages int, control int) default charset=utf8mb4;
           insert into $database.users values ('alice', 'pw', '100', 1, 1)"
printf '[Params]\nHostName=127.0.0.1\nPort=%s\nDatabase=%s\nUser_Name=root\n' \
  "$(cat "$build/testdb/port")" "$database" >"$work/c.ini"
chmod 600 "$work/c.ini"
(cd / && QUENMARROW_CONFIG="$work/c.ini" exec "$bin" >"$work/out.log" 2>&1) &
program=$!
if ! python3 "$src/tests/app/xwin.py" wait Quenmarrow 60; then
  cat "$work/out.log" >&2
  fail "the installed program showed no window"
fi
python3 "$src/tests/app/xwin.py" close Quenmarrow
rc=0
wait "$program" || rc=$?
program=""
[ "$rc" = 0 ] || { cat "$work/out.log" >&2; fail "the installed program ended with $rc"; }

# Installed, it finds its translations: a start-up failure in traditional Chinese, on the
# terminal and in its box (closed from outside).
printf '[Params]\nHostName=127.0.0.1\nPort=%s\nnonsense\n' "$(cat "$build/testdb/port")" >"$work/bad.ini"
(cd / && exec env -u LC_ALL -u LC_MESSAGES -u LANGUAGE LANG=zh_TW.UTF-8 QUENMARROW_CONFIG="$work/bad.ini" "$bin" >"$work/out.log" 2>&1) &
program=$!
python3 "$src/tests/app/xwin.py" wait "應用程式錯誤" 60 || { cat "$work/out.log" >&2; fail "no start-up failure box"; }
python3 "$src/tests/app/xwin.py" close "應用程式錯誤"
rc=0
wait "$program" || rc=$?
program=""
[ "$rc" = 1 ] || { cat "$work/out.log" >&2; fail "the failed start ended with $rc"; }
grep -q "第 4 行：格式應為「name=value」。" "$work/out.log" ||
  { cat "$work/out.log" >&2; fail "the installed program's message is not in Chinese"; }

# Removed, it leaves nothing: no file, no link, no folder it made.
dpkg_root --purge quenmarrow >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "dpkg --purge"; }
left=$(cd "$root" && find . -mindepth 1 ! -path './var' ! -path './var/lib' ! -path './var/lib/dpkg*')
[ -z "$left" ] || fail "left behind after removal: $left"

command -v lintian >/dev/null || fail "lintian is missing (scripts/deps.sh installs it)"
# A package not yet uploaded closes no bug: that warning is the only one expected.
lintian --fail-on error,warning --suppress-tags initial-upload-closes-no-bugs "$deb" \
  >"$work/lintian.log" 2>&1 || { cat "$work/lintian.log" >&2; fail "lintian reports errors or warnings"; }
cat "$work/lintian.log"
echo "package check passed"
