"""The order table and the checks: the values of arflow-cli's model record, statsmodels' choices, refusals."""

from __future__ import annotations

import re
import sys

import numpy as np
import pytest
from statsmodels.tsa.api import VAR

import arflow
from conftest import model_record, run_cli


@pytest.fixture(scope="module")
def record(tmp_path_factory):
    return model_record(run_cli(tmp_path_factory.mktemp("auto"), "--order", "auto"))


def test_the_table_is_that_of_the_model_record(example, record):
    selection = arflow.select_order(arflow.read(example))
    written = record["order_selection"]
    assert (selection.max_order, selection.nobs, selection.stopped) == (written["max_order"], 2000 - 25, None)
    rows = [[row[c] for c in ("order", "aic", "bic", "hq", "fpe")] for row in written["table"]]
    np.testing.assert_array_equal(selection.table.reset_index()[["order", "aic", "bic", "hq", "fpe"]].to_numpy(), rows)
    assert selection.selected_orders == written["chosen"]


def test_the_checks_are_those_of_the_model_record(example, record):
    model = arflow.fit(arflow.read(example), record["order"])
    stability = model.stability()
    assert stability.largest_modulus == record["stability"]["largest_modulus"]
    assert stability.stable is record["stability"]["stable"] is True
    np.testing.assert_array_equal(stability.eigenvalues, [complex(*z) for z in record["stability"]["eigenvalues"]])
    assert vars(model.whiteness()) == record["whiteness"]
    np.testing.assert_array_equal(model.explained_variance(), record["explained_variance"])


def test_chooses_as_statsmodels_does(example_samples):
    selection = arflow.select_order(example_samples, 12)
    x = example_samples - example_samples.mean(0)
    reference = VAR(x).select_order(12, trend="n")
    assert selection.selected_orders == {"aic": 3, "bic": 2, "hq": 3, "fpe": 3}
    assert reference.selected_orders == {"aic": 3, "bic": 2, "hqic": 3, "fpe": 3}
    for criterion in ("aic", "bic", "hq", "fpe"):
        ics = reference.ics["hqic" if criterion == "hq" else criterion]
        np.testing.assert_allclose(selection.table[criterion], ics, rtol=1e-9)  # orders 1 .. 12
    whiteness = arflow.fit(example_samples, 3).whiteness(10)
    for adjusted, (q, p) in [(False, ("q", "p_value")), (True, ("q_adjusted", "p_value_adjusted"))]:
        test = VAR(x).fit(3, trend="n").test_whiteness(nlags=10, adjusted=adjusted)
        assert getattr(whiteness, q) == pytest.approx(test.test_statistic, rel=1e-6)
        assert getattr(whiteness, p) == pytest.approx(test.pvalue, abs=1e-6)


def test_a_structured_array_without_pandas(example_samples, monkeypatch):
    monkeypatch.setitem(sys.modules, "pandas", None)
    table = arflow.select_order(example_samples, 4).table
    assert isinstance(table, np.ndarray)
    assert list(table["order"]) == [1, 2, 3, 4] and table.dtype.names == ("order", "aic", "bic", "hq", "fpe")


@pytest.mark.parametrize(
    "samples, max_order, message",
    [
        (2000, 0, "the largest order must be at least 1, not 0"),
        (2000, 400, "a largest order of 400 needs more samples: 2000 samples of 5 series allow at most 333"),
        (6, None, "too few samples to choose an order: 6 samples of 5 series"),
    ],
)
def test_refuses_orders_the_data_cannot_take(example_samples, samples, max_order, message):
    with pytest.raises(ValueError, match=re.escape(message)):
        arflow.select_order(example_samples[:samples], max_order)


def test_the_whiteness_test_needs_more_lags_than_the_order(example_samples):
    model = arflow.fit(example_samples, 3)
    with pytest.raises(ValueError, match="the whiteness test needs more lags than the AR order 3, not 3"):
        model.whiteness(3)
