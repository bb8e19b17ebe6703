# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The quenmarrow developers
# Helpers that scripts/db.sh and scripts/cluster.sh share; sourced, not run.

# Prints the server binary, or says why there is none and fails. Call it as a plain
# assignment (server=$(server_bin) || exit 1) so that the failure stops the caller: an exit
# inside a command substitution only ends the subshell. MARIADBD names another binary.
server_bin() {
  if [ -n "${MARIADBD:-}" ]; then
    if [ -x "$MARIADBD" ] && [ -f "$MARIADBD" ]; then echo "$MARIADBD"; return 0; fi
    echo "${0##*/}: MARIADBD=$MARIADBD is not an executable file" >&2
    return 1
  fi
  local b
  for b in mariadbd mysqld /usr/sbin/mariadbd /usr/sbin/mysqld; do
    command -v "$b" >/dev/null 2>&1 && { command -v "$b"; return 0; }
  done
  echo "${0##*/}: the MariaDB server (mariadbd) is not installed: run scripts/deps.sh" >&2
  return 1
}

as_root() { [ "$(id -u)" -eq 0 ]; }

# mariadbd refuses to run as root unless told which user to be.
user_args() {
  if as_root; then echo "--user=root"; fi
}

# N free TCP ports on 127.0.0.1 (default 1), one per line, all held until every one is
# found so that none repeats.
free_ports() {
  python3 - "${1:-1}" <<'PY'
import socket, sys
socks = []
for _ in range(int(sys.argv[1])):
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    socks.append(s)
for s in socks:
    print(s.getsockname()[1])
for s in socks:
    s.close()
PY
}

# Whether the process whose id is in the file runs.
pid_file_runs() {
  [ -f "$1" ] && kill -0 "$(cat "$1")" 2>/dev/null
}
