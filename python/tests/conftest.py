"""A nats-server and the demo feed on free loopback ports, and the morva
command-line tool, for the package's tests.  The paths of w6feed and morva
come from CTest (W6FEED, MORVA_CLI); the package from PYTHONPATH."""

from __future__ import annotations

import json
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import urllib.request
from typing import Callable, List, Optional

import pytest


def free_port() -> int:
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def wait_until(done: Callable[[], bool], seconds: float = 30.0) -> bool:
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if done():
            return True
        time.sleep(0.05)
    return done()


def _without_preload() -> dict:
    """The environment for programs that are not ours (under the sanitizer
    the tests run with its runtime preloaded, which they need not carry)."""
    return {key: value for key, value in os.environ.items() if key != "LD_PRELOAD"}


class Router:
    """nats-server with JetStream and its monitoring port."""

    def __init__(self) -> None:
        self.store = tempfile.mkdtemp(prefix="morva-py-nats-")
        self.process: Optional[subprocess.Popen] = None
        for _ in range(5):
            self.port, self.monitor = free_port(), free_port()
            self.process = subprocess.Popen(
                ["nats-server", "-js", "-a", "127.0.0.1", "-p", str(self.port), "-m", str(self.monitor),
                 "-sd", self.store, "-l", os.path.join(self.store, "server.log")],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=_without_preload())
            if wait_until(self._healthy, 15):
                return
            self.process.kill()
            self.process.wait()
        raise RuntimeError("nats-server did not start")

    def _healthy(self) -> bool:
        if self.process.poll() is not None:
            return False
        try:
            return self.monitoring("healthz?js-enabled-only=true").get("status") == "ok"
        except OSError:
            return False

    def monitoring(self, path: str) -> dict:
        with urllib.request.urlopen(f"http://127.0.0.1:{self.monitor}/{path}", timeout=2) as answer:
            return json.load(answer)

    def client_names(self) -> List[str]:
        return [c.get("name", "") for c in self.monitoring("connz").get("connections", [])]

    @property
    def url(self) -> str:
        return f"w6tcp://127.0.0.1:{self.port}"

    @property
    def nats_url(self) -> str:
        return f"nats://127.0.0.1:{self.port}"

    def stop(self) -> None:
        self.process.kill()
        self.process.wait()
        shutil.rmtree(self.store, ignore_errors=True)


class Feed:
    """w6feed on a router; serving() once its streams and services are up."""

    def __init__(self, router: Router, *options: str, wait: float = 30.0) -> None:
        self.log = tempfile.NamedTemporaryFile(prefix="morva-py-feed-", suffix=".log", delete=False)
        self.process = subprocess.Popen([os.environ["W6FEED"], router.nats_url, *options],
                                        stdout=self.log, stderr=subprocess.STDOUT)
        if not wait_until(lambda: ", serving " in self.text(), wait):
            self.stop()
            raise RuntimeError("w6feed did not serve: " + self.text())

    def text(self) -> str:
        with open(self.log.name) as log:
            return log.read()

    def stop(self) -> None:
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGINT)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        os.unlink(self.log.name)


def run_cli(*args: str, timeout: float = 60) -> subprocess.CompletedProcess:
    return subprocess.run([os.environ["MORVA_CLI"], *args], capture_output=True, text=True, timeout=timeout)


def cli_json_lines(*args: str) -> List[dict]:
    run = run_cli(*args)
    assert run.returncode == 0, run.stderr
    return [json.loads(line) for line in run.stdout.splitlines() if line.strip()]


@pytest.fixture(scope="module")
def router():
    server = Router()
    yield server
    server.stop()


@pytest.fixture(scope="module")
def still_router(router):
    """A router whose demo streams were filled and then left alone: every
    reader sees the same records."""
    feed = Feed(router, "--quiet", "--rate", "200", "--book-every", "1")
    time.sleep(3)
    feed.stop()
    return router


@pytest.fixture(scope="module")
def live_router(router):
    """A router with the demo feed running: streams that grow and the order
    service answering."""
    feed = Feed(router, "--quiet", "--rate", "50")
    yield router
    feed.stop()
