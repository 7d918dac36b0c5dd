"""What a stream delivers, and the values kept between runs."""

from __future__ import annotations

from dataclasses import dataclass
from typing import Any, Dict, Optional


class Record:
    """One replicated record: its table, revision and fields.

    Fields are read by name, as ``record["price"]`` or ``record.price``;
    decimals are :class:`decimal.Decimal`, times naive
    :class:`datetime.datetime` in the stream's own clock (None for a time
    that is no date), texts :class:`str`.  A null field is None; a field the
    stream did not deliver is absent from ``fields``.
    """

    __slots__ = ("table", "rev", "fields")

    def __init__(self, table: str, rev: int, fields: Dict[str, Any]) -> None:
        self.table = table
        self.rev = rev
        self.fields = fields

    @property
    def action(self) -> Optional[int]:
        """The record's ``replAct``: 0 for a live record; None without one."""
        return self.fields.get("replAct")

    def __getitem__(self, name: str) -> Any:
        return self.fields[name]

    def __getattr__(self, name: str) -> Any:
        try:
            return self.fields[name]
        except KeyError:
            raise AttributeError(f"{self.table} has no field {name}") from None

    def __eq__(self, other: object) -> bool:
        return (isinstance(other, Record) and (self.table, self.rev, self.fields)
                == (other.table, other.rev, other.fields))

    def __repr__(self) -> str:
        return f"Record({self.table!r}, rev={self.rev}, {self.fields!r})"


class Event:
    """Something that happened to the stream: ``open``, ``online``,
    ``lifenum`` (``lifenum``), ``clear-deleted`` (``table``, ``rev``: the
    table's records below that revision are gone) or ``close`` (``reason``
    when the stream gave one)."""

    __slots__ = ("name", "details")

    def __init__(self, name: str, details: Dict[str, Any]) -> None:
        self.name = name
        self.details = details

    def __getattr__(self, name: str) -> Any:
        try:
            return self.details[name]
        except KeyError:
            raise AttributeError(f"the {self.name} event has no {name}") from None

    def __eq__(self, other: object) -> bool:
        return isinstance(other, Event) and (self.name, self.details) == (other.name, other.details)

    def __repr__(self) -> str:
        return f"Event({self.name!r}, {self.details!r})"


@dataclass(frozen=True)
class ResumeState:
    """Where a stream stopped: keep it (``str(state)`` is its text, and the
    object pickles) and pass it as ``resume=`` to go on after the last
    record each table delivered."""

    text: str

    def __post_init__(self) -> None:
        if not self.text or ";" in self.text:
            raise ValueError("a resume state is a non-empty text without ';'")

    def __str__(self) -> str:
        return self.text


class Reply(dict):
    """The fields of a service's reply; ``message`` is the reply's name in
    the service's scheme."""

    def __init__(self, message: str, fields: Dict[str, Any]) -> None:
        super().__init__(fields)
        self.message = message

    def __repr__(self) -> str:
        return f"Reply({self.message!r}, {dict.__repr__(self)})"
