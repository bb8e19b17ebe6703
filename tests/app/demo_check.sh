#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The quenmarrow developers
# `make run`'s script end to end, run under xvfb-run: the demo server starts, the window
# appears with the sample rows, closing it ends the program with 0 and stops the server,
# and the next run finds the rows as they were left. Then the same without any display.
#
#   demo_check.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
xwin() { python3 "$src/tests/app/xwin.py" "$@"; }

work=$(mktemp -d "$build/demo-check.XXXXXX")
export XDG_DATA_HOME="$work/data" # the demo keeps its server here, not in the user's home
dir="$XDG_DATA_HOME/quenmarrow/demo-db"
db() { bash "$src/scripts/db.sh" "$1" "$dir" "${@:2}"; }
count() { db sql -N -e "select count(*) from test.users"; }
demo=""
cleanup() {
  [ -n "$demo" ] && kill "$demo" 2>/dev/null
  db stop || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  echo "--- demo output:" >&2
  cat "$work/out" >&2 || true
  exit 1
}
server_stopped() { ! { [ -f "$dir/mysqld.pid" ] && kill -0 "$(cat "$dir/mysqld.pid")" 2>/dev/null; }; }

# First run: sample rows, window, private settings file.
bash "$src/scripts/demo.sh" "$build" >"$work/out" 2>&1 &
demo=$!
xwin wait Quenmarrow 180 || fail "the window did not appear"
xwin shot "$build/demo-window.png" || echo "no screenshot" >&2
[ "$(count)" = 24 ] || fail "expected 24 sample rows, found $(count)"
[ "$(db sql -N -e "select count(*) from test.users where name = '陳美玲'")" = 1 ] ||
  fail "the Chinese sample names did not arrive intact"
[ "$(stat -c %a "$dir/connection.ini")" = 600 ] || fail "the settings file is not private"
grep -q "^Port=$(cat "$dir/port")$" "$dir/connection.ini" || fail "the settings file has the wrong port"
db sql test -e "insert into users values ('Added', 'pw', '1', 0, 0)" # as an edit would
xwin close Quenmarrow
rc=0
wait "$demo" || rc=$?
demo=""
[ "$rc" = 0 ] || fail "closing the window ended the demo with $rc"
server_stopped || fail "the demo server is still running after the window closed"

# Second run: the rows are as they were left, not seeded again.
bash "$src/scripts/demo.sh" "$build" >"$work/out" 2>&1 &
demo=$!
xwin wait Quenmarrow 180 || fail "the window did not appear on the second run"
[ "$(count)" = 25 ] || fail "the rows did not survive: $(count)"
xwin close Quenmarrow
wait "$demo" || fail "the second run did not end with 0"
demo=""

# No display at all: the demo runs on a virtual one and says so.
env -u DISPLAY -u WAYLAND_DISPLAY bash "$src/scripts/demo.sh" "$build" >"$work/out" 2>&1 &
demo=$!
program=""
for _ in $(seq 1 600); do
  for x in $(pgrep -P "$demo" || true); do
    program=$(pgrep -x quenmarrow -P "$x" || true)
    [ -n "$program" ] && break
  done
  # Connected and fetched: the program holds its session on the demo database.
  if [ -n "$program" ] && [ "$(db sql -N -e "select count(*) from information_schema.processlist
                                            where db = 'test'" 2>/dev/null || echo 0)" -ge 1 ]; then
    break
  fi
  program=""
  sleep 0.2
done
[ -n "$program" ] || fail "without a display the program did not start"
grep -q "xvfb-run" "$work/out" || fail "without a display the demo did not say it uses xvfb-run"
kill "$program"
wait "$demo" || true
demo=""
server_stopped || fail "the demo server is still running after the headless run"
echo "demo check passed"
