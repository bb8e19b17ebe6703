#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The quenmarrow developers
# `make run`: the program against a private demo MariaDB with a sample users table.
#
#   demo.sh BUILD_DIR
#
# The demo server keeps its data under ${XDG_DATA_HOME:-~/.local/share}/quenmarrow/demo-db,
# so edits survive to the next run; delete that folder to start over. The server runs only
# while the window is open.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: demo.sh BUILD_DIR}" && pwd)
program="$build/quenmarrow"
[ -x "$program" ] || { echo "$program not found: build it first (make build)" >&2; exit 1; }

data_home=${XDG_DATA_HOME:-}
case "$data_home" in /*) ;; *) data_home="$HOME/.local/share" ;; esac
dir="$data_home/quenmarrow/demo-db"
config="$dir/connection.ini"
mkdir -p "$dir"
chmod go-w "$dir" # the program refuses a settings file in a folder others may change

# One demo at a time: closing one window stops the server that the other uses.
exec 9>"$dir/demo.lock"
if ! flock -n 9; then
  echo "The demo is already running (its window is open elsewhere)." >&2
  exit 1
fi

db() { bash "$here/db.sh" "$1" "$dir" "${@:2}"; }
sql() { db sql --default-character-set=utf8mb4 "$@"; }

trap 'db stop || true' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The demo's own port when it is free, so the settings file rarely changes.
db start 33606
port=$(cat "$dir/port")

# First use only: the table and its sample rows appear in one step (a rename), so a run
# that is interrupted halfway leaves no half-filled table behind.
have=$(sql -N -e "SELECT COUNT(*) FROM information_schema.tables
                  WHERE table_schema = 'test' AND table_name = 'users'")
if [ "$have" = 0 ]; then
  echo "Creating the demo table test.users." >&2
  sql test <<'SQL'
DROP TABLE IF EXISTS users_new;
CREATE TABLE users_new (name varchar(12), password varchar(30), number varchar(30),
                        languages int, control int) DEFAULT CHARSET=utf8mb4;
CREATE INDEX users_name ON users_new (name);
INSERT INTO users_new (name, password, number, languages, control) VALUES
  ('陳美玲', 'plum-blossom-88', '0912-345-678', 1, 1),
  ('王小明', 'xm2024!', '0922-118-034', 1, 0),
  ('林志豪', 'taipei101', '0933-507-221', 1, 1),
  ('張雅婷', 'yating.c', '0910-662-905', 1, 0),
  ('李建國', 'jianguo_59', '138-0013-8000', 0, 1),
  ('黃淑芬', 'sf-h-1972', '0958-214-377', 1, 1),
  ('吳家豪', 'wuhao!77', '0987-030-441', 1, 0),
  ('劉怡君', 'yijun0815', '0921-846-120', 1, 1),
  ('张伟', 'zhangwei', '139-1024-5566', 0, 0),
  ('王芳', 'wf@beijing', '186-2233-4411', 0, 1),
  ('李娜', 'nana2008', '150-0909-1212', 0, 0),
  ('周杰', 'jay-chou', '0919-555-010', 1, 1),
  ('郭靜', 'guojing33', '0936-120-778', 1, 0),
  ('Alice Chen', 'wonderland', '0911-201-300', 1, 0),
  ('Bob Lin', 'b0b-l1n', '0928-774-019', 1, 1),
  ('Carol Wang', 'carol#1', '137-7788-9900', 0, 0),
  ('David Huang', 'dh-kaohsiung', '0975-330-112', 1, 1),
  ('Emily Wu', 'emily.w', '0953-402-681', 1, 0),
  ('Frank Liu', 'frankly', '158-6655-4433', 0, 1),
  ('Grace Tsai', 'amazing-grace', '0916-889-245', 1, 1),
  ('Henry Ko', 'h3nry', '0932-011-502', 1, 0),
  ('Iris Zhao', 'iris-flower', '131-2020-3030', 0, 0),
  ('Jack Hsu', 'jackpot', '0968-144-390', 1, 1),
  ('Kevin Yang', 'k.yang.92', '0905-771-634', 1, 0);
RENAME TABLE users_new TO users;
SQL
fi

# The settings file of the demo: no password, but it is ours alone all the same.
(
  umask 077
  cat >"$config.new" <<EOF
; Written by scripts/demo.sh for the demo server; rewritten on every run.
[Params]
HostName=127.0.0.1
Port=$port
Database=test
User_Name=root
EOF
  mv -f "$config.new" "$config"
)

export QUENMARROW_CONFIG="$config"
rc=0
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display (DISPLAY and WAYLAND_DISPLAY are empty): running on a virtual one with" \
       "xvfb-run, so no window appears. Press Ctrl+C to stop." >&2
  xvfb-run -a "$program" || rc=$?
else
  "$program" || rc=$?
fi
exit "$rc"
