"""The stream iterator: typed records in the snapshot's order, resume
states that continue exactly where a run stopped, and Ctrl+C."""

from __future__ import annotations

import datetime as dt
import json
import os
import pickle
import signal
import subprocess
import sys
from decimal import Decimal

import pytest

import morva
from conftest import wait_until


def records(items):
    return [item for item in items if isinstance(item, morva.Record)]


def test_records_are_typed_and_match_the_snapshot_row_by_row(still_router):
    with morva.Connection(still_router.url) as conn:
        items = list(conn.stream("DEMO_TRADES", until_online=True))
        frames = conn.snapshot("DEMO_TRADES", decimals="decimal")
    assert items[0] == morva.Event("open", {})
    assert items[-1] == morva.Event("online", {})
    for table, frame in frames.items():
        rows = [r for r in records(items) if r.table == table]
        assert [r.rev for r in rows] == list(frame["replRev"])
        for record, row in zip(rows, frame.to_dict("records")):
            row["moment"] = row["moment"].to_pydatetime()
            assert record.fields == row
    first = records(items)[0]
    assert isinstance(first.price, Decimal) and isinstance(first["moment"], dt.datetime)
    assert isinstance(first.isin, str) and first.action == first.replAct


@pytest.mark.parametrize("cut", [1, 0.5, "all"])
def test_resume_goes_on_exactly_after_the_last_record(still_router, cut):
    with morva.Connection(still_router.url) as conn:
        everything = records(conn.stream("DEMO_TRADES", until_online=True))
        count = {1: 1, 0.5: len(everything) // 2, "all": len(everything)}[cut]
        stream = conn.stream("DEMO_TRADES")
        first = []
        for item in stream:
            if isinstance(item, morva.Record):
                first.append(item)
                if len(first) == count:
                    break
        state = stream.close()
        kept = pickle.loads(pickle.dumps(state))
        rest = records(conn.stream("DEMO_TRADES", resume=str(kept), until_online=True))
    assert state is not None and kept == state
    assert first + rest == everything


def test_a_live_stream_resumes_after_the_revisions_it_delivered(live_router):
    with morva.Connection(live_router.url) as conn:
        with conn.stream("DEMO_TRADES", mode="online", timeout=30) as stream:
            seen = [item for _, item in zip(range(40), stream)]
        last = {}
        for record in records(seen):
            last[record.table] = record.rev
        resumed = conn.stream("DEMO_TRADES", mode="online", resume=stream.state, timeout=30)
        later = records(item for _, item in zip(range(40), resumed))
    assert last and later
    first_after = {}
    for record in later:
        first_after.setdefault(record.table, record.rev)
    for table, rev in first_after.items():
        assert rev > last.get(table, 0)


CHILD = r"""
import json, sys, morva
conn = morva.Connection(sys.argv[1], app_name="interrupted")
stream = None
try:
    with conn:
        stream = conn.stream("DEMO_TRADES")
        for number, item in enumerate(stream):
            if number == 5:
                print("reading", flush=True)
except KeyboardInterrupt:
    print(json.dumps({"sessions": morva._core.open_sessions(),
                      "environment": morva._core.environment_users(),
                      "closed": conn.closed,
                      "state": str(stream.state) if stream.state else None}), flush=True)
sys.stdin.readline()
"""


def test_ctrl_c_during_a_stream_leaves_nothing_open(live_router):
    child = subprocess.Popen([sys.executable, "-c", CHILD, live_router.url], stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, text=True, env=os.environ)
    try:
        assert child.stdout.readline().strip() == "reading"
        assert "interrupted" in live_router.client_names()
        child.send_signal(signal.SIGINT)
        after = json.loads(child.stdout.readline())
        assert after == {"sessions": 0, "environment": 0, "closed": True, "state": after["state"]}
        assert wait_until(lambda: "interrupted" not in live_router.client_names(), 10)
        with morva.Connection(live_router.url) as conn:
            resumed = conn.stream("DEMO_TRADES", resume=after["state"], timeout=30)
            assert isinstance(next(resumed), morva.Event)
    finally:
        child.stdin.close()
        assert child.wait(30) == 0
