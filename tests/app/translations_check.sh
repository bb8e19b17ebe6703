#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The quenmarrow developers
# Every text lupdate finds in the sources is in both .ts files with a finished translation:
# a sentence added where it is thrown, or reworded there, fails here until it is translated.
# Usage: translations_check.sh <lupdate> <source dir>
set -euo pipefail
lupdate=$1
src=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# lupdate's notes on classes it cannot resolve are kept for a failure.
"$lupdate" -silent -locations none -no-obsolete "$src/session" "$src/ui" "$src/app" \
    -ts "$work/found.ts" >"$work/lupdate.log" 2>&1 || { cat "$work/lupdate.log" >&2; exit 1; }
python3 - "$work/found.ts" "$src"/translations/quenmarrow_zh_TW.ts \
    "$src"/translations/quenmarrow_zh_CN.ts <<'PY'
import sys
import xml.etree.ElementTree as ET

def messages(path):
    out = {}
    for context in ET.parse(path).getroot().iter('context'):
        name = context.findtext('name')
        for m in context.iter('message'):
            t = m.find('translation')
            finished = t is not None and t.get('type') is None and (t.text or '').strip() != ''
            out[(name, m.findtext('source'))] = finished
    return out

found = messages(sys.argv[1])
bad = 0
for ts in sys.argv[2:]:
    have = messages(ts)
    for key in sorted(found):
        if not have.get(key, False):
            print(f'{ts}: no finished translation for [{key[0]}] {key[1]!r}')
            bad += 1
if not found:
    print('lupdate found no texts')
    bad += 1
sys.exit(1 if bad else 0)
PY
