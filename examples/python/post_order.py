#!/usr/bin/python3
"""Posts an order to a service and prints the reply; a rejection is an
exception that carries the reply.

    MORVA_URL=w6tcp://127.0.0.1:4222 examples/python/post_order.py [QTY]
"""

import sys
from decimal import Decimal

import morva


def main() -> int:
    qty = int(sys.argv[1]) if len(sys.argv) > 1 else 7
    with morva.Connection() as conn:
        try:
            reply = conn.post("demo_orders", "AddOrder", isin="DEMO00000001", side=1,
                              price=Decimal("101.25"), qty=qty, client="example")
        except morva.Rejected as rejected:
            print(f"rejected: {rejected.reply['message']}")
            return 1
        except morva.Timeout as late:
            print(f"no reply: {late}")
            return 3
    print(f"{reply.message}: order {reply['orderId']} {reply['message']}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
