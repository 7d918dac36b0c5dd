"""The examples of examples/python run against the demo feed."""

from __future__ import annotations

import os
import signal
import subprocess
import sys

import pytest

EXAMPLES = os.path.join(os.path.dirname(__file__), "..", "..", "examples", "python")


def example(name, router, *args, **popen):
    env = dict(os.environ, MORVA_URL=router.url)
    return subprocess.Popen([sys.executable, os.path.join(EXAMPLES, name), *args], env=env, text=True,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, **popen)


@pytest.mark.parametrize("name, args, code, printed", [
    ("snapshot_to_pandas.py", [], 0, "traded quantity"),
    ("order_book.py", [], 0, "best bid"),
    ("post_order.py", [], 0, "AddOrderReply: order "),
    ("post_order.py", ["0"], 1, "rejected: quantity and price must be positive"),
])
def test_example_prints_its_result(live_router, name, args, code, printed):
    run = example(name, live_router, *args)
    out, _ = run.communicate(timeout=120)
    assert run.returncode == code, out
    assert printed in out


def test_following_a_stream_keeps_its_state_for_the_next_run(live_router, tmp_path):
    state = tmp_path / "follow.state"
    for run_number in range(2):
        run = example("follow_stream.py", live_router, "DEMO_TRADES", str(state))
        lines = []
        for line in run.stdout:
            lines.append(line)
            if " rev " in line:
                break
        run.send_signal(signal.SIGINT)
        out, _ = run.communicate(timeout=60)
        assert run.returncode == 0, out
        assert "resume state kept in" in out
        assert ("going on from" in lines[0]) == (run_number == 1)
    assert state.read_text()
