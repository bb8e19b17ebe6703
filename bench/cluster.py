#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The quenmarrow developers
"""One apply on a cluster node against one on a single server, as ratios.

    python3 bench/cluster.py [--build build] [--sizes 10000,100000] [--runs 5]

Starts a private single server (scripts/db.sh, BUILD/bench-single) and a private
three-node cluster (scripts/cluster.sh, BUILD/bench-cluster), loads the same generated
users rows on both, and times `bench_dataset apply` (edit, post, apply one row: begin,
update by all five old values, commit) on the single server and on node 1, first on the
key-less table, then with an ordinary index on `name`. Stops both at the end. Prints a
Markdown table; asserts nothing.
"""
import argparse
import os
import re
import statistics
import subprocess

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def sh(cmd, env=None):
    return subprocess.run(cmd, check=True, text=True, capture_output=True, env=env).stdout


def apply_us(bench, port, iterations):
    env = dict(os.environ, BENCH_HOST="127.0.0.1", BENCH_PORT=str(port), BENCH_USER="root",
               BENCH_PASS="", BENCH_DB="test")
    out = sh([bench, "apply", str(iterations)], env)
    return float(re.search(r"median_us=([0-9.]+)", out).group(1))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--sizes", default="10000,100000")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--iterations", type=int, default=40)
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    bench = os.path.join(build, "bench_dataset")
    single = os.path.join(build, "bench-single")
    cluster_env = dict(os.environ, QUENMARROW_CLUSTER_DIR=os.path.join(build, "bench-cluster"))
    db_sh = ["bash", os.path.join(ROOT, "scripts/db.sh")]
    cluster_sh = ["bash", os.path.join(ROOT, "scripts/cluster.sh")]

    def on_single(sql):
        sh(db_sh + ["sql", single, "test", "-e", sql])

    def on_cluster(sql):
        sh(cluster_sh + ["sql", "1", "test", "-e", sql], cluster_env)

    sh(db_sh + ["start", single])
    sh(cluster_sh + ["start"], cluster_env)
    try:
        single_port = int(open(os.path.join(single, "port")).read())
        node_port = int(sh(cluster_sh + ["port", "1"], cluster_env))
        lines = ["| rows | table | single server µs | cluster node µs | ratio |",
                 "|---|---|---|---|---|"]
        for n in [int(s) for s in args.sizes.split(",")]:
            load = ("DROP TABLE IF EXISTS users; CREATE TABLE users (name varchar(12), "
                    "password varchar(30), number varchar(30), languages int, control int) "
                    "DEFAULT CHARSET=utf8mb4; INSERT INTO users SELECT concat('u', seq), "
                    "concat('pw', seq), seq, seq %% 5, seq %% 2 FROM seq_1_to_%d;" % n)
            for run in (on_single, on_cluster):
                run(load)
            for table, ddl in (("key-less", None), ("index on name", "CREATE INDEX name_ix ON users (name)")):
                if ddl:
                    on_single(ddl)
                    on_cluster(ddl)
                ones, nodes = [], []
                for _ in range(args.runs):  # alternated, so that drift hits both
                    ones.append(apply_us(bench, single_port, args.iterations))
                    nodes.append(apply_us(bench, node_port, args.iterations))
                a, b = statistics.median(ones), statistics.median(nodes)
                lines.append("| %d | %s | %.0f | %.0f | %.2f |" % (n, table, a, b, b / a))
        print("\n".join(lines))
    finally:
        sh(cluster_sh + ["stop"], cluster_env)
        sh(db_sh + ["stop", single])


if __name__ == "__main__":
    main()
