#!/usr/bin/env python3
"""Runs bench_timing several times under each load and prints the medians and ranges.

Usage: series.py BENCH_BINARY [--runs N] [--seconds S] [--loads quiet,cpu,build]
Each run's full output goes to stdout as it comes; the table follows at the end.
"""
import argparse
import os
import statistics
import subprocess
import sys

FIELDS = [
    ("loadavg", "load average"),
    ("timed_p99", "timed p99 ms"),
    ("timed_max", "timed max ms"),
    ("timed_drift", "timed drift ms"),
    ("timed_first", "timed first byte late ms"),
    ("plain_p99", "plain p99 ms"),
    ("plain_max", "plain max ms"),
    ("plain_drift", "plain drift ms"),
    ("plain_first", "plain first byte late ms"),
    ("timed_ip99", "timed instant p99 ms"),
    ("plain_ip99", "plain instant p99 ms"),
    ("sleep_p99", "sleep loop p99 (timed) ms"),
    ("sleep_max", "sleep loop max (timed) ms"),
    ("plain_sleep_p99", "sleep loop p99 (plain) ms"),
    ("alone_sleep_p99", "sleep loop p99 alone ms"),
    ("cpu_prog", "timed CPU program %"),
    ("cpu_drv", "timed CPU driver %"),
    ("plain_cpu_prog", "plain CPU program %"),
    ("plain_cpu_drv", "plain CPU driver %"),
    ("rounds", "build rounds done"),
]


def run(binary, seconds, load):
    env = dict(os.environ)
    env.pop("BENCH_LOAD", None)
    if load != "quiet":
        env["BENCH_LOAD"] = load
    out = subprocess.run([binary, str(seconds)], env=env, capture_output=True, text=True, check=False)
    sys.stdout.write(out.stdout)
    sys.stdout.flush()
    for line in out.stdout.splitlines():
        if line.startswith("RESULT "):
            return {k: float(v) for k, v in (p.split("=") for p in line.split()[1:]) if k != "load"}
    sys.stderr.write(out.stderr)
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--seconds", type=int, default=20)
    parser.add_argument("--loads", default="quiet,cpu,build")
    args = parser.parse_args()
    results = {}
    for load in args.loads.split(","):
        results[load] = [r for r in (run(args.binary, args.seconds, load) for _ in range(args.runs)) if r]
    print("\nmedian (min to max) of %d runs of %d s each" % (args.runs, args.seconds))
    loads = list(results)
    print("%-26s" % "" + "".join("%-28s" % l for l in loads))
    for key, name in FIELDS:
        cells = []
        for load in loads:
            values = [r[key] for r in results[load] if key in r]
            if not values:
                cells.append("-")
                continue
            cells.append("%.3f (%.3f to %.3f)" % (statistics.median(values), min(values), max(values)))
        print("%-26s" % name + "".join("%-28s" % c for c in cells))
    for load in loads:
        targets = [r["timed_p99"] <= r["sleep_p99"] + 1.0 and abs(r["timed_drift"]) <= 1.0 for r in results[load]]
        print("%s: targets met in %d of %d runs (p99 within the sleep loop's p99 + 1 ms, |drift| <= 1 ms)"
              % (load, sum(targets), len(targets)))


if __name__ == "__main__":
    main()
