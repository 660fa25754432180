"""The fit: the values of arflow-cli's model file, statsmodels' VAR, every array layout, the refusals."""

from __future__ import annotations

import re

import numpy as np
import pytest
from statsmodels.tsa.api import VAR

import arflow
from conftest import assert_written_as, model_file_tokens


def simulate(coefs: np.ndarray, samples: int, seed: int) -> np.ndarray:
    p, nv, _ = coefs.shape
    rng = np.random.default_rng(seed)
    x = np.zeros((samples + 200, nv))
    for t in range(p, len(x)):
        x[t] = rng.standard_normal(nv) + sum(coefs[k] @ x[t - 1 - k] for k in range(p))
    return x[200:] + 5.0  # an offset, which the fit removes


def test_values_are_those_of_the_model_file(example, cli_results):
    model = arflow.fit(arflow.read(example), 3)
    assert (model.order, model.n_series, model.n_samples, model.nobs) == (3, 5, 2000, 1997)
    assert_written_as(np.concatenate([model.sigma.ravel(), model.coefs.ravel()]), model_file_tokens(cli_results))


@pytest.mark.parametrize("order", [1, 3, 6])
def test_agrees_with_statsmodels_on_the_example(example_samples, order):
    check_against_statsmodels(example_samples, order)


def test_agrees_with_statsmodels_on_a_simulation():
    coefs = np.zeros((2, 4, 4))
    coefs[0] = np.diag([0.5, -0.3, 0.2, 0.6])
    coefs[0, 1, 0] = 0.4
    coefs[1, 3, 2] = -0.35
    check_against_statsmodels(simulate(coefs, 3000, 1), 2)


def check_against_statsmodels(x: np.ndarray, order: int) -> None:
    model = arflow.fit(x, order)
    reference = VAR(x - x.mean(0)).fit(order, trend="n")
    nt = len(x)
    np.testing.assert_allclose(model.coefs, reference.coefs, rtol=0, atol=1e-10)
    np.testing.assert_allclose(model.sigma, reference.sigma_u_mle * (nt - order) / nt, rtol=0, atol=1e-10)
    np.testing.assert_allclose(model.residuals(), reference.resid, rtol=0, atol=1e-10)


def test_every_layout_gives_the_same_model_and_leaves_the_data_alone(example_samples):
    c_order = np.ascontiguousarray(example_samples)
    before = c_order.copy()
    expected = arflow.fit(c_order, 3)
    wide = np.zeros((2000, 10))
    wide[:, ::2] = example_samples
    layouts = {
        "fortran": np.asfortranarray(example_samples),
        "series x samples": (np.ascontiguousarray(example_samples.T), 1),
        "strided view": wide[:, ::2],
        "list of rows": example_samples.tolist(),
    }
    for name, layout in layouts.items():
        data, axis = layout if isinstance(layout, tuple) else (layout, 0)
        model = arflow.fit(data, 3, axis=axis)
        assert np.array_equal(model.coefs, expected.coefs) and np.array_equal(model.sigma, expected.sigma), name
    np.testing.assert_array_equal(c_order, before)
    assert not expected.coefs.flags.writeable


def with_value(x: np.ndarray, index: tuple[int, int], value: float) -> np.ndarray:
    x = x.copy()
    x[index] = value
    return x


@pytest.mark.parametrize(
    "data, order, axis, message",
    [
        (lambda x: with_value(x, (12, 3), np.nan), 3, 0,
         "the data hold nan at [12, 3] (sample 12 of series 3, counted from 0)"),
        (lambda x: with_value(x.T, (1, 7), -np.inf), 3, 1,
         "the data hold -inf at [1, 7] (sample 7 of series 1, counted from 0)"),
        (lambda x: x[:, 0], 3, 0, "the data must be a 2-D array"),
        (lambda x: x[None, None], 3, 0, "not 4-D"),
        (lambda x: x + 1j, 3, 0, "the data must be real numbers, not complex128"),
        (lambda x: x.astype(str), 3, 0, "the data must be real numbers"),
        (lambda x: x[:0], 3, 0, "the data hold no samples"),
        (lambda x: x, 0, 0, "the AR order must be at least 1, not 0"),
        (lambda x: x, 2.5, 0, "order must be a whole number, not 2.5"),
        (lambda x: x, 3, 2, "axis must be 0 (samples x series) or 1 (series x samples), not 2"),
        (lambda x: x[:22], 3, 0, "too few samples: 5 series at AR order 3 need at least 23 samples, the data give 22"),
    ],
)
def test_refuses_what_it_cannot_fit(example_samples, data, order, axis, message):
    with pytest.raises(ValueError, match=re.escape(message)):
        arflow.fit(data(example_samples), order, axis=axis)


def test_faults_of_the_arithmetic_are_floating_point_errors(example_samples):
    constant = with_value(example_samples, (slice(None), 1), 2.0)
    with pytest.raises(FloatingPointError, match=r"^Failed partial inverse sweep# \d+"):
        arflow.fit(constant, 3)
    # A Recording's names go into the message.
    named = arflow.Recording(constant, ["Fz", "Cz", "Pz", "C3", "C4"])
    with pytest.raises(FloatingPointError, match=r"^Failed partial inverse sweep# 7\nseries 2 \(Cz\) is constant$"):
        arflow.fit(named, 3)
    with pytest.raises(FloatingPointError, match="^Floating point overflow$"):
        arflow.fit(example_samples * 1e300, 3)
    # The interpreter's own arithmetic state is left as it was.
    with np.errstate(over="raise"):
        with pytest.raises(FloatingPointError):
            np.float64(1e300) * np.float64(1e300)
