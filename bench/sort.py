#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The quenmarrow developers
"""Sort and filter of the users dataset beside what other tools do, in one run.

    python3 bench/sort.py [--build build] [--sizes 1000000,10000000] [--runs 5] [--lang zh_TW.UTF-8]

Starts its own private MariaDB (scripts/db.sh) under BUILD/benchdb, loads the generated
rows of run.py, and measures per size (medians over runs):
  sort     by name (the language's collation) and by number (natural order), from the
           request to the new order installed and the first screen read (bench_sort sort)
  filter   "Only matching records" to the first screen of results (bench_sort filter)
  memory   resident memory once a sort by name has finished, above the same program on an
           empty table, over the rows' raw bytes (fetch_c pack)
  server   what other tools do instead: the server's ORDER BY name of the same table, read
           with the fetch floor program (fetch_c pack over a view that orders)
Prints a Markdown table.
"""
import argparse
import os
import shutil
import sys

import run  # the bench's own helpers: server, rows, reference programs

ROOT = run.ROOT


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--sizes", default="1000000,10000000")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--lang", default="zh_TW.UTF-8", help="LANG for the collation of names")
    ap.add_argument("--filter", default="wei", help="the find text of the filter")
    ap.add_argument("--anchors", default=os.environ.get("ANCHORS", os.path.join(ROOT, "..", "shared", "anchors")))
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    db = os.path.join(build, "benchdb")
    anchors = run.build_anchors(args.anchors, os.path.join(build, "anchors"))
    if "fetch_c" not in anchors:
        sys.exit("fetch_c is needed for the raw bytes and the server's order")
    run.PEAKRSS = os.path.join(build, "peakrss")
    bench = os.path.join(build, "bench_sort")
    run.sh(["bash", os.path.join(ROOT, "scripts/db.sh"), "start", db])
    port = open(os.path.join(db, "port")).read().strip()
    env = dict(os.environ, BENCH_HOST="127.0.0.1", BENCH_PORT=port, BENCH_USER="root", BENCH_PASS="",
               BENCH_DB="test", LANG=args.lang, LC_ALL="", LC_COLLATE="", BENCH_FILTER=args.filter)
    sql = lambda q: run.sh(["bash", os.path.join(ROOT, "scripts/db.sh"), "sql", db, "-e", q])
    out = []
    try:
        sql("CREATE DATABASE IF NOT EXISTS bench_empty; CREATE TABLE IF NOT EXISTS bench_empty.users "
            "(name varchar(12), password varchar(30), number varchar(30), languages int, control int) "
            "DEFAULT CHARSET=utf8mb4")
        for n in [int(s) for s in args.sizes.split(",") if s]:
            run.load_rows(db, n, args.anchors, os.path.join(build, "benchdata"))
            # The server's own order, read by the fetch floor program: its query reads `users`.
            sql("CREATE DATABASE IF NOT EXISTS bench_ordered; CREATE OR REPLACE VIEW bench_ordered.users "
                "AS SELECT name, password, number, languages, control FROM test.users ORDER BY name")
            r = {"n": n}
            runs = max(1, args.runs // 2 if n > 1000000 else args.runs)
            name, number, filt, counted, floor, ordered = [], [], [], [], [], []
            for _ in range(runs):
                o = run.sh([bench, "sort", "3"], env=env)
                name.append(run.field(o, "name_ms"))
                number.append(run.field(o, "number_ms"))
                o = run.sh([bench, "filter", "3"], env=env)
                filt.append(run.field(o, "filter_ms"))
                counted.append(run.field(o, "counted_ms"))
                r["shown"] = int(run.field(o, "shown"))
                wall, o = run.run_measured([anchors["fetch_c"], "pack"], env)
                floor.append(run.field(o, "ms"))
                r["raw"] = run.field(o, "raw_bytes")
                wall, o = run.run_measured([anchors["fetch_c"], "pack"], dict(env, BENCH_DB="bench_ordered"))
                ordered.append(run.field(o, "ms"))
            r["name_ms"], r["number_ms"], r["filter_ms"] = run.med(name), run.med(number), run.med(filt)
            r["counted_ms"] = run.med(counted)
            r["fetch_ms"], r["ordered_ms"] = run.med(floor), run.med(ordered)
            empty = run.field(run.sh([bench, "memory"], env=dict(env, BENCH_DB="bench_empty")), "sorted_rss_kib")
            o = run.sh([bench, "memory"], env=env)
            r["open_kib"] = run.field(o, "open_rss_kib") - empty
            r["sorted_kib"] = run.field(o, "sorted_rss_kib") - empty
            out.append(r)
            print("sort done %d rows" % n, file=sys.stderr)
    finally:
        run.sh(["bash", os.path.join(ROOT, "scripts/db.sh"), "stop", db])

    print("LANG=%s, filter \"%s\"" % (args.lang, args.filter))
    print()
    print("| rows | sort by name ms | by number ms | filter to first screen ms (shown) | filter all counted ms | "
          "server ORDER BY name + fetch_c pack ms | fetch_c pack ms | memory after open (ratio to raw) | "
          "after sort by name (ratio) | raw MiB |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    for r in out:
        raw = r["raw"] / 1024
        print("| %d | %.0f | %.0f | %.0f (%d) | %.0f | %.0f | %.0f | %.1f MiB (%.2f) | %.1f MiB (%.2f) | %.1f |" % (
            r["n"], r["name_ms"], r["number_ms"], r["filter_ms"], r["shown"], r["counted_ms"], r["ordered_ms"],
            r["fetch_ms"], r["open_kib"] / 1024, r["open_kib"] / raw, r["sorted_kib"] / 1024,
            r["sorted_kib"] / raw, raw / 1024))


if __name__ == "__main__":
    main()
