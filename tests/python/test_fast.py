"""fit(..., fast=True) and select_order(..., fast=True): the exact fit's numbers to 1e-9, a warning where digits are at risk."""

from __future__ import annotations

import numpy as np
import pytest

import arflow


def simulate(samples: int, seed: int) -> np.ndarray:
    coefs = np.zeros((2, 6, 6))
    coefs[0] = np.diag([0.5, -0.3, 0.2, 0.6, 0.1, 0.4])
    coefs[0, 1, 0] = 0.4
    coefs[1, 3, 2] = -0.35
    rng = np.random.default_rng(seed)
    x = np.zeros((samples + 200, 6))
    for t in range(2, len(x)):
        x[t] = rng.standard_normal(6) + coefs[0] @ x[t - 1] + coefs[1] @ x[t - 2]
    return x[200:] * 1e3 + 7.0


@pytest.mark.parametrize("order", [1, 4, 12])
def test_fast_fit_gives_the_exact_fit_to_1e9(order):
    x = simulate(5000, order)
    exact, fast = arflow.fit(x, order), arflow.fit(x, order, fast=True)
    assert (exact.fit_method, fast.fit_method) == ("exact", "fast")
    np.testing.assert_allclose(fast.sigma, exact.sigma, rtol=1e-9, atol=0)
    np.testing.assert_allclose(fast.coefs, exact.coefs, rtol=1e-9, atol=1e-12 * np.abs(exact.coefs).max())
    np.testing.assert_allclose(fast.icoh(64), exact.icoh(64), rtol=1e-7, atol=1e-12)


def test_fast_order_table_chooses_as_the_exact_one():
    x = simulate(4000, 3)
    exact, fast = arflow.select_order(x, 10), arflow.select_order(x, 10, fast=True)
    assert fast.selected_orders == exact.selected_orders
    np.testing.assert_allclose(np.asarray(fast.table), np.asarray(exact.table), rtol=1e-9)


def test_a_fast_models_surrogates_are_those_of_the_exact_model():
    x = simulate(1500, 5)
    exact = arflow.fit(x, 2).surrogate_significance(16, surrogates=20, seed=3)
    fast = arflow.fit(x, 2, fast=True).surrogate_significance(16, surrogates=20, seed=3)
    np.testing.assert_allclose(fast.icoh_threshold, exact.icoh_threshold, rtol=1e-7, atol=1e-12)


def test_nearly_collinear_series_warn():
    x = simulate(3000, 9)
    x[:, 1] = x[:, 0] + 1e-2 * np.random.default_rng(2).standard_normal(len(x))
    with pytest.warns(arflow.FastFitDigitsWarning, match="the fast fit may have lost digits: its coefficients may be off"):
        arflow.fit(x, 2, fast=True)
