#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The quenmarrow developers
# The real program on a virtual display (run under xvfb-run): Ctrl+F, typing pinyin
# initials, Enter, Shift+F3 and Esc move the current record as the user expects; each
# found record is then the one the editors change and a post writes.
#
#   find_check.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
server=${QUENMARROW_TEST_DB:-$build/testdb}
base=e2e_find
name=find-check
. "$src/tests/common/program_check.sh"

make_users "('alice', 'pw', '100', 1, 0), ('陳美玲', 'pw', '0912-345-678', 1, 0),
            ('bob', 'pw', '200', 0, 1), ('陈大明', 'pw', '300', 0, 1)"
write_settings root

number_of() { sql -e "select number from $base.users where name = '$1'"; }
wait_number() {
  for _ in $(seq 1 100); do
    [ "$(number_of "$1")" = "$2" ] && return 0
    sleep 0.1
  done
  fail "$1's number is '$(number_of "$1")', not $2: $3"
}
# Replaces the number of the current record through its editor (DBEdit4 at 216,64) and
# presses the navigator's Post (eighth of ten buttons).
set_number() {
  xwin click Quenmarrow 290 74
  xwin keys ctrl+a "$@"
  xwin click Quenmarrow 330 20
}

start_program
xwin wait Quenmarrow 60 || fail "the window did not appear"
xwin click Quenmarrow 100 100 # the grid

# Pinyin initials find 陳美玲; Esc gives the focus back; the editors show that record.
xwin keys ctrl+f
xwin wait Find 10 || fail "Ctrl+F showed no find box"
xwin keys c m l Escape
set_number 7 7 7
wait_number 陳美玲 777 "typing cml did not make it the current record"

# Again: the box keeps the text selected; "chen" then Enter is the next match, 陈大明.
xwin keys ctrl+f
xwin wait Find 10 || fail "Ctrl+F did not show the box again"
xwin keys c h e n Return Escape
set_number 8 8 8
wait_number 陈大明 888 "Enter did not go to the next match"

# Shift+F3 with the box closed: back to the previous match.
xwin click Quenmarrow 100 100
xwin keys shift+F3
set_number 9 9 9
wait_number 陳美玲 999 "Shift+F3 did not go to the previous match"
[ "$(number_of alice)" = 100 ] || fail "alice was changed"
[ "$(number_of bob)" = 200 ] || fail "bob was changed"

xwin close Quenmarrow
expect_exit 0 "the window did not close"
echo "find check passed"
