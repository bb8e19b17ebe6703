#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The quenmarrow developers
# The metainfo's screenshot: `make run`'s demo window with its sample rows, taken on a
# virtual display, in a fresh demo database of its own.
#
#   packaging/screenshot.sh BUILD_DIR OUTPUT.png
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: screenshot.sh BUILD_DIR OUTPUT.png}" && pwd)
out=${2:?usage: screenshot.sh BUILD_DIR OUTPUT.png}
if [ -z "${SCREENSHOT_ON_DISPLAY:-}" ]; then
  exec env SCREENSHOT_ON_DISPLAY=1 xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$@"
fi
work=$(mktemp -d)
export XDG_DATA_HOME="$work/data"
demo=""
cleanup() {
  [ -n "$demo" ] && kill "$demo" 2>/dev/null && wait "$demo" 2>/dev/null
  bash "$src/scripts/db.sh" stop "$XDG_DATA_HOME/quenmarrow/demo-db" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
LANG=C.UTF-8 bash "$src/scripts/demo.sh" "$build" >"$work/out" 2>&1 &
demo=$!
python3 "$src/tests/app/xwin.py" wait Quenmarrow 180 || { cat "$work/out" >&2; exit 1; }
sleep 1
python3 "$src/tests/app/xwin.py" shot "$work/screen.png"
# The window alone: with no window manager it sits exactly at its stored place and size.
python3 - "$work/screen.png" "$out" 192 107 461 326 <<'PY'
import struct, sys, zlib
src, dst, left, top, width, height = sys.argv[1], sys.argv[2], *map(int, sys.argv[3:])
data = open(src, "rb").read()
w, h = struct.unpack(">II", data[16:24])
at, idat = 8, b""
while at < len(data):
    n, kind = struct.unpack(">I4s", data[at:at + 8])
    if kind == b"IDAT":
        idat += data[at + 8:at + 8 + n]
    at += 12 + n
raw = zlib.decompress(idat)
line = 1 + 3 * w  # filter byte, then RGB; the rows are unfiltered
rows = b"".join(b"\0" + raw[y * line + 1 + 3 * left:y * line + 1 + 3 * (left + width)]
                for y in range(top, top + height))
def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
open(dst, "wb").write(b"\x89PNG\r\n\x1a\n" +
                      chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                      chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))
PY
python3 "$src/tests/app/xwin.py" close Quenmarrow
wait "$demo" || true
demo=""
