# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The quenmarrow developers
# Shared by the checks that run the real program on a virtual display against a private
# server. Source it after setting src, build, server (the server's folder), base (the
# check's database) and name (for the work folder and the screenshot). A check may define
# check_cleanup for its own clean-up, run before the database is dropped.
xwin() { python3 "$src/tests/app/xwin.py" "$@"; }
sql() { bash "$src/scripts/db.sh" sql "$server" -N "$@"; }

work=$(mktemp -d "$build/$name.XXXXXX")
program=""
cleanup() {
  if declare -F check_cleanup >/dev/null; then check_cleanup || true; fi
  [ -n "$program" ] && kill "$program" 2>/dev/null
  sql -e "DROP DATABASE IF EXISTS $base" || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  xwin shot "$build/$name.png" 2>/dev/null || true
  cat "$work/err" >&2 || true
  exit 1
}

# A fresh database $base with the users table and the given rows ("(...), (...)").
make_users() {
  sql -e "DROP DATABASE IF EXISTS $base; CREATE DATABASE $base DEFAULT CHARSET utf8mb4;
          CREATE TABLE $base.users (name varchar(12), password varchar(30), number varchar(30),
                                    languages int, control int) DEFAULT CHARSET=utf8mb4;
          INSERT INTO $base.users VALUES $1;"
}

# The program's settings file for $base over TCP: write_settings USER [PASSWORD].
write_settings() {
  umask 077
  {
    echo "[Params]"
    echo "HostName=127.0.0.1"
    echo "Port=$(cat "$server/port")"
    echo "Database=$base"
    echo "User_Name=$1"
    if [ -n "${2:-}" ]; then echo "Password=$2"; fi
  } >"$work/connection.ini"
}

start_program() {
  QUENMARROW_CONFIG="$work/connection.ini" "$build/quenmarrow" 2>"$work/err" &
  program=$!
}

# Waits for the program to end after its window was closed; expects exit code $1.
expect_exit() {
  for _ in $(seq 1 100); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$program" 2>/dev/null && fail "$2"
  local rc=0
  wait "$program" || rc=$?
  program=""
  [ "$rc" = "$1" ] || fail "the program ended with $rc, not $1"
}
