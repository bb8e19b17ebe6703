#!/usr/bin/env bash
# `make deb`'s package: builds it, installs it into a throwaway root, starts the installed
# program against the test server on the virtual display this runs on (xvfb-run), closes
# its window, removes the package and finds nothing left behind; lintian finds no errors.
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
         usr/share/doc/quenmarrow/copyright; do
  [ -f "$root/$f" ] || fail "not installed: /$f"
done
grep -qx "Icon=quenmarrow" "$root/usr/share/applications/quenmarrow.desktop" ||
  fail "the entry does not name the program's icon"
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

# Removed, it leaves nothing: no file, no link, no folder it made.
dpkg_root --purge quenmarrow >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "dpkg --purge"; }
left=$(cd "$root" && find . -mindepth 1 ! -path './var' ! -path './var/lib' ! -path './var/lib/dpkg*')
[ -z "$left" ] || fail "left behind after removal: $left"

command -v lintian >/dev/null || fail "lintian is missing (scripts/deps.sh installs it)"
lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 ||
  { cat "$work/lintian.log" >&2; fail "lintian reports errors"; }
cat "$work/lintian.log"
echo "package check passed"
