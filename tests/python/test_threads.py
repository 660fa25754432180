"""Fits in several Python threads at once, and Ctrl-C: the GIL is released while they compute."""

from __future__ import annotations

import _thread
import threading
import time

import numpy as np
import pytest

import arflow


def test_two_fits_run_at_once_in_two_threads():
    rng = np.random.default_rng(3)
    data = [rng.standard_normal((20000, 10)), rng.standard_normal((20000, 10))]
    alone = [arflow.fit(x, 10) for x in data]

    results: dict[int, arflow.Model] = {}
    spans: dict[int, tuple[float, float]] = {}

    def work(k: int) -> None:
        start = time.perf_counter()
        results[k] = arflow.fit(data[k], 10)
        spans[k] = (start, time.perf_counter())

    threads = [threading.Thread(target=work, args=(k,)) for k in range(2)]
    for thread in threads:
        thread.start()
    # The main thread keeps running Python code while the fits compute.
    ticks = []
    while any(thread.is_alive() for thread in threads):
        ticks.append(time.perf_counter())
    for thread in threads:
        thread.join()

    for k in range(2):
        assert np.array_equal(results[k].coefs, alone[k].coefs) and np.array_equal(results[k].sigma, alone[k].sigma)
    start, end = spans[0]
    middle = (start + (end - start) / 4, end - (end - start) / 4)
    assert any(middle[0] < tick < middle[1] for tick in ticks), "the first fit held the GIL"
    # The two fits overlapped in time.
    assert spans[1][0] < spans[0][1] and spans[0][0] < spans[1][1]


def test_ctrl_c_stops_a_long_fit():
    x = np.random.default_rng(4).standard_normal((200000, 10))  # some seconds of work
    timer = threading.Timer(0.2, _thread.interrupt_main)
    timer.start()
    with pytest.raises(KeyboardInterrupt):
        arflow.fit(x, 10)
    timer.join()
    assert arflow.fit(x[:1000], 2).order == 2
