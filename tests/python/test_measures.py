"""The measures beside iCoh and gPDC against their formulas written out in numpy, their identities, Geweke's
identity for spectral Granger causality, and conditional Granger causality against statsmodels."""

from __future__ import annotations

import warnings

import numpy as np
import pytest

import arflow

# The five-series model of Baccala and Sameshima (2001): series 1 drives 2, 3 and 4; 4 and 5 drive each other.
R2 = np.sqrt(2.0)
FIVE = np.zeros((3, 5, 5))
FIVE[0, 0, 0] = 0.95 * R2
FIVE[1, 0, 0] = -0.9025
FIVE[1, 1, 0] = 0.5
FIVE[2, 2, 0] = -0.4
FIVE[1, 3, 0] = -0.5
FIVE[0, 3, 3] = 0.25 * R2
FIVE[0, 3, 4] = 0.25 * R2
FIVE[0, 4, 3] = -0.25 * R2
FIVE[0, 4, 4] = 0.25 * R2


def simulate(coefs: np.ndarray, samples: int, seed: int) -> np.ndarray:
    order, nv, _ = coefs.shape
    rng = np.random.default_rng(seed)
    burn = 500
    x = np.zeros((burn + samples, nv))
    noise = rng.standard_normal((burn + samples, nv))
    for t in range(order, burn + samples):
        x[t] = noise[t] + sum(coefs[k] @ x[t - 1 - k] for k in range(order))
    return x[burn:]


@pytest.fixture(scope="module")
def samples() -> np.ndarray:
    return simulate(FIVE, 20000, 7)


@pytest.fixture(scope="module")
def model(samples) -> arflow.Model:
    return arflow.fit(samples, 3)


def abar_of(coefs: np.ndarray, n_freqs: int) -> np.ndarray:
    f = np.arange(n_freqs) / (2 * n_freqs)
    lags = np.exp(-2j * np.pi * np.outer(f, np.arange(1, coefs.shape[0] + 1)))
    return np.eye(coefs.shape[1]) - np.einsum("tk,kij->tij", lags, coefs)


def numpy_measures(model: arflow.Model, n_freqs: int) -> dict[str, np.ndarray]:
    sigma = np.asarray(model.sigma)
    abar = abar_of(np.asarray(model.coefs), n_freqs)
    h = np.linalg.inv(abar)
    h2 = np.abs(h) ** 2
    s = h @ sigma @ np.conj(np.swapaxes(h, 1, 2))
    g = np.conj(np.swapaxes(abar, 1, 2)) @ np.linalg.inv(sigma) @ abar

    def normalized(m):
        d = np.real(np.diagonal(m, axis1=1, axis2=2))
        return np.abs(m) ** 2 / (d[:, :, None] * d[:, None, :])

    d = np.diag(sigma)
    ffdtf = h2 / h2.sum(axis=(0, 2))[None, :, None]
    return {
        "pdc": np.abs(abar) ** 2 / (np.abs(abar) ** 2).sum(axis=1, keepdims=True),
        "dtf": h2 / h2.sum(axis=2, keepdims=True),
        "gdtf": h2 * d[None, None, :] / (h2 * d[None, None, :]).sum(axis=2, keepdims=True),
        "ffdtf": ffdtf,
        "ddtf": ffdtf * normalized(g),
        "coherence": normalized(s),
        "partial_coherence": normalized(g),
    }


@pytest.mark.parametrize("measure", ["pdc", "dtf", "gdtf", "ffdtf", "ddtf", "coherence", "partial_coherence"])
def test_each_measure_is_its_formula(model, measure):
    expected = numpy_measures(model, 64)[measure]
    np.testing.assert_allclose(getattr(model, measure)(64), expected, rtol=0, atol=1e-12)


def test_shares_sum_to_one_and_coherences_lie_between_zero_and_one(model):
    n = 128
    np.testing.assert_allclose(model.pdc(n).sum(axis=1), 1, rtol=0, atol=1e-12)
    np.testing.assert_allclose(model.dtf(n).sum(axis=2), 1, rtol=0, atol=1e-12)
    np.testing.assert_allclose(model.gdtf(n).sum(axis=2), 1, rtol=0, atol=1e-12)
    np.testing.assert_allclose(model.ffdtf(n).sum(axis=(0, 2)), 1, rtol=0, atol=1e-12)
    for values in (model.coherence(n), model.partial_coherence(n)):
        assert values.min() >= 0 and values.max() <= 1 + 1e-12


def test_partial_coherence_is_small_for_the_pairs_the_model_leaves_apart(model):
    # Direct links 1-2, 1-3, 1-4, 4-5, and 1-5 with their common target 4: every other pair is apart.
    pcoh = model.partial_coherence(256)
    for a, b in [(2, 3), (2, 4), (2, 5), (3, 4), (3, 5)]:
        assert pcoh[:, a - 1, b - 1].max() < 5e-3, (a, b)
    for a, b in [(1, 2), (1, 3), (1, 4), (4, 5)]:
        assert pcoh[:, a - 1, b - 1].max() > 0.05, (a, b)


def pair_spectral_granger(pair: arflow.Model, n_freqs: int) -> np.ndarray:
    """f_{1->0} and f_{0->1} of a model of two series, written out from Geweke (1982)."""
    sigma = np.asarray(pair.sigma)
    h = np.linalg.inv(abar_of(np.asarray(pair.coefs), n_freqs))
    s = np.real(np.einsum("tik,kl,til->ti", h, sigma, np.conj(h)))
    to0 = np.log(s[:, 0] / (s[:, 0] - (sigma[1, 1] - sigma[0, 1] ** 2 / sigma[0, 0]) * np.abs(h[:, 0, 1]) ** 2))
    to1 = np.log(s[:, 1] / (s[:, 1] - (sigma[0, 0] - sigma[0, 1] ** 2 / sigma[1, 1]) * np.abs(h[:, 1, 0]) ** 2))
    return np.stack([to0, to1], axis=1)


def test_spectral_granger_is_the_formula_of_each_pairs_own_model(samples):
    short = samples[:3000]
    model = arflow.fit(short, 3)
    values = model.spectral_granger(32)
    for i in range(5):
        assert np.all(values[:, i, i] == 0)
        for j in range(i + 1, 5):
            expected = pair_spectral_granger(arflow.fit(short[:, [i, j]], 3), 32)
            np.testing.assert_allclose(values[:, i, j], expected[:, 0], rtol=1e-12, atol=1e-12)
            np.testing.assert_allclose(values[:, j, i], expected[:, 1], rtol=1e-12, atol=1e-12)


def test_gewekes_identity_the_mean_over_frequency_is_the_time_domain_causality(samples):
    short = samples[:4000]
    model = arflow.fit(short, 3)
    # The mean over t / (2n), t < n, of an even periodic function is off the whole circle's by
    # (g(0) - g(1/2)) / (2n); twice the mean on 2n frequencies less that on n cancels it.
    fine, coarse = model.spectral_granger(4096), model.spectral_granger(2048)
    mean = 2 * fine.mean(axis=0) - coarse.mean(axis=0)
    circle = np.arange(8192) / 8192
    for i in range(5):
        for j in range(5):
            if i == j:
                continue
            pair = arflow.fit(short[:, [i, j]], 3)
            sigma = np.asarray(pair.sigma)
            lags = np.exp(-2j * np.pi * np.outer(circle, np.arange(1, 4)))
            h = np.linalg.inv(np.eye(2) - np.einsum("tk,kij->tij", lags, np.asarray(pair.coefs)))
            s_ii = np.real(np.einsum("tk,kl,tl->t", h[:, 0], sigma, np.conj(h[:, 0])))
            # Kolmogorov's formula: the innovation variance of series i alone.
            alone = np.exp(np.log(s_ii).mean())
            assert mean[i, j] == pytest.approx(np.log(alone / sigma[0, 0]), abs=1e-6), (i, j)


def random_stable_model(nv: int, order: int, rng: np.random.Generator) -> np.ndarray:
    while True:
        coefs = rng.normal(0, 0.4 / (nv * order) ** 0.5, (order, nv, nv))
        coefs[rng.random((order, nv, nv)) < 0.5] = 0
        companion = np.zeros((nv * order, nv * order))
        companion[:nv] = np.concatenate(coefs, axis=1)
        companion[nv:, :-nv] = np.eye(nv * (order - 1))
        if np.abs(np.linalg.eigvals(companion)).max() < 0.9:
            return coefs


# Every number of series from 2 to 8 and every order from 1 to 6, each at least once.
CASES = [(2, 1), (2, 6), (3, 2), (4, 4), (5, 3), (6, 5), (7, 1), (8, 2), (4, 6)]


@pytest.mark.parametrize(("nv", "order"), CASES, ids=[f"nv{nv}-p{p}" for nv, p in CASES])
def test_conditional_granger_is_statsmodels_test_causality(nv, order):
    from statsmodels.tsa.api import VAR

    rng = np.random.default_rng(100 * nv + order)
    x = simulate(random_stable_model(nv, order, rng), 400 + 40 * nv * order, int(rng.integers(1 << 30)))
    gc = arflow.fit(x, order).granger()
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        results = VAR(x - x.mean(axis=0)).fit(order, trend="n")
        for i in range(nv):
            for j in range(nv):
                if i == j:
                    continue
                f = results.test_causality(caused=i, causing=j, kind="f")
                wald = results.test_causality(caused=i, causing=j, kind="wald")
                assert gc.f[i, j] == pytest.approx(f.test_statistic, rel=1e-8)
                assert gc.f_p_value[i, j] == pytest.approx(f.pvalue, rel=1e-8, abs=1e-300)
                assert gc.df == tuple(f.df)
                assert gc.wald[i, j] == pytest.approx(wald.test_statistic, rel=1e-8)
                assert gc.wald_p_value[i, j] == pytest.approx(wald.pvalue, rel=1e-8, abs=1e-300)
                assert wald.df == order


def test_conditional_granger_rejects_absent_links_at_its_level():
    rng = np.random.default_rng(5)
    coefs = np.zeros((2, 4, 4))
    coefs[0] = np.diag([0.5, -0.3, 0.4, 0.2])
    coefs[1, 1, 0] = 0.4  # the one link: series 1 drives series 2
    alpha = 0.05
    rejected = tested = 0
    for _ in range(250):
        gc = arflow.fit(simulate(coefs, 500, int(rng.integers(1 << 30))), 2).granger()
        assert gc.f_p_value[1, 0] < alpha
        absent = ~np.eye(4, dtype=bool)
        absent[1, 0] = False
        rejected += int((gc.f_p_value[absent] < alpha).sum())
        tested += int(absent.sum())
    assert 0.6 * alpha <= rejected / tested <= 1.5 * alpha


def test_granger_strength_is_the_log_of_the_variances_ratio(model):
    gc = model.granger()
    nobs_resid = model.nobs - model.n_series * model.order
    np.testing.assert_allclose(gc.wald, nobs_resid * np.expm1(gc.strength), rtol=1e-12)
    assert gc.strength[1, 0] > 0.1 and gc.strength[1, 2] < 1e-3


def test_pdc_significance_is_of_pdcs_values_and_its_threshold_decides_as_its_p_value(model):
    s = model.significance(32, 0.05)
    off = ~np.eye(5, dtype=bool)
    np.testing.assert_allclose(s.pdc.value[:, off], model.pdc(32)[:, off], rtol=0, atol=1e-12)
    above = s.pdc.value[1:, off] > s.pdc.threshold[1:, off]
    assert np.array_equal(above, s.pdc.p_value[1:, off] < 0.05)
    # 1 -> 2 is a link of the model, 2 -> 3 is not.
    assert s.pdc.p_value[1:, 1, 0].min() < 1e-10 and s.pdc.p_value[1:, 2, 1].min() > 1e-4
