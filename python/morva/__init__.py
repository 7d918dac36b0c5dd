"""morva: streams, order books and services of the router, from Python.

    import morva
    with morva.Connection("w6tcp://127.0.0.1:4222") as conn:
        frames = conn.snapshot("DEMO_TRADES")          # {table: DataFrame}
        for item in conn.stream("DEMO_TRADES"):        # Record and Event objects
            ...
        reply = conn.post("demo_orders", "AddOrder", isin="DEMO00000001", side=1,
                          price="101.25", qty=7, client="me")
"""

from ._connection import Connection, Stream
from ._errors import (BadValue, Closed, ConnectError, DuplicateId, Error, IncorrectState, InternalError,
                      InvalidArgument, NotFound, Overflow, PlatformError, Rejected, Timeout, Unsupported)
from ._records import Event, Record, Reply, ResumeState
from ._scheme import Field, Index, Scheme, Table

__all__ = [
    "Connection", "Stream", "Record", "Event", "Reply", "ResumeState", "Scheme", "Table", "Field", "Index",
    "Error", "ConnectError", "NotFound", "Timeout", "Closed", "Rejected", "BadValue", "InvalidArgument",
    "Unsupported", "IncorrectState", "DuplicateId", "Overflow", "InternalError", "PlatformError",
]
