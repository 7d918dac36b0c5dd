"""The layout of a stream or a service as plain objects."""

from __future__ import annotations

from dataclasses import dataclass, field
from typing import Any, Dict, List, Optional, Tuple


@dataclass(frozen=True)
class Field:
    """A field: its name, type text ("i4", "c12", "d16.5", "t", ...), size
    and offset in bytes, description and default value (None without one)."""

    name: str
    type: str
    size: int
    offset: int
    desc: str = ""
    default: Any = None


@dataclass(frozen=True)
class Index:
    """An index: its fields, most significant first, as (name, descending)."""

    name: str
    fields: Tuple[Tuple[str, bool], ...]
    hints: str = ""

    @property
    def unique(self) -> bool:
        return "unique" in self.hints.lower()


@dataclass(frozen=True)
class Table:
    """A table of a stream, or a message of a service."""

    name: str
    id: int
    size: int
    fields: Tuple[Field, ...]
    indexes: Tuple[Index, ...] = ()
    desc: str = ""
    hints: str = ""

    def field(self, name: str) -> Optional[Field]:
        return next((f for f in self.fields if f.name == name), None)


@dataclass(frozen=True)
class Scheme:
    """The tables (or messages) in the scheme's order."""

    tables: Tuple[Table, ...]
    features: int = 0
    by_name: Dict[str, Table] = field(init=False, repr=False, compare=False)

    def __post_init__(self) -> None:
        object.__setattr__(self, "by_name", {t.name: t for t in self.tables})

    def __getitem__(self, name: str) -> Table:
        return self.by_name[name]

    def __iter__(self):
        return iter(self.tables)

    def names(self) -> List[str]:
        return [t.name for t in self.tables]


def scheme_from(layout: Dict[str, Any]) -> Scheme:
    """The objects of a layout as the extension gives it."""
    tables = []
    for table in layout["tables"]:
        fields = tuple(Field(f["name"], f["type"], f["size"], f["offset"], f["desc"], f["default"])
                       for f in table["fields"])
        indexes = tuple(Index(i["name"], tuple((name, desc) for name, desc in i["fields"]), i["hints"])
                        for i in table["indexes"])
        tables.append(Table(table["name"], table["id"], table["size"], fields, indexes,
                            table["desc"], table["hints"]))
    return Scheme(tuple(tables), layout["features"])
