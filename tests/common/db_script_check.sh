#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The quenmarrow developers
# db.sh with no server binary to run: it stops at once and says which binary is missing,
# rather than trying to start and reporting an empty log.
#
#   db_script_check.sh SOURCE_DIR
set -euo pipefail
src=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'bash "$src/scripts/db.sh" stop "$work/db" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; cat "$work/err" >&2 || true; exit 1; }

rc=0
MARIADBD=/nonexistent/mariadbd bash "$src/scripts/db.sh" start "$work/db" 2>"$work/err" || rc=$?
[ "$rc" -ne 0 ] || fail "start succeeded without a server binary"
grep -q "MARIADBD=/nonexistent/mariadbd is not an executable file" "$work/err" ||
  fail "the missing binary was not named"
grep -q "did not start" "$work/err" && fail "it tried to start anyway"
[ ! -d "$work/db/data" ] || fail "it set up a data folder for a server it cannot run"
echo "db script check passed"
