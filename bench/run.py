#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The quenmarrow developers
"""Benchmarks of quenmarrow beside the reference programs, in one run, as ratios.

    python3 bench/run.py [--build build] [--sizes 10000,100000,1000000] [--runs 5]

Starts its own private MariaDB (scripts/db.sh) under BUILD/benchdb, loads generated rows,
and measures, alternating the programs run by run:
  open     connect, query and cache every row: bench_dataset open vs fetch_c pack
  memory   peak resident memory above the same program doing nothing, vs the raw bytes
  startup  the whole program from start to its window mapped (needs an X display):
           quenmarrow vs peer (a plain Qt table program)
  ops      first, last, next, edit, post, insert, delete on the cache, in microseconds
  apply    one post-and-apply of an edit vs apply_c (READ COMMITTED, as ours)
  find     (--find-sizes) one search that looks at every row, beside fetch_c pack; and the
           memory of the record cache and of find, above the program opening an empty table
  window   start to window beside the fetch floor and Qt's start alone (the program on
           an empty table), and what the connection thread's hand-over costs an apply
           (try --sizes 1000000,10000000); with --pairs N, N alternated pairs of ours and
           the peer's time to window, and the pairwise ratio's min, median and max; and
           the resident memory of both programs at their window above the same on an
           empty table, against the rows' raw bytes
The reference programs come from ANCHORS (default: ../shared/anchors beside the
project); a missing one is skipped. Prints a Markdown table.
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def sh(cmd, **kw):
    return subprocess.run(cmd, check=True, text=True, capture_output=True, **kw).stdout


def run_measured(cmd, env):
    """Runs cmd; returns (wall seconds, stdout)."""
    t0 = time.monotonic()
    p = subprocess.Popen(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    out, err = p.communicate()
    wall = time.monotonic() - t0
    if p.returncode != 0:
        raise RuntimeError("%s failed (%d): %s" % (" ".join(cmd), p.returncode, err.strip()))
    return wall, out


PEAKRSS = None  # set in main: a small launcher, so that our own size does not count


def peak_rss(cmd, env):
    """Peak resident set of cmd in KiB (its exit code is not checked: a usage error is
    the way to measure an empty start)."""
    p = subprocess.run([PEAKRSS] + cmd, env=env, capture_output=True, text=True)
    return int(re.findall(r"maxrss_kib=(\d+)", p.stderr)[-1])


def field(out, key):
    m = re.search(r"\b%s=([0-9.]+)" % key, out)
    if not m:
        raise RuntimeError("no %s in: %s" % (key, out))
    return float(m.group(1))


def build_anchors(anchors, out):
    os.makedirs(out, exist_ok=True)
    cflags = sh(["mariadb_config", "--cflags", "--libs"]).split()
    built = {}
    for prog in ("fetch_c", "apply_c"):
        src = os.path.join(anchors, prog + ".c")
        if os.path.exists(src):
            sh(["cc", "-O2", "-o", os.path.join(out, prog), src] + cflags)
            built[prog] = os.path.join(out, prog)
    peer_src = os.path.join(anchors, "peer")
    if os.path.isdir(peer_src):
        try:
            sh(["cmake", "-S", peer_src, "-B", os.path.join(out, "peer-build"), "-DCMAKE_BUILD_TYPE=Release"])
            sh(["cmake", "--build", os.path.join(out, "peer-build")])
            built["peer"] = os.path.join(out, "peer-build", "peer")
        except subprocess.CalledProcessError as e:
            print("peer not built (needs libqt6sql6-mysql): %s" % e.stderr.strip()[-200:], file=sys.stderr)
    return built


def load_rows(db, n, anchors, cache):
    tsv = os.path.join(cache, "users-%d.tsv" % n)
    if not os.path.exists(tsv):
        os.makedirs(cache, exist_ok=True)
        sh(["python3", os.path.join(anchors, "gen_users.py"), str(n), tsv])
    sql = ("DROP TABLE IF EXISTS users; CREATE TABLE users (name varchar(12), password varchar(30), "
           "number varchar(30), languages int, control int) DEFAULT CHARSET=utf8mb4; "
           "LOAD DATA LOCAL INFILE '%s' INTO TABLE users CHARACTER SET utf8mb4 "
           "FIELDS TERMINATED BY '\\t' LINES TERMINATED BY '\\n';" % tsv)
    sh(["bash", os.path.join(ROOT, "scripts/db.sh"), "sql", db, "--local-infile=1", "test", "-e", sql])


def med(xs):
    return statistics.median(xs) if xs else float("nan")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--sizes", default="10000,100000,1000000")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--sslmode", default="",
                    help="SslMode of our sessions (default: the program's, preferred; the "
                         "reference programs never encrypt: 'disabled' compares like with like)")
    ap.add_argument("--pairs", type=int, default=0,
                    help="alternated pairs of start to window, ours then the peer's (default: --runs)")
    ap.add_argument("--find-sizes", default="1000000,10000000",
                    help="sizes for the find and memory figures ('' for none)")
    ap.add_argument("--anchors", default=os.environ.get("ANCHORS", os.path.join(ROOT, "..", "shared", "anchors")))
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    sizes = [int(s) for s in args.sizes.split(",") if s]
    db = os.path.join(build, "benchdb")

    anchors = build_anchors(args.anchors, os.path.join(build, "anchors")) if os.path.isdir(args.anchors) else {}
    sh(["bash", os.path.join(ROOT, "scripts/db.sh"), "start", db])
    port = open(os.path.join(db, "port")).read().strip()
    env = dict(os.environ, BENCH_HOST="127.0.0.1", BENCH_PORT=port, BENCH_USER="root", BENCH_PASS="", BENCH_DB="test",
               BENCH_SSLMODE=args.sslmode)
    ssl_line = "SslMode=%s\n" % args.sslmode if args.sslmode else ""
    bench = os.path.join(build, "bench_dataset")
    global PEAKRSS
    PEAKRSS = os.path.join(build, "peakrss")
    mapwait = os.path.join(build, "mapwait")
    has_display = bool(os.environ.get("DISPLAY")) and os.path.exists(mapwait)

    # Settings for the whole program, pointing at the bench server.
    cfg_dir = tempfile.mkdtemp(prefix="qm-bench-")
    cfg = os.path.join(cfg_dir, "connection.ini")
    with os.fdopen(os.open(cfg, os.O_WRONLY | os.O_CREAT, 0o600), "w") as f:
        f.write("[Params]\nHostName=127.0.0.1\nPort=%s\nDatabase=test\nUser_Name=root\n%s" % (port, ssl_line))
    app_env = dict(env, QUENMARROW_CONFIG=cfg)

    rows_out = []
    qt_alone, empty_rss = float("nan"), {}
    try:
        if has_display:
            qt_alone, empty_rss = window_qt_alone(db, mapwait, build, port, env, anchors, ssl_line)
        for n in sizes:
            load_rows(db, n, args.anchors, os.path.join(build, "benchdata"))
            r = {"n": n}
            ours, floor, mem_ours, mem_floor = [], [], [], []
            for _ in range(args.runs):
                _, out = run_measured([bench, "open"], env)
                ours.append(field(out, "ms"))
                if "fetch_c" in anchors:
                    _, out = run_measured([anchors["fetch_c"], "pack"], env)
                    floor.append(field(out, "ms"))
                    r["raw"] = field(out, "raw_bytes")
            base_ours = peak_rss([bench, "empty"], env)
            mem_ours = peak_rss([bench, "open"], env) - base_ours
            r["open_ms"], r["fetch_ms"] = med(ours), med(floor)
            r["mem_ours"] = mem_ours
            if "fetch_c" in anchors:
                base_floor = peak_rss([anchors["fetch_c"], "none"], env)
                r["mem_floor"] = peak_rss([anchors["fetch_c"], "pack"], env) - base_floor

            if has_display:
                ours, peer, pairs, rss, peer_rss = [], [], [], [], []
                for _ in range(args.pairs or args.runs):
                    out = sh([mapwait, "Quenmarrow", os.path.join(build, "quenmarrow")], env=app_env)
                    ours.append(field(out, "mapped_ms"))
                    rss.append(field(out, "maxrss_kib"))
                    if "peer" in anchors:
                        try:
                            out = sh([mapwait, "Peer", anchors["peer"]], env=env)
                            peer.append(field(out, "mapped_ms"))
                            peer_rss.append(field(out, "maxrss_kib"))
                            pairs.append(ours[-1] / peer[-1])
                        except subprocess.CalledProcessError as e:
                            print("peer did not show its window: %s" % e.stderr.strip()[-200:], file=sys.stderr)
                r["start_ms"], r["peer_ms"], r["pairs"] = med(ours), med(peer), pairs
                r["window_rss"], r["peer_window_rss"] = med(rss), med(peer_rss)

            out = sh([bench, "ops", "2000"], env=env)
            r["ops"] = {k: field(out, k) for k in ("first_us", "last_us", "next_us", "edit_cancel_us",
                                                     "edit_set_post_us", "insert_post_us", "delete_us")}
            r["handover_us"] = field(sh([bench, "handover", "2000"], env=env), "median_us")
            if n <= 100000:
                ours, base = [], []
                for _ in range(max(1, args.runs // 2)):
                    out = sh([bench, "apply", "40"], env=env)
                    ours.append(field(out, "median_us"))
                    if "apply_c" in anchors:
                        out = sh([anchors["apply_c"], "-r", "-n", "40"], env=env)
                        base.append(field(out, "median_us"))
                r["apply_us"], r["apply_c_us"] = med(ours), med(base)
            rows_out.append(r)
            print("done %d rows" % n, file=sys.stderr)
        find_out = measure_find(args, anchors, db, env, bench)
    finally:
        sh(["bash", os.path.join(ROOT, "scripts/db.sh"), "stop", db])
        shutil.rmtree(cfg_dir, ignore_errors=True)

    if not rows_out:
        print_find(find_out)
        return
    print("| rows | open ms (fetch_c pack) | ratio | memory MiB above empty (fetch_c pack; raw) | ratio to raw | start to window ms (peer) | ratio | apply µs (apply_c) | ratio |")
    print("|---|---|---|---|---|---|---|---|---|")
    for r in rows_out:
        raw = r.get("raw", float("nan")) / 1024 / 1024
        mo = r["mem_ours"] / 1024
        mf = r.get("mem_floor", float("nan")) / 1024
        start = "%.0f (%.0f)" % (r["start_ms"], r["peer_ms"]) if "start_ms" in r else "n/a"
        sratio = "%.2f" % (r["start_ms"] / r["peer_ms"]) if r.get("peer_ms") else "n/a"
        apply = "%.0f (%.0f)" % (r["apply_us"], r["apply_c_us"]) if "apply_us" in r else "n/a"
        aratio = "%.2f" % (r["apply_us"] / r["apply_c_us"]) if r.get("apply_c_us") else "n/a"
        print("| %d | %.0f (%.0f) | %.2f | %.1f (%.1f; %.1f) | %.2f | %s | %s | %s | %s |" % (
            r["n"], r["open_ms"], r["fetch_ms"], r["open_ms"] / r["fetch_ms"] if r["fetch_ms"] else float("nan"),
            mo, mf, raw, mo / raw if raw else float("nan"), start, sratio, apply, aratio))
    print()
    print("| rows | " + " | ".join(rows_out[0]["ops"].keys()) + " |")
    print("|---|" + "---|" * len(rows_out[0]["ops"]))
    for r in rows_out:
        print("| %d | " % r["n"] + " | ".join("%.2f" % v for v in r["ops"].values()) + " |")
    print_find(find_out)
    print_window(rows_out, qt_alone)
    print_pairs(rows_out, empty_rss)


def measure_find(args, anchors, db, env, bench):
    """Find and memory figures per size: medians over runs of bench_dataset find (each run
    itself the median of its searches), fetch_c pack's time as the floor beside them, and
    peak resident memory above the same program opening an empty table (the libraries,
    the driver and the session weigh the same at any size, so what is left is the rows)."""
    sizes = [int(s) for s in args.find_sizes.split(",") if s]
    if not sizes:
        return []
    sh(["bash", os.path.join(ROOT, "scripts/db.sh"), "sql", db, "-e",
        "CREATE DATABASE IF NOT EXISTS bench_empty; CREATE TABLE IF NOT EXISTS bench_empty.users "
        "(name varchar(12), password varchar(30), number varchar(30), languages int, control int) "
        "DEFAULT CHARSET=utf8mb4"])
    empty_env = dict(env, BENCH_DB="bench_empty")
    out = []
    for n in sizes:
        load_rows(db, n, args.anchors, os.path.join(args.build, "benchdata"))
        r = {"n": n}
        miss, hit, floor = [], [], []
        runs = max(1, args.runs // 2 if n > 1000000 else args.runs)
        for _ in range(runs):
            o = sh([bench, "find", "5"], env=env)
            miss.append(field(o, "miss_ms"))
            hit.append(field(o, "hit_ms"))
            r["cache_bytes"] = field(o, "cache_bytes")
            if "fetch_c" in anchors:
                _, o = run_measured([anchors["fetch_c"], "pack"], env)
                floor.append(field(o, "ms"))
                r["raw"] = field(o, "raw_bytes")
        r["miss_ms"], r["hit_ms"], r["fetch_ms"] = med(miss), med(hit), med(floor)
        base = peak_rss([bench, "open"], empty_env)
        r["mem_cache"] = peak_rss([bench, "open"], env) - base
        r["mem_find"] = peak_rss([bench, "find", "1"], env) - base
        out.append(r)
        print("find done %d rows" % n, file=sys.stderr)
    return out


def print_find(find_out):
    if not find_out:
        return
    print()
    print("| rows | find, no match, ms (median) | find, a match, ms | fetch_c pack ms | "
          "cache MiB (ratio to raw) | cache + find MiB (ratio) | cache bytes counted (ratio) | raw MiB |")
    print("|---|---|---|---|---|---|---|---|")
    for r in find_out:
        raw = r.get("raw", float("nan"))
        mib = lambda kib: kib / 1024
        print("| %d | %.1f | %.1f | %.0f | %.1f (%.2f) | %.1f (%.2f) | %.1f (%.2f) | %.1f |" % (
            r["n"], r["miss_ms"], r["hit_ms"], r["fetch_ms"],
            mib(r["mem_cache"]), r["mem_cache"] * 1024 / raw,
            mib(r["mem_find"]), r["mem_find"] * 1024 / raw,
            r["cache_bytes"] / 1048576, r["cache_bytes"] / raw, raw / 1048576))


# ---- time to window and the connection thread ----

def window_qt_alone(db, mapwait, build, port, env, anchors, ssl_line="", runs=5):
    """Start to window of the whole program on an empty table: Qt's start and the window,
    with nearly nothing to read; and the resident memory of it and of the peer then."""
    sh(["bash", os.path.join(ROOT, "scripts/db.sh"), "sql", db, "-e",
        "CREATE DATABASE IF NOT EXISTS bench_empty; DROP TABLE IF EXISTS bench_empty.users; "
        "CREATE TABLE bench_empty.users (name varchar(12), password varchar(30), "
        "number varchar(30), languages int, control int) DEFAULT CHARSET=utf8mb4"])
    cfg_dir = tempfile.mkdtemp(prefix="qm-bench-empty-")
    cfg = os.path.join(cfg_dir, "connection.ini")
    with os.fdopen(os.open(cfg, os.O_WRONLY | os.O_CREAT, 0o600), "w") as f:
        f.write("[Params]\nHostName=127.0.0.1\nPort=%s\nDatabase=bench_empty\nUser_Name=root\n%s" % (port, ssl_line))
    times, rss, peer_rss = [], [], []
    try:
        for _ in range(runs):
            out = sh([mapwait, "Quenmarrow", os.path.join(build, "quenmarrow")],
                     env=dict(env, QUENMARROW_CONFIG=cfg))
            times.append(field(out, "mapped_ms"))
            rss.append(field(out, "maxrss_kib"))
            if "peer" in anchors:
                out = sh([mapwait, "Peer", anchors["peer"]], env=dict(env, BENCH_DB="bench_empty"))
                peer_rss.append(field(out, "maxrss_kib"))
    except subprocess.CalledProcessError as e:
        print("empty-table window failed: %s" % e.stderr.strip()[-200:], file=sys.stderr)
    finally:
        shutil.rmtree(cfg_dir, ignore_errors=True)
    return med(times), {"ours": med(rss), "peer": med(peer_rss)}


def print_window(rows_out, qt_alone):
    print()
    print("| rows | start to window ms | fetch floor ms (fetch_c pack) | Qt start alone ms (empty table) "
          "| window / longer of the two | window / their sum | apply µs | connection thread hand-over µs |")
    print("|---|---|---|---|---|---|---|---|")
    for r in rows_out:
        start, fetch = r.get("start_ms", float("nan")), r.get("fetch_ms", float("nan"))
        longer, both = max(fetch, qt_alone), fetch + qt_alone
        print("| %d | %.0f | %.0f | %.0f | %.2f | %.2f | %s | %.1f |" % (
            r["n"], start, fetch, qt_alone, start / longer if longer else float("nan"),
            start / both if both else float("nan"),
            "%.0f" % r["apply_us"] if "apply_us" in r else "n/a", r["handover_us"]))


def print_pairs(rows_out, empty_rss):
    """Time to window pair by pair (ours, then the peer's, alternated), and the resident
    memory at the window above the same program on an empty table."""
    if not any(r.get("pairs") for r in rows_out):
        return
    print()
    print("| rows | pairs | start to window ms, median (peer) | ratio per pair: min | median | max "
          "| MiB at the window above an empty table (peer) | ratio to raw (peer) |")
    print("|---|---|---|---|---|---|---|---|")
    for r in rows_out:
        pairs = r.get("pairs")
        if not pairs:
            continue
        raw = r.get("raw", float("nan"))
        ours = (r["window_rss"] - empty_rss.get("ours", float("nan"))) * 1024
        peer = (r["peer_window_rss"] - empty_rss.get("peer", float("nan"))) * 1024
        print("| %d | %d | %.0f (%.0f) | %.2f | %.2f | %.2f | %.1f (%.1f) | %.2f (%.2f) |" % (
            r["n"], len(pairs), r["start_ms"], r["peer_ms"], min(pairs), med(pairs), max(pairs),
            ours / 1048576, peer / 1048576, ours / raw, peer / raw))


if __name__ == "__main__":
    main()
