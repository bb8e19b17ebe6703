#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The quenmarrow developers
# A private MariaDB server with its own data folder, socket and port on 127.0.0.1.
#
#   db.sh init  DIR         create the data folder (once)
#   db.sh start DIR [PORT]  init if needed, start, wait until it answers; PORT is tried
#                           first, else (or when taken) a free one. Writes DIR/port and
#                           DIR/socket.
#   db.sh stop  DIR         stop the server started from DIR
#   db.sh sql   DIR [ARGS]  run the mariadb client against it as root
#
# Works as root (as in CI) and as a normal user. root@localhost logs in without a password
# over the socket and over 127.0.0.1; nothing listens beyond the loopback.
#
# The server offers TLS with a throwaway authority made at init: DIR/tls/ca.pem signs
# DIR/tls/server.pem, valid for 127.0.0.1 and localhost.
#
# Environment: MARIADBD, the server binary to run (default: mariadbd on the PATH or in
# /usr/sbin); DB_SERVER_OPTIONS, more server options for start (split at blanks).
set -euo pipefail

cmd=${1:?usage: db.sh init|start|stop|sql DIR [PORT]}
dir=${2:?data folder missing}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
data="$dir/data"
sock="$dir/mysqld.sock"
pidf="$dir/mysqld.pid"
log="$dir/mysqld.log"

# shellcheck source=scripts/server-common.sh
. "$(dirname "${BASH_SOURCE[0]}")/server-common.sh"

is_running() {
  pid_file_runs "$pidf"
}

# A throwaway authority and a server certificate it signs, for 127.0.0.1 and localhost.
make_tls() {
  local t="$dir/tls"
  [ -f "$t/server.pem" ] && return 0
  mkdir -p "$t"
  (
    cd "$t"
    umask 077
    openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=quenmarrow test authority" \
      -keyout ca-key.pem -out ca.pem
    openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" \
      -keyout server-key.pem -out server.csr
    printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n' >server.ext
    openssl x509 -req -in server.csr -CA ca.pem -CAkey ca-key.pem -CAcreateserial -days 3650 \
      -extfile server.ext -out server.pem
    chmod 644 ca.pem server.pem
  ) >"$dir/tls.log" 2>&1 || {
    echo "db.sh: making the test certificates failed:" >&2
    cat "$dir/tls.log" >&2
    exit 1
  }
}

do_init() {
  make_tls
  [ -d "$data/mysql" ] && return 0
  mkdir -p "$data" "$dir/tmp"
  # A private tmpdir: servers set up side by side must not share their temporary tables.
  mariadb-install-db --no-defaults --datadir="$data" --tmpdir="$dir/tmp" $(user_args) \
    --auth-root-authentication-method=normal --skip-test-db >"$dir/install.log" 2>&1 || {
    cat "$dir/install.log" >&2
    rm -rf "$data" # a half-made folder would pass for a finished one next time
    exit 1
  }
}

# Starts the server on a port and waits until it answers. Returns 2 when the port was
# taken (another socket may grab it between our check and the server's bind), 1 on any
# other failure.
try_start() {
  local port=$1 pid
  local -a extra=()
  read -r -a extra <<<"${DB_SERVER_OPTIONS:-}"
  : >"$log"
  mkdir -p "$dir/tmp"
  "$server" --no-defaults --datadir="$data" --tmpdir="$dir/tmp" --socket="$sock" --pid-file="$pidf" \
    --port="$port" --bind-address=127.0.0.1 --skip-name-resolve $(user_args) \
    --log-error="$log" --innodb-buffer-pool-size=256M --innodb-flush-log-at-trx-commit=2 \
    --skip-log-bin --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci \
    --max-connections=500 --ssl-ca="$dir/tls/ca.pem" --ssl-cert="$dir/tls/server.pem" \
    --ssl-key="$dir/tls/server-key.pem" "${extra[@]}" >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 1 600); do
    if mariadb --no-defaults -uroot --socket="$sock" -e "select 1" >/dev/null 2>&1; then
      return 0
    fi
    if ! kill -0 "$pid" 2>/dev/null; then
      grep -q "Address already in use" "$log" && return 2
      return 1
    fi
    sleep 0.1
  done
  return 1
}

do_start() {
  local port=${1:-} rc=1
  if is_running; then
    return 0
  fi
  server=$(server_bin) || exit 1
  do_init
  # A given port is tried first; when it is taken, a free one is used instead.
  for _ in 1 2 3 4 5; do
    [ -n "$port" ] || port=$(free_ports 1)
    rc=0
    try_start "$port" || rc=$?
    [ "$rc" -eq 2 ] || break
    port=""
  done
  if [ "$rc" -ne 0 ]; then
    echo "MariaDB did not start; its log:" >&2
    tail -n 30 "$log" >&2 || true
    exit 1
  fi
  echo "$port" >"$dir/port"
  echo "$sock" >"$dir/socket"
  # The tests and the demo connect over TCP as root with no password.
  mariadb --no-defaults -uroot --socket="$sock" -e \
    "CREATE USER IF NOT EXISTS 'root'@'127.0.0.1' IDENTIFIED BY '';
     GRANT ALL ON *.* TO 'root'@'127.0.0.1' WITH GRANT OPTION;
     CREATE DATABASE IF NOT EXISTS test;"
}

do_stop() {
  is_running || return 0
  local pid
  pid=$(cat "$pidf")
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 1 300); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -9 "$pid" 2>/dev/null || true
}

case "$cmd" in
  init) do_init ;;
  start) do_start "${3:-}" ;;
  stop) do_stop ;;
  sql) shift 2; exec mariadb --no-defaults -uroot --socket="$sock" "$@" ;;
  *) echo "unknown command: $cmd" >&2; exit 2 ;;
esac
