"""The package's snapshot into DataFrames against the C listener reading the
same stream into a record list, side by side in one run, and the
iterator's rate.

A nats-server of its own on free loopback ports; DEMO_TRADES is filled by
the demo feed's preload (W6BENCH_RECORDS orders, default 1,000,000) and
then left alone.  Each round runs the C listener (a program of its own,
timed from the listener's open to online) and then conn.snapshot() (timed
around the call, which includes building the DataFrames).  Memory: the
DataFrames' buffers, counting a shared text object once, against the C
list's entries and record copies.
"""

from __future__ import annotations

import argparse
import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "python", "tests"))

import morva  # noqa: E402
from conftest import Feed, Router  # noqa: E402


def resident_mib() -> float:
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE") / 2 ** 20


def frame_bytes(frames) -> int:
    """Bytes of the columns' buffers, plus each distinct object of an object
    column once (rows share their text objects)."""
    total, seen = 0, set()
    for frame in frames.values():
        total += int(frame.memory_usage(index=False, deep=False).sum())
        for name in frame.columns:
            if frame[name].dtype == object:
                for value in frame[name]:
                    if id(value) not in seen:
                        seen.add(id(value))
                        total += sys.getsizeof(value)
    return total


def c_round(program: str, url: str) -> dict:
    run = subprocess.run([program, url, "DEMO_TRADES"], capture_output=True, text=True, check=True)
    return json.loads(run.stdout)


def python_round(url: str) -> dict:
    with morva.Connection(url, timeout=20000) as conn:
        before = resident_mib()
        start = time.perf_counter()
        frames = conn.snapshot("DEMO_TRADES", timeout=60)
        seconds = time.perf_counter() - start
        grown = resident_mib() - before
    records = sum(len(frame) for frame in frames.values())
    return {"records": records, "seconds": seconds, "frame_bytes": frame_bytes(frames), "rss_mib": grown}


def iterator_round(url: str) -> dict:
    with morva.Connection(url, timeout=20000) as conn:
        start = time.perf_counter()
        records = sum(1 for item in conn.stream("DEMO_TRADES", until_online=True, timeout=60)
                      if isinstance(item, morva.Record))
        return {"records": records, "seconds": time.perf_counter() - start}


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--c-listener", required=True)
    parser.add_argument("--feed", required=True)
    parser.add_argument("--rounds", type=int, default=3)
    options = parser.parse_args()
    wanted = int(os.environ.get("W6BENCH_RECORDS", "1000000"))
    os.environ["W6FEED"] = options.feed
    router = Router()
    try:
        print(f"filling DEMO_TRADES with {wanted} orders...", flush=True)
        Feed(router, "--quiet", "--preload", str(wanted), wait=1800).stop()
        c_rates, py_rates = [], []
        for number in range(1, options.rounds + 1):
            c = c_round(options.c_listener, router.url)
            py = python_round(router.url)
            if py["records"] != c["records"]:
                raise SystemExit(f"the sides read different streams: C {c['records']}, Python {py['records']}")
            c_rates.append(c["records"] / c["seconds"])
            py_rates.append(py["records"] / py["seconds"])
            million = 1e6 / c["records"]
            print(f"round {number}: {c['records']} records; C listener {c_rates[-1]:,.0f} rec/s, "
                  f"DataFrames {py_rates[-1]:,.0f} rec/s, ratio {py_rates[-1] / c_rates[-1]:.2f}; "
                  f"per million records: DataFrames {py['frame_bytes'] * million / 2**20:.1f} MiB "
                  f"(resident set grew {py['rss_mib'] * million:.1f} MiB), "
                  f"C record list {c['list_bytes'] * million / 2**20:.1f} MiB", flush=True)
        it = iterator_round(router.url)
        c_best, py_best = max(c_rates), max(py_rates)
        print(f"best of {options.rounds}: C listener {c_best:,.0f} rec/s, DataFrames {py_best:,.0f} rec/s, "
              f"ratio {py_best / c_best:.2f} (goal 0.5)")
        print(f"iterator: {it['records']} records in {it['seconds']:.2f} s, "
              f"{it['records'] / it['seconds']:,.0f} rec/s")
    finally:
        router.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
