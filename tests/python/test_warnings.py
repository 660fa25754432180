"""The warnings of a questionable model: each kind in its own category, the sentences of arflow-cli's record."""

from __future__ import annotations

import json
import os
import re
import subprocess
import warnings

import numpy as np
import pytest

import arflow


def var2(samples: int, seed: int) -> np.ndarray:
    """A stable VAR(2) of three series with links 1 -> 2 and 2 -> 3."""
    a1 = np.array([[0.5, 0.0, 0.0], [0.4, 0.3, 0.0], [0.0, -0.3, 0.2]])
    a2 = np.array([[-0.4, 0.0, 0.0], [0.0, -0.2, 0.0], [0.0, 0.0, -0.3]])
    rng = np.random.default_rng(seed)
    x = np.zeros((samples + 300, 3))
    for t in range(2, len(x)):
        x[t] = a1 @ x[t - 1] + a2 @ x[t - 2] + rng.standard_normal(3)
    return x[300:]


def noise(samples: int, series: int, seed: int) -> np.ndarray:
    return np.random.default_rng(seed).standard_normal((samples, series))


def sine_and_noise() -> np.ndarray:
    x = noise(1000, 2, 2)
    x[:, 1] = np.sin(0.3 * np.arange(1000))
    return x


def growing() -> np.ndarray:
    x = noise(400, 2, 3)
    for t in range(1, len(x)):
        x[t, 0] += 1.02 * x[t - 1, 0]
    return x


def with_stimulus() -> arflow.Recording:
    x = noise(1000, 3, 6)
    x[:, 2] = np.where(np.arange(1000) % 97 < 3, 5.0, 0.0)
    return arflow.Recording(x, ["Fz", "Cz", "STI 014"], 250.0)


def collinear() -> np.ndarray:
    x = noise(3000, 3, 7)
    for t in range(1, len(x)):
        x[t, 0] += 0.5 * x[t - 1, 0]
    x[:, 1] = x[:, 0] + 1e-5 * x[:, 1]
    return x


CASES = {
    "largest order compared": (lambda: arflow.select_order(var2(2000, 1), 1), arflow.OrderAtLargestWarning,
                               "the order AIC chooses, 1, is the largest compared"),
    "search stopped by a sine": (lambda: arflow.select_order(arflow.Recording(sine_and_noise(), ["Fz", "sine"])),
                                 arflow.OrderSearchStoppedWarning, "series 2 (sine) at lag 4 is, to rounding, a combination"),
    "explosive series": (lambda: arflow.fit(growing(), 1), arflow.UnstableModelWarning,
                         "the model is not stable: the largest modulus of its eigenvalues is 1.0"),
    "order too low": (lambda: arflow.fit(var2(2000, 4), 1), arflow.ResidualsNotWhiteWarning,
                      "the residuals are not white"),
    "few samples": (lambda: arflow.fit(noise(100, 5, 5), 3), arflow.FewObservationsWarning,
                    "only 6.67 samples per coefficient"),
    "stimulus channel": (lambda: arflow.fit(with_stimulus(), 2), arflow.EventChannelWarning,
                         'series 3 (STI 014) holds triggers'),
    "fast fit's digits": (lambda: arflow.fit(collinear(), 2, fast=True), arflow.FastFitDigitsWarning,
                          "the fast fit may have lost digits"),
}


@pytest.mark.parametrize("case", CASES)
def test_each_kind_warns_in_its_category(case):
    run, category, says = CASES[case]
    with pytest.warns(category, match=re.escape(says)) as caught:
        run()
    assert all(issubclass(w.category, arflow.ModelWarning) for w in caught)
    assert issubclass(category, RuntimeWarning)


def test_an_error_filter_refuses_as_strict_does():
    with warnings.catch_warnings():
        warnings.simplefilter("error", arflow.ModelWarning)
        with pytest.raises(arflow.FewObservationsWarning):
            arflow.fit(noise(100, 5, 5), 3)


def test_none_on_the_example_nor_on_a_well_fitted_simulation(example):
    with warnings.catch_warnings():
        warnings.simplefilter("error", arflow.ModelWarning)
        arflow.fit(arflow.read(example), 3)
        arflow.select_order(arflow.read(example))
        x = var2(5000, 8)
        arflow.fit(x, arflow.select_order(x).selected_orders["aic"])


def test_the_sentences_are_those_of_the_record(tmp_path):
    x = noise(100, 5, 5)
    path = tmp_path / "short.txt"
    np.savetxt(path, x, fmt="%.17g")
    subprocess.run([os.environ["ARFLOW_CLI"], "--order", "3", "--outdir", str(tmp_path), str(path)], check=True,
                   capture_output=True)
    record = json.loads((tmp_path / "short-model.json").read_text())
    with pytest.warns(arflow.ModelWarning) as caught:
        arflow.fit(np.loadtxt(path), 3)
    assert [str(w.message) for w in caught] == [w["message"] for w in record["warnings"]]
    assert [w["code"] for w in record["warnings"]] == ["few_observations"]
