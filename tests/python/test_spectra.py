"""iCoh and gPDC: the values of arflow-cli's tables, their frequencies, the numbers of frequencies refused."""

from __future__ import annotations

import re
import textwrap
from pathlib import Path

import numpy as np
import pytest

import arflow
from conftest import assert_written_as, table


@pytest.fixture(scope="module")
def model(example):
    return arflow.fit(arflow.read(example), 3)


@pytest.mark.parametrize("measure", ["iCoh", "gPDC"])
def test_spectra_are_the_tables_to_their_digits(model, cli_results, measure):
    values = model.icoh(128) if measure == "iCoh" else model.gpdc(128)
    assert values.shape == (128, 5, 5)
    labels, lines = table(cli_results, measure)
    assert len(lines) == 128
    # The column of label [a>b] holds the influence of a on b: values[f, b-1, a-1].
    columns = [tuple(int(n) - 1 for n in re.fullmatch(r"\[(\d+)>(\d+)\]", label).groups()) for label in labels]
    for f, line in enumerate(lines[1:], start=1):
        assert_written_as(np.array([values[f, b, a] for a, b in columns]), line)
    assert not values[:, range(5), range(5)].any()


def test_frequency_zero_holds_the_models_value(model, cli_results):
    # Abar(0) = I - sum_k A_k, in the formulas of both measures.
    abar = np.eye(5) - model.coefs.sum(axis=0)
    weighted = abar**2 / np.diag(model.sigma)[:, None]
    off = ~np.eye(5, dtype=bool)
    icoh = weighted / (np.diag(weighted)[None, :] + weighted)
    gpdc = weighted / weighted.sum(axis=0)[None, :]
    np.testing.assert_allclose(model.icoh(8)[0][off], icoh[off], rtol=1e-13)
    np.testing.assert_allclose(model.gpdc(8)[0][off], gpdc[off], rtol=1e-13)
    # arflow-cli's CSV has it from the model file's eight digits.
    csv = np.genfromtxt(f"{cli_results}-spectra.csv", delimiter=",", names=True)
    at_zero = csv[csv["frequency"] == 0]
    targets, sources = at_zero["to"].astype(int) - 1, at_zero["from"].astype(int) - 1
    np.testing.assert_allclose(model.icoh(128)[0, targets, sources], at_zero["icoh"], rtol=1e-6)
    np.testing.assert_allclose(model.gpdc(128)[0, targets, sources], at_zero["gpdc"], rtol=1e-6)


def test_the_measures_show_the_example_links(model):
    icoh = model.icoh(128)
    # Series 1 drives 2, 3 and 4 near its oscillation at 0.125 cycles per sample; nothing drives series 1.
    assert icoh[32, 1, 0] > 0.9
    assert icoh[:, 0, 1:].max() < 0.01


def test_frequencies_in_cycles_per_sample_or_hz(model, example):
    np.testing.assert_array_equal(model.frequencies(4), [0, 0.125, 0.25, 0.375])
    np.testing.assert_array_equal(model.frequencies(4, sfreq=200), [0, 25, 50, 75])
    # A model of a Recording with a rate gives Hz unless told otherwise.
    rated = arflow.fit(arflow.read(example, sampling_rate=100), 3)
    np.testing.assert_array_equal(rated.frequencies(2), [0, 25])
    np.testing.assert_array_equal(rated.frequencies(2, sfreq=1), [0, 0.25])


@pytest.mark.parametrize("n_freqs", [0, 1, 3, 12, 8192, -4, "8"])
def test_refuses_numbers_of_frequencies_the_spectra_cannot_have(model, n_freqs):
    with pytest.raises(ValueError, match="n_freqs must be"):
        model.icoh(n_freqs)


def test_the_smallest_and_largest_numbers_of_frequencies(model):
    assert model.gpdc(2).shape == (2, 5, 5)
    assert model.icoh(4096).shape == (4096, 5, 5)


def test_the_readme_example_draws_a_pair(monkeypatch):
    plt = pytest.importorskip("matplotlib.pyplot")
    readme = (Path(__file__).parents[2] / "README.md").read_text(encoding="utf-8")
    section = readme.split("\n## From Python\n", 1)[1].split("\n## ", 1)[0]
    example = re.search(r"((?:\n    .*)+)", section).group(1)
    monkeypatch.chdir(Path(__file__).parents[2])
    monkeypatch.setattr(plt, "show", lambda: None)
    plt.close("all")
    exec(textwrap.dedent(example), {})
    (line,) = plt.gca().get_lines()
    assert len(line.get_xdata()) == 128 and max(line.get_ydata()) > 0.9
