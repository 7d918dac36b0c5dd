"""Failures reach Python as morva.Error subclasses with the cause in words
and the library's code attached."""

from __future__ import annotations

import threading
import time

import pytest

import morva
from conftest import free_port

MV_ERR_TIMEOUT = 0x20003


def test_a_router_that_is_down_fails_the_connection():
    with pytest.raises(morva.ConnectError) as failure:
        morva.Connection(f"w6tcp://127.0.0.1:{free_port()}", connect_timeout=5)
    assert failure.value.code is not None and failure.value.code_text
    assert morva._core.open_sessions() == 0 and morva._core.environment_users() == 0


@pytest.mark.parametrize("read, error", [
    (lambda conn: conn.snapshot("NO_SUCH_STREAM", timeout=20), morva.NotFound),
    (lambda conn: conn.scheme("NO_SUCH_STREAM"), morva.NotFound),
    (lambda conn: conn.post("no_such_service", "AddOrder"), morva.NotFound),
    (lambda conn: conn.book("NO_SUCH_LOG", snapshot="NO_SUCH_BOOK", timeout=20), morva.NotFound),
], ids=["snapshot", "scheme", "service", "book"])
def test_an_unknown_stream_or_service_is_named_in_the_error(still_router, read, error):
    with morva.Connection(still_router.url) as conn:
        with pytest.raises(error, match="NO_SUCH|no_such"):
            read(conn)


def test_the_iterator_ends_an_unknown_stream_with_its_close_event(still_router):
    with morva.Connection(still_router.url) as conn:
        stream = conn.stream("NO_SUCH_STREAM", timeout=20)
        assert [item.name for item in stream] == ["close"]


def test_a_reply_that_does_not_come_is_a_timeout(still_router):
    # The feed that serves demo_orders has stopped; its scheme stays.
    with morva.Connection(still_router.url) as conn:
        with pytest.raises(morva.Timeout) as failure:
            conn.post("demo_orders", "AddOrder", timeout=1, isin="DEMO00000001", side=1, price=1, qty=1)
        assert failure.value.code == MV_ERR_TIMEOUT
        assert "no reply from demo_orders" in str(failure.value)
        with pytest.raises(morva.Timeout, match="DEMO_TRADES: nothing arrived"):
            for _ in conn.stream("DEMO_TRADES", mode="online", timeout=1):
                pass


def test_other_threads_run_while_one_waits_for_the_library(still_router):
    """Nothing is written to a still router: reading a stream online waits
    three seconds in one call of the extension, which must not hold the GIL
    meanwhile.  The main thread's ticks go on; holding it would leave a gap
    of the whole wait."""
    waited = threading.Event()
    outcome = []

    def wait_for_records():
        try:
            with morva.Connection(still_router.url) as conn:
                for _ in conn.stream("DEMO_TRADES", mode="online", timeout=3):
                    pass
        except morva.Timeout as timeout:
            outcome.append(timeout)
        finally:
            waited.set()

    worker = threading.Thread(target=wait_for_records)
    ticks = [time.monotonic()]
    worker.start()
    while not waited.is_set():
        time.sleep(0.01)
        ticks.append(time.monotonic())
    worker.join()
    assert len(outcome) == 1, "the wait ends in a time-out"
    assert ticks[-1] - ticks[0] >= 3
    assert max(b - a for a, b in zip(ticks, ticks[1:])) < 1.5


def test_a_closed_connection_refuses_further_use(still_router):
    conn = morva.Connection(still_router.url)
    conn.close()
    with pytest.raises(morva.Error, match="closed"):
        conn.snapshot("DEMO_TRADES")


def test_settings_that_cannot_be_used_are_refused(monkeypatch):
    monkeypatch.delenv("MORVA_URL", raising=False)
    with pytest.raises(morva.BadValue, match="MORVA_URL"):
        morva.Connection()
    with pytest.raises(morva.BadValue):
        morva.Connection("w6tcp://127.0.0.1:1", app_name='a;"b')
