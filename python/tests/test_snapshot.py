"""snapshot() and book() against what the command-line tool, on the C
listener, prints of the same streams: table by table, row by row, field by
field."""

from __future__ import annotations

import datetime as dt
from decimal import Decimal

import numpy as np
import pandas as pd
import pytest

import morva
from conftest import cli_json_lines


def cli_tables(lines):
    tables = {}
    for line in lines:
        if "table" in line:
            tables.setdefault(line["table"], []).append(line)
    return tables


def as_cli_value(value):
    """A DataFrame cell in the form of the tool's JSON (null for NaN, NaT,
    None and pandas' NA)."""
    if not isinstance(value, (str, bytes)) and pd.isna(value):
        return None
    if isinstance(value, pd.Timestamp):
        return value.strftime("%Y/%m/%d %H:%M:%S.") + f"{value.microsecond // 1000:03d}"
    if isinstance(value, np.generic):
        return value.item()
    return value


def assert_frames_match_cli(frames, lines):
    expected = cli_tables(lines)
    assert expected, "the tool printed no records"
    for table, records in expected.items():
        frame = frames[table]
        assert len(frame) == len(records), table
        for row, record in zip(frame.itertuples(index=False), records):
            assert row.replRev == record["rev"]
            fields = record["fields"]
            assert list(frame.columns) == list(fields), table
            for name, value in fields.items():
                cell = as_cli_value(getattr(row, name))
                if isinstance(value, str) and isinstance(cell, float):
                    value = float(value)  # a decimal of more digits than a double keeps
                assert cell == value, f"{table} rev {record['rev']} {name}"


def test_snapshot_equals_the_tools_records_field_by_field(still_router):
    lines = cli_json_lines("stream", still_router.url, "DEMO_TRADES", "--until-online", "--format", "json")
    with morva.Connection(still_router.url) as conn:
        frames = conn.snapshot("DEMO_TRADES")
    assert set(frames) == {"orders", "deals"}
    assert_frames_match_cli(frames, lines)


def test_columns_are_typed_from_the_scheme(still_router):
    with morva.Connection(still_router.url) as conn:
        orders = conn.snapshot("DEMO_TRADES", tables=["orders"])["orders"]
    assert dict(orders.dtypes.astype(str)) == {
        "replID": "int64", "replRev": "int64", "replAct": "int64", "isin": "object", "side": "int8",
        "price": "float64", "qty": "int32", "filled": "int32", "status": "uint8", "client": "object",
        "moment": "datetime64[ns]", "comment": "object"}
    assert orders["isin"].map(type).eq(str).all()


def test_exact_decimals_keep_the_digits_of_the_tool(still_router):
    lines = cli_json_lines("stream", still_router.url, "DEMO_TRADES", "--tables", "deals", "--until-online",
                           "--format", "%{field:amount}")
    with morva.Connection(still_router.url) as conn:
        deals = conn.snapshot("DEMO_TRADES", tables=["deals"], decimals="decimal")["deals"]
    texts = [line for line in lines]
    assert [Decimal(str(t)) for t in texts] == list(deals["amount"])
    assert all(isinstance(v, Decimal) and v.as_tuple().exponent == -2 for v in deals["amount"])


def test_table_filter_leaves_the_other_tables_out(still_router):
    with morva.Connection(still_router.url) as conn:
        frames = conn.snapshot("DEMO_TRADES", tables=["deals"])
    assert list(frames) == ["deals"]
    assert len(frames["deals"]) > 0


def test_book_equals_the_c_listeners_book(still_router):
    lines = cli_json_lines("book", still_router.url, "DEMO_ORDLOG", "--snapshot", "DEMO_ORDBOOK",
                           "--until-online", "--format", "json")
    with morva.Connection(still_router.url) as conn:
        frames = conn.book("DEMO_ORDLOG", snapshot="DEMO_ORDBOOK")
    assert_frames_match_cli(frames, lines)


def test_scheme_lists_tables_fields_and_indexes_as_the_tool_does(still_router):
    import json
    from conftest import run_cli
    run = run_cli("scheme", still_router.url, "stream", "DEMO_TRADES", "--format", "json")
    assert run.returncode == 0, run.stderr
    expected = json.loads(run.stdout)
    with morva.Connection(still_router.url) as conn:
        scheme = conn.scheme("DEMO_TRADES")
    assert scheme.names() == [m["name"] for m in expected["messages"]]
    for table, message in zip(scheme, expected["messages"]):
        assert [(f.name, f.type, f.size, f.offset) for f in table.fields] == \
            [(f["name"], f["type"], f["size"], f["offset"]) for f in message["fields"]]
        assert [(i.name, [(name, "desc" if desc else "asc") for name, desc in i.fields]) for i in table.indexes] == \
            [(i["name"], [(f["field"], f["sort"]) for f in i["fields"]]) for i in message["indexes"]]


def test_times_that_are_no_date_become_nat_and_none():
    from morva import _frames
    none = np.iinfo(np.int64).min
    table = {"rows": 2, "columns": [("moment", "time", np.array([0, none], dtype=np.int64), None, None, [])]}
    column = _frames.frame(table, "float")["moment"]
    assert column[0] == pd.Timestamp(dt.datetime(1970, 1, 1))
    assert pd.isna(column[1])
