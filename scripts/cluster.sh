#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The quenmarrow developers
# A private three-node MariaDB Galera cluster on 127.0.0.1, for the tests and the bench.
#
#   cluster.sh start [N]     start every node (node 1 bootstraps when none runs, the others
#                            join by state transfer), or only node N (it rejoins from its
#                            recovered position); waits until each answers and is synced
#   cluster.sh stop [N]      stop every node (3, 2, then 1), or only node N
#   cluster.sh kill N        SIGKILL node N
#   cluster.sh pause N       SIGSTOP node N: it keeps its connections but answers nothing
#   cluster.sh resume N      SIGCONT node N
#   cluster.sh sql N [ARGS]  run the mariadb client against node N as root
#   cluster.sh port N        print node N's SQL port
#   cluster.sh wipe          stop every node and remove the cluster's folder
#
# The folder is $QUENMARROW_CLUSTER_DIR, else build/cluster beside this script. Node N
# keeps its data, socket, log and port there under nodeN/. root logs in without a password
# over the socket and over 127.0.0.1; nothing listens beyond the loopback.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
base=${QUENMARROW_CLUSTER_DIR:-$here/../build/cluster}
mkdir -p "$base"
base=$(cd "$base" && pwd)
nodes=(1 2 3)
provider=""

die() {
  echo "cluster.sh: $*" >&2
  exit 1
}

# shellcheck source=scripts/server-common.sh
. "$here/server-common.sh"

find_provider() {
  local p
  for p in /usr/lib/galera/libgalera_smm.so /usr/lib/libgalera_smm.so \
    /usr/lib/x86_64-linux-gnu/galera/libgalera_smm.so /usr/lib64/galera-4/libgalera_smm.so; do
    [ -f "$p" ] && { provider=$p; return; }
  done
  p=$(dpkg -L galera-4 2>/dev/null | grep '/libgalera_smm\.so$' | head -n 1 || true)
  [ -n "$p" ] && [ -f "$p" ] || die "the Galera library was not found: run scripts/deps.sh"
  provider=$p
}

node_dir() { echo "$base/node$1"; }
pid_of() { cat "$(node_dir "$1")/mysqld.pid" 2>/dev/null || true; }

is_running() {
  pid_file_runs "$(node_dir "$1")/mysqld.pid"
}

# Four ports per node (SQL, group communication, incremental and full state transfer),
# chosen once and kept, since every node names the others' group ports.
ensure_ports() {
  [ -f "$base/ports" ] && return 0
  free_ports 12 | paste -d ' ' - - - - >"$base/ports.tmp"
  mv "$base/ports.tmp" "$base/ports"
}

ports_of() { sed -n "${1}p" "$base/ports"; }

cluster_address() {
  local n addr="" p
  for n in "${nodes[@]}"; do
    read -r _ p _ _ <<<"$(ports_of "$n")"
    addr+="${addr:+,}127.0.0.1:$p"
  done
  echo "gcomm://$addr"
}

# Everything a node is started with, one argument a line; extra arguments follow.
node_args() {
  local n=$1 d sql gcomm ist sst
  d=$(node_dir "$n")
  read -r sql gcomm ist sst <<<"$(ports_of "$n")"
  mkdir -p "$d/tmp" # a private tmpdir: nodes and other test servers share no temporary tables
  printf '%s\n' --no-defaults --datadir="$d/data" --tmpdir="$d/tmp" --socket="$d/mysqld.sock" \
    --pid-file="$d/mysqld.pid" --port="$sql" --bind-address=127.0.0.1 --skip-name-resolve \
    --log-error="$d/mysqld.log" --innodb-buffer-pool-size=32M --innodb-log-file-size=16M \
    --innodb-flush-log-at-trx-commit=2 --character-set-server=utf8mb4 \
    --collation-server=utf8mb4_general_ci --max-connections=200 --performance-schema=OFF \
    --binlog-format=ROW --default-storage-engine=InnoDB --innodb-autoinc-lock-mode=2 \
    --wsrep-on=ON --wsrep-provider="$provider" --wsrep-cluster-name=quenmarrow-test \
    --wsrep-cluster-address="$(cluster_address)" --wsrep-node-name="node$n" \
    --wsrep-node-address="127.0.0.1:$gcomm" --wsrep-node-incoming-address="127.0.0.1:$sql" \
    --wsrep-sst-method=rsync --wsrep-sst-receive-address="127.0.0.1:$sst" \
    --wsrep-slave-threads=1 \
    "--wsrep-provider-options=gmcast.listen_addr=tcp://127.0.0.1:$gcomm;ist.recv_addr=127.0.0.1:$ist;gcache.size=32M;evs.keepalive_period=PT0.5S;evs.inactive_check_period=PT0.5S;evs.suspect_timeout=PT3S;evs.inactive_timeout=PT6S;evs.install_timeout=PT6S"
  user_args
}

client() {
  local n=$1
  shift
  mariadb --no-defaults -uroot --socket="$(node_dir "$n")/mysqld.sock" "$@"
}

# The rsync state transfer drops to `nobody` when the server runs as root: the joiner's
# folders must be reachable and writable by it.
open_for_transfer() {
  local d=$1 p
  as_root || return 0
  chown -R nobody "$d/data"
  p=$d
  while [ "$p" != "/" ]; do
    chmod o+x "$p" 2>/dev/null || true
    p=$(dirname "$p")
  done
}

init_first() {
  local d
  d=$(node_dir 1)
  [ -d "$d/data/mysql" ] && return 0
  mkdir -p "$d/data" "$d/tmp"
  mariadb-install-db --no-defaults --datadir="$d/data" --tmpdir="$d/tmp" \
    $(user_args) --auth-root-authentication-method=normal --skip-test-db \
    >"$d/install.log" 2>&1 || {
    cat "$d/install.log" >&2
    rm -rf "$d/data"
    die "node 1's data folder could not be created"
  }
}

# After a crash the node starts at the position InnoDB recovered, so that it catches up
# by an incremental transfer instead of a full copy.
recovered_position() {
  local n=$1 d log pos
  d=$(node_dir "$n")
  [ -d "$d/data/mysql" ] || return 0
  log="$d/recover.log"
  : >"$log"
  mapfile -t args < <(node_args "$n")
  timeout 120 "$server" "${args[@]}" --log-error="$log" --wsrep-recover \
    >/dev/null 2>&1 || true
  pos=$(sed -n 's/.*WSREP: Recovered position: *\([^ ]*\).*/\1/p' "$log" | tail -n 1)
  echo "$pos"
}

# Waits until node n answers and reports itself synced with a primary component.
wait_synced() {
  local n=$1 pid=$2 state
  for _ in $(seq 1 1200); do
    if ! kill -0 "$pid" 2>/dev/null; then
      return 1
    fi
    state=$(client "$n" -N -e "select concat(
        (select variable_value from information_schema.global_status
          where variable_name='wsrep_local_state_comment'), '/',
        (select variable_value from information_schema.global_status
          where variable_name='wsrep_cluster_status'))" 2>/dev/null || true)
    [ "$state" = "Synced/Primary" ] && return 0
    sleep 0.2
  done
  return 1
}

start_node() {
  local n=$1 bootstrap=$2 d pid pos extra=()
  d=$(node_dir "$n")
  is_running "$n" && return 0
  mkdir -p "$d/data"
  if [ "$bootstrap" = yes ]; then
    init_first
    # The test cluster is always re-formed from node 1.
    [ -f "$d/data/grastate.dat" ] &&
      sed -i 's/^safe_to_bootstrap: *0/safe_to_bootstrap: 1/' "$d/data/grastate.dat"
    extra+=(--wsrep-new-cluster)
  else
    open_for_transfer "$d"
  fi
  pos=$(recovered_position "$n")
  [ -n "$pos" ] && extra+=(--wsrep-start-position="$pos")
  mapfile -t args < <(node_args "$n")
  : >"$d/mysqld.log"
  "$server" "${args[@]}" "${extra[@]}" >/dev/null 2>&1 &
  pid=$!
  if ! wait_synced "$n" "$pid"; then
    kill -9 "$pid" 2>/dev/null || true
    echo "node $n did not start or join; the end of its log ($d/mysqld.log):" >&2
    tail -n 30 "$d/mysqld.log" >&2 || true
    exit 1
  fi
  read -r sql _ <<<"$(ports_of "$n")"
  echo "$sql" >"$d/port"
}

setup_accounts() {
  # Replicated to every node; the tests connect over TCP as root with no password.
  client 1 -e "CREATE USER IF NOT EXISTS 'root'@'127.0.0.1' IDENTIFIED BY '';
     GRANT ALL ON *.* TO 'root'@'127.0.0.1' WITH GRANT OPTION;
     CREATE DATABASE IF NOT EXISTS test DEFAULT CHARSET utf8mb4;
     CREATE TABLE IF NOT EXISTS test.users (name varchar(12), password varchar(30),
       number varchar(30), languages int, control int) DEFAULT CHARSET=utf8mb4;"
}

any_running() {
  local n
  for n in "${nodes[@]}"; do
    is_running "$n" && return 0
  done
  return 1
}

status_of() {
  client "$1" -N -e "select variable_value from information_schema.global_status
    where variable_name='wsrep_cluster_status'" 2>/dev/null || true
}

# The survivors of a lost majority wait for an operator: the first running node is told
# to form the primary component again, as an administrator would after checking it.
regain_quorum() {
  local n first=""
  for n in "${nodes[@]}"; do
    is_running "$n" || continue
    [ "$(status_of "$n")" = Primary ] && return 0
    [ -n "$first" ] || first=$n
  done
  client "$first" -e "SET GLOBAL wsrep_provider_options='pc.bootstrap=YES'"
  for _ in $(seq 1 300); do
    [ "$(status_of "$first")" = Primary ] && return 0
    sleep 0.2
  done
  die "node $first did not form a primary component again"
}

do_start() {
  local n
  find_provider
  if ! any_running; then
    # With every node down the ports are chosen afresh (one kept from an earlier run may
    # have been taken meanwhile), and node 1 forms the cluster.
    rm -f "$base/ports"
    ensure_ports
    start_node 1 yes
    setup_accounts
  else
    regain_quorum
  fi
  if [ -n "${1:-}" ]; then
    start_node "$1" no
    return
  fi
  for n in "${nodes[@]}"; do
    start_node "$n" no
  done
}

stop_node() {
  local n=$1 pid
  is_running "$n" || return 0
  pid=$(pid_of "$n")
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 1 600); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -9 "$pid" 2>/dev/null || true
}

do_stop() {
  if [ -n "${1:-}" ]; then
    stop_node "$1"
    return
  fi
  stop_node 3
  stop_node 2
  stop_node 1
}

do_kill() {
  local n=$1 pid
  is_running "$n" || return 0
  pid=$(pid_of "$n")
  kill -9 "$pid"
  for _ in $(seq 1 300); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  die "node $n did not die"
}

do_signal() {
  local n=$1 signal=$2
  is_running "$n" || die "node $n is not running"
  kill "-$signal" "$(pid_of "$n")"
}

node_number() {
  case "${1:-}" in
    1 | 2 | 3) echo "$1" ;;
    *) die "node number 1, 2 or 3 expected, got '${1:-}'" ;;
  esac
}

cmd=${1:-}
case "$cmd" in
  start)
    server=$(server_bin) || exit 1
    do_start "${2:+$(node_number "$2")}"
    ;;
  stop) do_stop "${2:+$(node_number "$2")}" ;;
  kill) do_kill "$(node_number "${2:-}")" ;;
  pause) do_signal "$(node_number "${2:-}")" STOP ;;
  resume) do_signal "$(node_number "${2:-}")" CONT ;;
  sql)
    n=$(node_number "${2:-}")
    shift 2
    client "$n" "$@"
    ;;
  port)
    n=$(node_number "${2:-}")
    [ -f "$base/ports" ] || die "the cluster has not been started"
    read -r p _ <<<"$(ports_of "$n")"
    echo "$p"
    ;;
  wipe)
    do_stop
    rm -rf "$base"
    ;;
  *) die "usage: cluster.sh start [N] | stop [N] | kill N | pause N | resume N | sql N [ARGS] | port N | wipe" ;;
esac
