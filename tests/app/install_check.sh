#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The quenmarrow developers
# cmake --install puts the program, its driver module and the desktop entry where a desktop
# finds them, and the installed program, started by its name in bin/, loads its module.
#
#   install_check.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
program=""
trap '[ -n "$program" ] && kill "$program" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/usr" >"$work/install.log" || { cat "$work/install.log" >&2; fail "install"; }
bin="$work/usr/bin/quenmarrow"
[ -x "$bin" ] || fail "no bin/quenmarrow"
real=$(readlink -f "$bin")
[ -f "$(dirname "$real")/libdbexpmysql.so" ] || fail "the driver module is not beside $real"
entry="$work/usr/share/applications/quenmarrow.desktop"
[ -f "$entry" ] || fail "no desktop entry"
for key in "Type=Application" "Name=Quenmarrow" "Exec=quenmarrow" "Terminal=false"; do
  grep -qx "$key" "$entry" || fail "the desktop entry lacks $key"
done

# Started by its name from bin/, with nothing listening on the port: the failure must come
# from the driver (connection refused), not from a module that was not found.
printf '[Params]\nHostName=127.0.0.1\nPort=1\n' >"$work/c.ini"
(cd / && PATH="$work/usr/bin:$PATH" QUENMARROW_CONFIG="$work/c.ini" QT_QPA_PLATFORM=offscreen \
  exec quenmarrow 2>"$work/err") &
program=$!
for _ in $(seq 1 300); do
  grep -q "Exception" "$work/err" && [ "$(grep -c $'\r' "$work/err")" -ge 2 ] && break
  sleep 0.1
done
kill "$program" 2>/dev/null || true # its failure box waits for a person
wait "$program" 2>/dev/null || true
program=""
grep -q "in module quenmarrow at" "$work/err" || fail "no start-up failure text: $(cat "$work/err")"
grep -q "Unable to Load" "$work/err" && fail "the installed program did not find its module: $(cat "$work/err")"
grep -q "Connection failed" "$work/err" || fail "unexpected failure: $(cat "$work/err")"
# What the install wrote is what an uninstall removes: the bin/ link included.
grep -qx "$bin" "$build/install_manifest.txt" || fail "install_manifest.txt misses $bin"
grep "^$work/usr/" "$build/install_manifest.txt" | xargs -d '\n' rm -f
left=$(find "$work/usr" ! -type d)
[ -z "$left" ] || fail "left behind by an uninstall from the manifest: $left"
echo "install check passed"
