#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The quenmarrow developers
# The real program on an X display with its server unreachable: the start-up failure box
# appears, no main window ever does, and closing the box ends the program with code 1.
#
#   failure_box_check.sh SOURCE_DIR BUILD_DIR   (run under xvfb-run)
set -euo pipefail
src=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
xwin() { python3 "$src/tests/app/xwin.py" "$@"; }
work=$(mktemp -d)
program=""
trap '[ -n "$program" ] && kill "$program" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; cat "$work/err" >&2 || true; exit 1; }

printf '[Params]\nHostName=127.0.0.1\nPort=1\n' >"$work/c.ini" # nothing listens on port 1
QUENMARROW_CONFIG="$work/c.ini" "$build/quenmarrow" 2>"$work/err" &
program=$!
xwin wait "Application Error" 60 || fail "no failure box"
xwin shown Quenmarrow && fail "the main window was shown"
xwin close "Application Error"
rc=0
wait "$program" || rc=$?
program=""
[ "$rc" = 1 ] || fail "exit code $rc, not 1"
grep -q "^Exception EDatabaseError in module quenmarrow at [0-9A-F]\{8\}\.$(printf '\r')\$" "$work/err" ||
  fail "no failure text on stderr"
echo "failure box check passed"
