#!/usr/bin/python3
"""A stream's snapshot into pandas: one DataFrame per table.

    MORVA_URL=w6tcp://127.0.0.1:4222 examples/python/snapshot_to_pandas.py [STREAM]
"""

import sys

import morva


def main() -> None:
    stream = sys.argv[1] if len(sys.argv) > 1 else "DEMO_TRADES"
    with morva.Connection() as conn:
        frames = conn.snapshot(stream)
    for table, frame in frames.items():
        live = frame[frame["replAct"] == 0]
        print(f"{table}: {len(frame)} records, {len(live)} live")
        print(live.head().to_string(index=False))
    if "deals" in frames:
        deals = frames["deals"]
        print("traded quantity by instrument:")
        print(deals.groupby("isin")["qty"].sum().to_string())


if __name__ == "__main__":
    main()
