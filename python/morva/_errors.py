"""The package's exceptions.  Every failure is a :class:`morva.Error`; its
``code`` is the library's result code when the library gave one (None when
the package found the fault itself), ``code_text`` the library's name for it.
"""

from __future__ import annotations

from typing import Any, Dict, Optional

from . import _core

MV_ERR_INTERNAL = 0x20000
MV_ERR_INVALIDARGUMENT = 0x20001
MV_ERR_UNSUPPORTED = 0x20002
MV_ERR_TIMEOUT = 0x20003
MV_ERR_INCORRECTSTATE = 0x20005
MV_ERR_DUPLICATEID = 0x20006
MV_ERR_OVERFLOW = 0x20008


class Error(Exception):
    """A failure of the library, the router or the package."""

    def __init__(self, message: str, code: Optional[int] = None) -> None:
        super().__init__(message)
        self.message = message
        self.code = code
        self.code_text = _core.error_text(code) if code is not None else None

    def __str__(self) -> str:
        if self.code is None:
            return self.message
        return f"{self.message} (code 0x{self.code:X})"


class ConnectError(Error):
    """The router cannot be reached, or the connection to it failed."""


class NotFound(Error):
    """No such stream, service, message or field."""


class Timeout(Error):
    """Nothing came in time: a reply, the stream's records, the router."""


class Closed(Error):
    """The stream or the connection closed before the work was done."""


class Rejected(Error):
    """The service answered, and its answer is a rejection; ``reply`` holds it."""

    def __init__(self, message: str, reply: Dict[str, Any]) -> None:
        super().__init__(message)
        self.reply = reply


class BadValue(Error, ValueError):
    """A value or a setting that cannot be used."""


class InvalidArgument(Error, ValueError):
    """The library refused an argument (MV:INVALIDARGUMENT)."""


class Unsupported(Error):
    """The library does not offer what was asked (MV:UNSUPPORTED)."""


class IncorrectState(Error):
    """The object is in the wrong state for the call (MV:INCORRECTSTATE)."""


class DuplicateId(Error):
    """A name is in use already (MV:DUPLICATEID)."""


class Overflow(Error):
    """A value does not fit (MV:OVERFLOW)."""


class InternalError(Error):
    """A platform call or a step inside the library failed (MV:INTERNAL)."""


class PlatformError(Error):
    """A code of the messaging platform, passed through by the library."""


_BY_KIND = {
    "not_found": NotFound,
    "timeout": Timeout,
    "closed": Closed,
    "bad_value": BadValue,
    "unreachable": ConnectError,
}

_BY_CODE = {
    MV_ERR_INTERNAL: InternalError,
    MV_ERR_INVALIDARGUMENT: InvalidArgument,
    MV_ERR_UNSUPPORTED: Unsupported,
    MV_ERR_TIMEOUT: Timeout,
    MV_ERR_INCORRECTSTATE: IncorrectState,
    MV_ERR_DUPLICATEID: DuplicateId,
    MV_ERR_OVERFLOW: Overflow,
}


def raised_error(kind: str, code: int, message: str) -> Error:
    """The exception for a failure the extension reports (its kind, the
    library's code or 0, and the words)."""
    library_code = code if code != 0 else None
    if kind in _BY_KIND:
        return _BY_KIND[kind](message, library_code)
    return _BY_CODE.get(code, PlatformError)(message, library_code)
