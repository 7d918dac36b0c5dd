#!/usr/bin/python3
"""An order book as a DataFrame: the book's snapshot stream joined with its
log, then the best prices of each instrument.

    MORVA_URL=w6tcp://127.0.0.1:4222 examples/python/order_book.py
"""

import morva


def main() -> None:
    with morva.Connection() as conn:
        book = conn.book("DEMO_ORDLOG", snapshot="DEMO_ORDBOOK")
    orders = book["orders"]
    live = orders[(orders["replAct"] == 0) & orders["price"].notna()]
    bids = live[live["side"] == 1].groupby("isin")["price"].max().rename("best bid")
    asks = live[live["side"] == -1].groupby("isin")["price"].min().rename("best ask")
    print(f"{len(live)} live orders")
    print(bids.to_frame().join(asks, how="outer").to_string())


if __name__ == "__main__":
    main()
