#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The quenmarrow developers
# The real program on a virtual display (run under xvfb-run), typed at as a person types:
# a post waits on a stopped server (SIGSTOP); 2.5 s in, with the progress window showing,
# a letter, a space and a letter are typed. None of them gives the save up; once the
# server goes on the save is written, and the three characters reach the editor, where
# the next post writes them too.
#
#   typing_wait_check.sh SOURCE_DIR BUILD_DIR SERVER_DIR
set -euo pipefail
src=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
server=$(cd "$3" && pwd)
pid=$(cat "$server/mysqld.pid")
base=thread_typing
name=typing-wait
check_cleanup() { kill -CONT "$pid" 2>/dev/null || true; }
. "$src/tests/common/program_check.sh"

make_users "('ann', 'pw', 'n1', 1, 0)"
write_settings root
number() { sql -e "select number from $base.users where name = 'ann'"; }
wait_number() {
  for _ in $(seq 1 150); do
    [ "$(number)" = "$1" ] && return 0
    sleep 0.1
  done
  fail "the number is '$(number)', not '$1': $2"
}

start_program
xwin wait Quenmarrow 60 || fail "the window did not appear"
xwin click Quenmarrow 290 74 # the number's editor (DBEdit4)
xwin keys ctrl+a n 2
kill -STOP "$pid"
xwin keys ctrl+s
sleep 2.5
xwin shown quenmarrow || fail "no progress window while the server was stopped"
xwin keys x space y
sleep 0.5
xwin shot "$build/typing-wait.png" || true
kill -CONT "$pid"
wait_number n2 "the save was given up or lost"
sleep 1
[ "$(xwin count quenmarrow)" = 0 ] || fail "a box or the progress window is still open"
xwin keys ctrl+s
wait_number "n2x y" "what was typed during the wait did not reach the editor"
xwin close Quenmarrow
expect_exit 0 "the window did not close"
grep -q "Cancelled" "$work/err" && fail "the save was cancelled"
echo "typing wait check passed"
