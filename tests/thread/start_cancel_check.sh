#!/usr/bin/env bash
# The real program on a virtual display (run under xvfb-run), started while its server is
# stopped (SIGSTOP): the progress window shows alone, before the main window; closing it
# (Cancel) ends the program with exit code 1 and the reason on stderr. Then the same with
# the server going on again: the main window opens on the table's rows.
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
cleanup() {
  kill -CONT "$pid" 2>/dev/null || true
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

# Stopped after the connection is made would be the same; stopped before, the greeting
# never comes.
kill -STOP "$pid"
QUENMARROW_CONFIG="$work/connection.ini" "$build/quenmarrow" 2>"$work/err" &
program=$!
xwin wait Quenmarrow 30 || fail "no progress window while the server was stopped"
[ "$(xwin count Quenmarrow)" = 1 ] || fail "more than the progress window showed"
xwin shot "$build/start-cancel.png" || true
xwin close Quenmarrow
rc=0
for _ in $(seq 1 100); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
kill -0 "$program" 2>/dev/null && fail "Cancel did not end the program"
wait "$program" || rc=$?
program=""
[ "$rc" = 1 ] || fail "the program ended with $rc, not 1"
grep -qx "Start cancelled while waiting for the server." "$work/err" ||
  fail "stderr does not say the start was cancelled"

# The server goes on while the progress window shows: the main window opens.
QUENMARROW_CONFIG="$work/connection.ini" "$build/quenmarrow" 2>"$work/err" &
program=$!
xwin wait Quenmarrow 30 || fail "no progress window the second time"
kill -CONT "$pid"
# The read is over in well under this; closing the progress window instead would end the
# program with 1.
sleep 3
[ "$(xwin count Quenmarrow)" = 1 ] || fail "not exactly one window after the read"
xwin close Quenmarrow
for _ in $(seq 1 100); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
kill -0 "$program" 2>/dev/null && fail "the main window did not open and close"
rc=0
wait "$program" || rc=$?
program=""
[ "$rc" = 0 ] || fail "after the server went on, the program ended with $rc"
[ "$(sql -e "select number from $base.users")" = n1 ] || fail "the table changed"
echo "start cancel check passed"
