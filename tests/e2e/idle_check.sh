#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The quenmarrow developers
# The real program on a virtual display (run under xvfb-run) whose session the server
# drops after it sat idle past wait_timeout: the user's next post must reach the table
# once, with no error box and no restart, and the window must then close without a
# question.
#
#   idle_check.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
server=${QUENMARROW_TEST_DB:-$build/testdb}
base=e2e_idle
name=idle-check
user=qm_idle
check_cleanup() { sql -e "SET GLOBAL init_connect = ''; DROP USER IF EXISTS '$user'@'127.0.0.1'"; }
. "$src/tests/common/program_check.sh"

secret=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
make_users "('a', 'pw', 'n1', 1, 0)"
sql -e "CREATE OR REPLACE USER '$user'@'127.0.0.1' IDENTIFIED BY '$secret';
        GRANT ALL ON $base.* TO '$user'@'127.0.0.1';"
# Only this user's sessions time out after two idle seconds; every other keeps its own.
sql -e "SET GLOBAL init_connect =
        'SET SESSION wait_timeout = IF(CURRENT_USER() = ''$user@127.0.0.1'', 2, @@SESSION.wait_timeout)'"

write_settings "$user" "$secret"

sessions() { sql -e "select count(*) from information_schema.processlist where user = '$user'"; }
start_program
xwin wait Quenmarrow 60 || fail "the window did not appear"
for _ in $(seq 1 100); do [ "$(sessions)" = 0 ] && break; sleep 0.1; done
[ "$(sessions)" = 0 ] || fail "the server did not drop the idle session"

# number editor (DBEdit4 at 216,64), then the navigator's Post (eighth of ten buttons).
xwin click Quenmarrow 290 74
xwin keys ctrl+a n 2
xwin click Quenmarrow 330 20
for _ in $(seq 1 100); do
  [ "$(sql -e "select number from $base.users")" = n2 ] && break
  sleep 0.1
done
xwin shot "$build/idle-check.png" || true
[ "$(sql -e "select number from $base.users")" = n2 ] || fail "the post did not reach the table"
[ "$(sql -e "select count(*) from $base.users")" = 1 ] || fail "the change was not applied once"
[ "$(xwin count Quenmarrow)" = 1 ] || fail "a box appeared beside the window"

xwin close Quenmarrow
expect_exit 0 "the window did not close: something was still pending"
echo "idle check passed"
