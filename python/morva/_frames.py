"""The columns the extension filled, made into DataFrames once.

Integers keep their width (nullable ``Int32`` and the like when a value is
null), ``f`` is float64, times are datetime64 (NaT for null or no date),
texts are str objects (one object per distinct text, shared by the rows).
Decimals are float64 by default: each is the double nearest to the exact
value, the same number ``float(Decimal(text))`` gives; with
``decimals="decimal"`` they are exact :class:`decimal.Decimal` objects.
"""

from __future__ import annotations

from decimal import Decimal
from typing import Any, Dict, List

import numpy as np
import pandas as pd

_EXACT_IN_DOUBLE = 2 ** 53
_NS_RANGE_MS = (-9223372036854, 9223372036854)  # what datetime64[ns] can hold


def _integer(values: np.ndarray, mask: Any) -> Any:
    return values if mask is None else pd.arrays.IntegerArray(values, mask)


def _time(values: np.ndarray) -> Any:
    present = values[values != np.iinfo(np.int64).min]
    if present.size == 0 or (_NS_RANGE_MS[0] < present.min() and present.max() < _NS_RANGE_MS[1]):
        return values.view("datetime64[ms]").astype("datetime64[ns]")
    return values.view("datetime64[ms]").astype(object)


def _exact_decimal(mantissa: int, scale: int) -> Decimal:
    return Decimal(mantissa).scaleb(-scale)


def _decimal_floats(values: np.ndarray, mask: Any, scales: np.ndarray, texts: List[Any]) -> np.ndarray:
    # Both operands are exact doubles, so the quotient is the double nearest
    # to the decimal's value.
    result = values.astype(np.float64) / np.power(10.0, scales.astype(np.float64))
    for row in np.nonzero(np.abs(values) >= _EXACT_IN_DOUBLE)[0]:
        result[row] = float(_exact_decimal(int(values[row]), int(scales[row])))
    for row, text in texts:
        result[row] = float(text)
    if mask is not None:
        result[mask] = np.nan
    return result


def _decimal_objects(values: np.ndarray, mask: Any, scales: np.ndarray, texts: List[Any]) -> np.ndarray:
    known: Dict[Any, Decimal] = {}
    result = np.empty(len(values), dtype=object)
    for row, key in enumerate(zip(values.tolist(), scales.tolist())):
        value = known.get(key)
        if value is None:
            value = known[key] = _exact_decimal(*key)
        result[row] = value
    for row, text in texts:
        result[row] = Decimal(text)
    if mask is not None:
        result[mask] = None
    return result


def _column(kind: str, values: np.ndarray, mask: Any, scales: Any, texts: List[Any], decimals: str) -> Any:
    if kind == "integer":
        return _integer(values, mask)
    if kind == "float":
        if mask is not None:
            values[mask] = np.nan
        return values
    if kind == "time":
        return _time(values)
    if kind == "decimal":
        if decimals == "decimal":
            return _decimal_objects(values, mask, scales, texts)
        return _decimal_floats(values, mask, scales, texts)
    return values


def frame(table: Dict[str, Any], decimals: str) -> pd.DataFrame:
    """The DataFrame of one table as the extension returns it."""
    data = {name: _column(kind, values, mask, scales, texts, decimals)
            for name, kind, values, mask, scales, texts in table["columns"]}
    return pd.DataFrame(data, index=pd.RangeIndex(table["rows"]), copy=False)
