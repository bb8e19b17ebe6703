#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The quenmarrow developers
# The real program on a virtual display (run under xvfb-run) whose start-up read waits:
# another client holds the table locked, and the server is then stopped (SIGSTOP). The
# progress window shows alone, before the main window; closing it (Cancel) ends the
# program with exit code 1 and the reason on stderr. Then the same with the lock let go
# while the progress window shows: the main window opens on the table's rows.
#
#   start_cancel_check.sh SOURCE_DIR BUILD_DIR SERVER_DIR
set -euo pipefail
src=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
server=$(cd "$3" && pwd)
pid=$(cat "$server/mysqld.pid")
base=thread_start
name=start-cancel
locker=""
check_cleanup() {
  kill -CONT "$pid" 2>/dev/null || true
  [ -n "$locker" ] && kill "$locker" 2>/dev/null
  return 0
}
. "$src/tests/common/program_check.sh"

make_users "('a', 'pw', 'n1', 1, 0)"
write_settings root

# The lock lasts as long as this client's session.
lock() {
  mariadb --no-defaults -S "$server/mysqld.sock" -uroot \
    -e "LOCK TABLES $base.users WRITE; SELECT SLEEP(120)" >/dev/null 2>&1 &
  locker=$!
  sleep 1
}
unlock() { kill "$locker" 2>/dev/null; wait "$locker" 2>/dev/null || true; locker=""; }

lock
start_program
sleep 2
kill -STOP "$pid"
# The progress window carries the program's title (quenmarrow), the main window its own
# (Quenmarrow).
xwin wait quenmarrow 30 || fail "no progress window while the server was stopped"
[ "$(xwin count Quenmarrow)" = 0 ] || fail "the main window showed before the rows were read"
xwin shot "$build/start-cancel.png" || true
xwin close quenmarrow
expect_exit 1 "Cancel did not end the program"
grep -qx "Start cancelled while waiting for the server." "$work/err" ||
  fail "stderr does not say the start was cancelled"

kill -CONT "$pid"
unlock

# The lock goes while the progress window shows: the main window opens.
lock
start_program
xwin wait quenmarrow 30 || fail "no progress window the second time"
unlock
xwin wait Quenmarrow 30 || fail "the main window did not open once the lock went"
[ "$(xwin count quenmarrow)" = 0 ] || fail "the progress window stayed"
xwin close Quenmarrow
expect_exit 0 "the main window did not open and close"
[ "$(sql -e "select number from $base.users")" = n1 ] || fail "the table changed"
echo "start cancel check passed"
