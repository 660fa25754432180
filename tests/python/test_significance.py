"""The asymptotic significance: the numbers of arflow-cli's threshold tables, and the statistics' layout."""

from __future__ import annotations

import re

import numpy as np
import pytest

import arflow
from conftest import assert_written_as, run_cli, table


@pytest.fixture(scope="module")
def model(example):
    return arflow.fit(arflow.read(example), 3)


@pytest.mark.parametrize("measure", ["iCoh", "gPDC"])
def test_thresholds_are_those_of_the_threshold_tables(model, tmp_path, measure):
    base = run_cli(tmp_path, "--order", "3", "--freqs", "128", "--significance", "asymptotic", "--alpha", "0.05")
    thresholds = model.icoh_threshold(128, 0.05) if measure == "iCoh" else model.gpdc_threshold(128, 0.05)
    labels, lines = table(base, f"{measure}-threshold")
    columns = [tuple(int(n) - 1 for n in re.fullmatch(r"\[(\d+)>(\d+)\]", label).groups()) for label in labels]
    assert len(lines) == 128
    # The tables write 0 at frequency zero; the arrays hold the statistics there too.
    assert_written_as(np.zeros(25), lines[0])
    for f, line in enumerate(lines[1:], start=1):
        assert_written_as(np.array([thresholds[f, b, a] for a, b in columns]), line)


def test_the_statistics_of_both_measures(model):
    significance = model.significance(16)
    assert (significance.alpha, significance.nobs) == (0.01, 1997)
    for statistics, measure in [(significance.icoh, model.icoh(16)), (significance.gpdc, model.gpdc(16))]:
        np.testing.assert_allclose(statistics.value, measure, rtol=0, atol=1e-12)
        off = ~np.eye(5, dtype=bool)
        assert np.isnan(statistics.p_value[:, ~off]).all()
        p = statistics.p_value[1:, off]
        assert ((0 <= p) & (p <= 1)).all()
        assert (statistics.low[1:, off] <= statistics.value[1:, off]).all()
        assert (statistics.value[1:, off] <= statistics.high[1:, off]).all()
    # Series 1 drives 2 at its oscillation; nothing drives series 1.
    assert significance.icoh.p_value[4, 1, 0] < 1e-6
    assert significance.icoh.value[4, 0, 1] < significance.icoh.threshold[4, 0, 1]


@pytest.mark.parametrize("alpha", [0, 0.6, -1])
def test_refuses_a_level_outside_the_range(model, alpha):
    with pytest.raises(ValueError):
        model.significance(16, alpha)


@pytest.mark.parametrize("measure", ["iCoh", "gPDC"])
def test_surrogate_thresholds_are_those_of_the_threshold_tables(model, tmp_path, measure):
    base = run_cli(tmp_path, "--order", "3", "--freqs", "16", "--significance", "surrogate", "--surrogates", "20",
                   "--seed", "7", "--alpha", "0.05")
    # Any number of threads gives the same thresholds.
    significance = model.surrogate_significance(16, 0.05, surrogates=20, seed=7, threads=1)
    thresholds = significance.icoh_threshold if measure == "iCoh" else significance.gpdc_threshold
    labels, lines = table(base, f"{measure}-threshold")
    columns = [tuple(int(n) - 1 for n in re.fullmatch(r"\[(\d+)>(\d+)\]", label).groups()) for label in labels]
    for f, line in enumerate(lines[1:], start=1):
        assert_written_as(np.array([thresholds[f, b, a] for a, b in columns]), line)
    p = significance.icoh_p if measure == "iCoh" else significance.gpdc_p
    assert np.isnan(p[:, range(5), range(5)]).all()


def test_surrogate_thresholds_of_further_measures_are_those_of_their_threshold_tables(model, tmp_path):
    base = run_cli(tmp_path, "--order", "3", "--freqs", "16", "--measures", "pdc,gc", "--significance", "surrogate",
                   "--surrogates", "20", "--seed", "7", "--alpha", "0.05")
    significance = model.surrogate_significance(16, 0.05, surrogates=20, seed=7, threads=2, measures=["gc", "pdc"])
    assert sorted(significance.thresholds) == sorted(significance.p) == ["gc", "pdc"]
    labels, lines = table(base, "PDC-threshold")
    columns = [tuple(int(n) - 1 for n in re.fullmatch(r"\[(\d+)>(\d+)\]", label).groups()) for label in labels]
    pdc = significance.thresholds["pdc"]
    assert pdc.shape == (16, 5, 5)
    # Frequency zero among them: PDC's own table has a value there.
    for f, line in enumerate(lines):
        assert_written_as(np.array([pdc[f, b, a] for a, b in columns]), line)
    # GC's table: a line of the thresholds, then one of the p-values, 0 and 1 on the diagonal.
    gc, gc_p = significance.thresholds["gc"], significance.p["gc"]
    assert gc.shape == gc_p.shape == (5, 5)
    _, (threshold_line, p_line) = table(base, "GC-threshold")
    assert_written_as(np.array([0.0 if a == b else gc[b, a] for a, b in columns]), threshold_line)
    assert_written_as(np.array([1.0 if a == b else gc_p[b, a] for a, b in columns]), p_line)
    # Series 1 drives series 2: above its threshold, with the smallest p-value 20 surrogates allow.
    assert model.granger().strength[1, 0] > gc[1, 0]
    assert gc_p[1, 0] == 1 / 21
    with pytest.raises(ValueError, match="no measure is named pcd"):
        model.surrogate_significance(16, surrogates=20, measures=["pcd"])


def test_surrogates_refuse_what_they_cannot_use(model):
    for arguments, message in [({"surrogates": 19}, "at least 20 surrogates"), ({"seed": -1}, "seed must be"),
                               ({"threads": -1}, "threads must be"), ({"alpha": 0.7}, "alpha")]:
        with pytest.raises(ValueError, match=message):
            model.surrogate_significance(16, **arguments)
