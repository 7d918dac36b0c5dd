"""post() to the demo order service: the reply as a dict, rejections and
values the scheme cannot take as exceptions."""

from __future__ import annotations

from decimal import Decimal

import pytest

import morva

GOOD = dict(isin="DEMO00000001", side=1, price=Decimal("101.25"), qty=7, client="py")


def test_a_good_order_gets_its_reply_as_a_dict(live_router):
    with morva.Connection(live_router.url) as conn:
        reply = conn.post("demo_orders", "AddOrder", **GOOD)
        again = conn.post("demo_orders", "AddOrder", fields=dict(GOOD, price=101.5))
    assert reply.message == "AddOrderReply"
    assert reply["code"] == 0 and reply["message"] == "accepted"
    assert again["orderId"] > reply["orderId"] > 0


def test_a_bad_order_is_rejected_with_the_reply_attached(live_router):
    with morva.Connection(live_router.url) as conn:
        with pytest.raises(morva.Rejected) as rejected:
            conn.post("demo_orders", "AddOrder", **dict(GOOD, isin="DEMO99999999"))
        unchecked = conn.post("demo_orders", "AddOrder", reject_field=None, **dict(GOOD, qty=0))
    assert rejected.value.reply == {"code": 1, "orderId": 0, "message": "unknown instrument"}
    assert "unknown instrument" in str(rejected.value)
    assert unchecked["code"] == 1 and unchecked["message"] == "quantity and price must be positive"


@pytest.mark.parametrize("message, fields, error, words", [
    ("Cancel", {}, morva.NotFound, "has no message Cancel"),
    ("AddOrder", {"colour": "red"}, morva.NotFound, "has no field colour"),
    ("AddOrder", {"side": "left"}, morva.BadValue, "side=left"),
    ("AddOrder", {"isin": "X" * 13}, morva.BadValue, "isin="),
    ("AddOrder", {"price": Decimal("1.123456")}, morva.BadValue, "price=1.123456"),
    ("AddOrder", {"stamp": object()}, morva.BadValue, "stamp"),
])
def test_what_the_scheme_cannot_take_is_refused_before_sending(live_router, message, fields, error, words):
    with morva.Connection(live_router.url) as conn:
        with pytest.raises(error, match=words):
            conn.post("demo_orders", message, **fields)
