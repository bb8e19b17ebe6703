#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The quenmarrow developers
# The client library is loaded from the system's library folders, never through an empty
# element of LD_LIBRARY_PATH (the current folder), where a planted library waits; the
# start warns about such an element. The server is unreachable: the start fails at the
# connect, which only the real client library gets to.
#
#   library_path_check.sh SOURCE_DIR BUILD_DIR   (run under xvfb-run)
set -euo pipefail
src=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
xwin() { python3 "$src/tests/app/xwin.py" "$@"; }
work=$(mktemp -d)
program=""
trap '[ -n "$program" ] && kill "$program" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; cat "$work/err" >&2 || true; exit 1; }

# Any library without the client's functions will do as the planted one.
# awk reads the whole list: leaving early would stop ldconfig with SIGPIPE, which pipefail
# turns into a silent exit of this script.
planted=$(ldconfig -p | awk '/libz\.so\.1 / && !found {print $NF; found = 1}')
[ -n "$planted" ] || fail "no libz.so.1 to plant"
cp "$planted" "$work/libmariadb.so.3"
printf '[Params]\nHostName=127.0.0.1\nPort=1\n' >"$work/c.ini" # nothing listens on port 1
chmod 600 "$work/c.ini"
(cd "$work" && LD_LIBRARY_PATH=":${LD_LIBRARY_PATH:-}" QUENMARROW_CONFIG="$work/c.ini" \
  "$build/quenmarrow" 2>"$work/err") &
program=$!
xwin wait "Application Error" 60 || fail "no failure box"
xwin close "Application Error"
rc=0
wait "$program" || rc=$?
program=""
[ "$rc" = 1 ] || fail "exit code $rc, not 1"
grep -q "Warning: LD_LIBRARY_PATH has an empty or relative element" "$work/err" ||
  fail "no warning about LD_LIBRARY_PATH"
grep -q "Unable to Load\|has no function" "$work/err" && fail "the planted library was loaded"
grep -q "Can't connect" "$work/err" || fail "the start did not fail at the connect"
echo "library path check passed"
