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
xwin() { python3 "$src/tests/app/xwin.py" "$@"; }
sql() { bash "$src/scripts/db.sh" sql "$server" -N "$@"; }
pid=$(cat "$server/mysqld.pid")

base=thread_start
work=$(mktemp -d "$build/start-cancel.XXXXXX")
program=""
locker=""
cleanup() {
  kill -CONT "$pid" 2>/dev/null || true
  [ -n "$locker" ] && kill "$locker" 2>/dev/null
  [ -n "$program" ] && kill "$program" 2>/dev/null
  sql -e "DROP DATABASE IF EXISTS $base" || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  xwin shot "$build/start-cancel.png" 2>/dev/null || true
  cat "$work/err" >&2 || true
  exit 1
}

sql -e "DROP DATABASE IF EXISTS $base; CREATE DATABASE $base DEFAULT CHARSET utf8mb4;
        CREATE TABLE $base.users (name varchar(12), password varchar(30), number varchar(30),
                                  languages int, control int) DEFAULT CHARSET=utf8mb4;
        INSERT INTO $base.users VALUES ('a', 'pw', 'n1', 1, 0);"
umask 077
cat >"$work/connection.ini" <<INI
[Params]
HostName=127.0.0.1
Port=$(cat "$server/port")
Database=$base
User_Name=root
INI

# The lock lasts as long as this client's session.
lock() {
  mariadb --no-defaults -S "$server/mysqld.sock" -uroot \
    -e "LOCK TABLES $base.users WRITE; SELECT SLEEP(120)" >/dev/null 2>&1 &
  locker=$!
  sleep 1
}
unlock() { kill "$locker" 2>/dev/null; wait "$locker" 2>/dev/null || true; locker=""; }

lock
QUENMARROW_CONFIG="$work/connection.ini" "$build/quenmarrow" 2>"$work/err" &
program=$!
sleep 2
kill -STOP "$pid"
# The progress window carries the program's title (quenmarrow), the main window its own
# (Quenmarrow).
xwin wait quenmarrow 30 || fail "no progress window while the server was stopped"
[ "$(xwin count Quenmarrow)" = 0 ] || fail "the main window showed before the rows were read"
xwin shot "$build/start-cancel.png" || true
xwin close quenmarrow
rc=0
for _ in $(seq 1 100); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
kill -0 "$program" 2>/dev/null && fail "Cancel did not end the program"
wait "$program" || rc=$?
program=""
[ "$rc" = 1 ] || fail "the program ended with $rc, not 1"
grep -qx "Start cancelled while waiting for the server." "$work/err" ||
  fail "stderr does not say the start was cancelled"

kill -CONT "$pid"
unlock

# The lock goes while the progress window shows: the main window opens.
lock
QUENMARROW_CONFIG="$work/connection.ini" "$build/quenmarrow" 2>"$work/err" &
program=$!
xwin wait quenmarrow 30 || fail "no progress window the second time"
unlock
xwin wait Quenmarrow 30 || fail "the main window did not open once the lock went"
[ "$(xwin count quenmarrow)" = 0 ] || fail "the progress window stayed"
xwin close Quenmarrow
for _ in $(seq 1 100); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
kill -0 "$program" 2>/dev/null && fail "the main window did not open and close"
rc=0
wait "$program" || rc=$?
program=""
[ "$rc" = 0 ] || fail "after the server went on, the program ended with $rc"
[ "$(sql -e "select number from $base.users")" = n1 ] || fail "the table changed"
echo "start cancel check passed"
