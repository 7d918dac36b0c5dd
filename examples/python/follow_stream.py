#!/usr/bin/python3
"""Follows a stream live and goes on where the last run stopped: Ctrl+C
ends a run, and its resume state is kept in a file for the next one.

    MORVA_URL=w6tcp://127.0.0.1:4222 examples/python/follow_stream.py [STREAM] [STATE_FILE]
"""

import os
import sys

import morva


def main() -> None:
    stream_name = sys.argv[1] if len(sys.argv) > 1 else "DEMO_TRADES"
    state_file = sys.argv[2] if len(sys.argv) > 2 else "follow.state"
    resume = None
    if os.path.exists(state_file):
        with open(state_file) as kept:
            resume = morva.ResumeState(kept.read().strip())
        print(f"going on from {state_file}")
    with morva.Connection() as conn, conn.stream(stream_name, resume=resume) as stream:
        try:
            for item in stream:
                if isinstance(item, morva.Record):
                    print(f"{item.table} rev {item.rev}: {item.isin} qty {item.qty} price {item.price}")
                else:
                    print(f"# {item.name} {item.details}")
        except KeyboardInterrupt:
            pass
    if stream.state is not None:
        with open(state_file, "w") as kept:
            kept.write(str(stream.state))
        print(f"resume state kept in {state_file}")


if __name__ == "__main__":
    main()
