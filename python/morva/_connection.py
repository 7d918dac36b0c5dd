"""The connection to the router and what is read and sent through it."""

from __future__ import annotations

import datetime as _dt
import os
import weakref
from collections import deque
from decimal import Decimal
from typing import Any, Deque, Dict, Iterable, Iterator, Optional, Tuple, Union

import pandas as pd

from . import _core
from ._errors import BadValue, Error, NotFound, Rejected, Timeout
from ._frames import frame
from ._records import Event, Record, Reply, ResumeState
from ._scheme import Scheme, scheme_from

Item = Union[Record, Event]

_MODES = ("snapshot", "online", "snapshot+online")
_DECIMALS = ("float", "decimal")


def _setting_value(name: str, value: Any) -> str:
    text = str(value)
    if ";" not in text:
        return text
    if '"' in text:
        raise BadValue(f"the setting {name} holds both ';' and '\"'")
    return f'"{text}"'


def _name(kind: str, name: str) -> str:
    if not name or ";" in name:
        raise BadValue(f"{name!r} is no {kind} name")
    return name


def _ms(seconds: float) -> int:
    if seconds < 0:
        raise BadValue("a time-out is not negative")
    return int(seconds * 1000)


def _field_text(name: str, value: Any) -> str:
    """The text form the library reads back into a field of any type."""
    if isinstance(value, bool):
        return "1" if value else "0"
    if isinstance(value, (int, str)):
        return str(value)
    if isinstance(value, float):
        return repr(value)
    if isinstance(value, Decimal):
        return format(value, "f")
    if isinstance(value, _dt.datetime):
        return value.strftime("%Y/%m/%d %H:%M:%S.") + f"{value.microsecond // 1000:03d}"
    if isinstance(value, _dt.date):
        return value.strftime("%Y/%m/%d")
    raise BadValue(f"{name}: a {type(value).__name__} is no field value")


class Stream:
    """The records and events of a stream, as an iterator.

    Iterating waits for the next item (at most ``timeout`` seconds between
    two when a time-out was given, else for ever).  The iteration ends after
    the ``close`` event, or after ``online`` with ``until_online``.  Closing
    the stream (``close()``, the end of a ``with`` block, or closing the
    connection) makes its resume state available as :attr:`state`.
    """

    def __init__(self, conn: "Connection", name: str, mode: str, tables: Optional[Iterable[str]],
                 resume: Union[ResumeState, str, None], timeout: Optional[float], until_online: bool) -> None:
        if mode not in _MODES:
            raise BadValue(f"mode is one of {', '.join(_MODES)}, not {mode!r}")
        url = "w6repl://" + _name("stream", name)
        if tables:
            url += ";tables=" + ",".join(_name("table", t) for t in tables)
        settings = "mode=" + mode
        if resume is not None:
            settings += ";replstate=" + str(ResumeState(str(resume)))
        self.name = name
        self._timeout_ms = None if timeout is None else _ms(timeout)
        self._until_online = until_online
        self._items: Deque[Tuple[Any, ...]] = deque()
        self._ended = False
        self._queue = _core.RecordQueue(conn._session_for_use(), url)
        conn._track(self)
        self._queue.open(settings)

    def __iter__(self) -> Iterator[Item]:
        return self

    def __next__(self) -> Item:
        if self._ended:
            raise StopIteration
        waited_ms = 0
        while not self._items:
            # Items are taken as the reader asks for them, never ahead: the
            # resume state counts what the library handed over.
            self._items.extend(self._queue.take(1, 200))
            if self._items:
                break
            if self._queue.closed:
                self._ended = True
                raise StopIteration
            waited_ms += 200
            if self._timeout_ms is not None and waited_ms >= self._timeout_ms:
                raise Timeout(f"the stream {self.name}: nothing arrived within {self._timeout_ms} ms")
        kind, *rest = self._items.popleft()
        if kind == "record":
            return Record(*rest)
        event = Event(*rest)
        if event.name == "close" or (self._until_online and event.name == "online"):
            self._ended = True
        return event

    @property
    def state(self) -> Optional[ResumeState]:
        """The resume state handed out when the stream closed; None before."""
        text = self._queue.state
        return ResumeState(text) if text else None

    def close(self) -> Optional[ResumeState]:
        """Closes the stream and returns its resume state."""
        self._queue.close()
        self._queue.release()
        self._ended = True
        return self.state

    def __enter__(self) -> "Stream":
        return self

    def __exit__(self, *exc: Any) -> None:
        self.close()


class Connection:
    """A connection to the router, open from its creation until
    :meth:`close` or the end of its ``with`` block.

    ``url`` is the router's URL, e.g. ``"w6tcp://127.0.0.1:4222"``; without
    one, ``MORVA_URL`` gives it.  The password comes from ``password=`` or
    ``MORVA_PASSWORD``.  Other settings: ``app_name`` (default "python"),
    ``connect_timeout`` in seconds (default 10), ``log`` and ``ini`` for the
    library's environment (``log="std"`` writes its lines to stderr), and
    any key of the connection URL (``timeout=20000``...).

    One connection is one single-threaded unit of the library: Python
    threads may share it and take turns; every callback of the library runs
    on the thread that called into it, and only touches C++ buffers.
    """

    def __init__(self, url: Optional[str] = None, **settings: Any) -> None:
        url = url or os.environ.get("MORVA_URL")
        if not url:
            raise BadValue("no router URL: pass one or set MORVA_URL")
        password = settings.pop("password", None) or os.environ.get("MORVA_PASSWORD")
        connect_timeout = settings.pop("connect_timeout", 10.0)
        environment = []
        for key in ("log", "ini"):
            if settings.get(key) is not None:
                environment.append(f"{key}={_setting_value(key, settings.pop(key))}")
        settings.setdefault("app_name", "python")
        if password:
            settings["local_pass"] = password
        full = url + "".join(f";{key}={_setting_value(key, value)}" for key, value in settings.items())
        self.url = url
        self._streams: "weakref.WeakSet[Stream]" = weakref.WeakSet()
        self._posters: Dict[Tuple[str, int], Any] = {}
        self._session = _core.Session(full, ";".join(environment), _ms(connect_timeout))

    def _session_for_use(self) -> Any:
        if not self._session.is_open:
            raise Error("the connection is closed")
        return self._session

    def _track(self, stream: Stream) -> None:
        self._streams.add(stream)

    def close(self) -> None:
        """Closes every stream of the connection, then the connection."""
        for stream in list(self._streams):
            stream.close()
        self._posters.clear()
        self._session.close()

    @property
    def closed(self) -> bool:
        return not self._session.is_open

    def __enter__(self) -> "Connection":
        return self

    def __exit__(self, *exc: Any) -> None:
        self.close()

    def stream(self, name: str, mode: str = "snapshot+online", tables: Optional[Iterable[str]] = None,
               resume: Union[ResumeState, str, None] = None, *, timeout: Optional[float] = None,
               until_online: bool = False) -> Stream:
        """Opens the stream ``name`` and returns an iterator of its
        :class:`Record` and :class:`Event` objects.

        ``mode`` is "snapshot", "online" or "snapshot+online"; ``tables``
        limits it to those tables; ``resume`` (a :class:`ResumeState` or its
        text) goes on where an earlier run stopped.
        """
        return Stream(self, name, mode, tables, resume, timeout, until_online)

    def _tables(self, url: str, what: str, settings: str, tables: Optional[Iterable[str]], timeout: float,
                decimals: str) -> Dict[str, pd.DataFrame]:
        if decimals not in _DECIMALS:
            raise BadValue(f"decimals is one of {', '.join(_DECIMALS)}, not {decimals!r}")
        wanted = set(tables) if tables else None
        raw = _core.read_tables(self._session_for_use(), url, what, settings, _ms(timeout))
        return {t["table"]: frame(t, decimals) for t in raw if wanted is None or t["table"] in wanted}

    def snapshot(self, name: str, tables: Optional[Iterable[str]] = None, *, timeout: float = 30.0,
                 decimals: str = "float") -> Dict[str, pd.DataFrame]:
        """Reads the stream until it is online and returns ``{table:
        DataFrame}``: one row per record in the order delivered, one column
        per field under its scheme name (``replID``, ``replRev`` and
        ``replAct`` included), typed from the scheme.  ``timeout`` is how
        long the stream may stay silent."""
        url = "w6repl://" + _name("stream", name)
        if tables:
            url += ";tables=" + ",".join(_name("table", t) for t in tables)
        return self._tables(url, f"the stream {name}", "mode=snapshot+online", tables, timeout, decimals)

    def book(self, log: str, snapshot: str, *, snapshot_data: Optional[str] = None, bind: Optional[str] = None,
             log_data: Optional[str] = None, timeout: float = 30.0,
             decimals: str = "float") -> Dict[str, pd.DataFrame]:
        """Reads the order book joined from the ``snapshot`` stream and the
        ``log`` stream until it is online, as :meth:`snapshot` does.
        ``snapshot_data`` (default "orders"), ``bind`` (default
        "info.logRev") and ``log_data`` (default "orders_log") name its
        tables."""
        url = "w6ordbook://" + _name("stream", log) + ";snapshot=" + _name("stream", snapshot)
        for key, value in (("snapshot.data", snapshot_data), ("snapshot.bind", bind), ("online.data", log_data)):
            if value is not None:
                url += f";{key}={_name(key, value)}"
        return self._tables(url, f"the book of {log} and {snapshot}", "", None, timeout, decimals)

    def _poster(self, service: str, timeout: float) -> Any:
        key = (_name("service", service), _ms(timeout))
        if key not in self._posters:
            self._posters[key] = _core.Poster(self._session_for_use(), service, key[1])
        return self._posters[key]

    def post(self, service: str, message: str, *, timeout: float = 10.0, reply: bool = True,
             reject_field: Optional[str] = "code", fields: Optional[Dict[str, Any]] = None,
             **more_fields: Any) -> Optional[Reply]:
        """Posts ``message`` of the service's scheme with the given fields
        (the rest keep their defaults) and returns the reply.

        Raises :class:`Timeout` when no reply comes within ``timeout``
        seconds, and :class:`Rejected` when the reply's ``reject_field``
        (default "code") is there and not 0 (``reject_field=None`` returns
        every reply).  With ``reply=False`` it only posts.  Fields named like
        this method's own arguments go in ``fields=``.
        """
        values = dict(fields or {}, **more_fields)
        texts = [(name, _field_text(name, value)) for name, value in values.items()]
        answer = self._poster(service, timeout).post(message, texts, reply)
        if answer is None:
            return None
        result = Reply(*answer)
        if reject_field is not None and result.get(reject_field) not in (None, 0):
            reason = result.get("message")
            raise Rejected(f"{service} rejected {message}: {reject_field}={result[reject_field]}"
                           + (f", {reason}" if reason else ""), result)
        return result

    def scheme(self, stream: Optional[str] = None, *, service: Optional[str] = None,
               timeout: float = 10.0) -> Scheme:
        """The layout of a stream or (with ``service=``) of a service."""
        if (stream is None) == (service is None):
            raise BadValue("name a stream or a service")
        if service is not None:
            return scheme_from(self._poster(service, timeout).scheme())
        probe = _core.RecordQueue(self._session_for_use(), "w6repl://" + _name("stream", stream))
        try:
            probe.open("mode=probe")
            for kind, name, *_ in probe.take(16, _ms(timeout)):
                if kind == "event" and name == "open":
                    return scheme_from(probe.scheme())
            if probe.closed:
                raise NotFound(f"the stream {stream} closed without a scheme: is there such a stream?")
            raise Timeout(f"the stream {stream} reported no scheme within {_ms(timeout)} ms")
        finally:
            probe.release()
