"""The information criteria of every order up to a largest, from one pass."""

from __future__ import annotations

from dataclasses import dataclass
from typing import Any, Optional

import numpy as np

from . import _core
from ._data import as_trials, integer
from ._warnings import warn_all


@dataclass(frozen=True)
class OrderSelection:
    """The criteria of the orders 1 .. max_order and the order each chooses.

    Attributes
    ----------
    table : pandas.DataFrame or numpy structured array
        One row per order, with the columns ``aic``, ``bic``, ``hq`` and
        ``fpe``: a DataFrame indexed by ``order`` when pandas can be imported,
        else a structured array with the fields ``order``, ``aic``, ``bic``,
        ``hq``, ``fpe``.
    selected_orders : dict of str to int
        The order at the global minimum of each criterion (``"aic"``, ``"bic"``,
        ``"hq"``, ``"fpe"``), the smaller order on a tie; as statsmodels'
        ``selected_orders``.
    max_order : int
        The largest order asked for.
    nobs : int
        ``NT - max_order``: every order is fitted to the same observations
        t = max_order+1 .. NT, so that the criteria are comparable.
    stopped : str or None
        None when every order up to ``max_order`` was estimated; otherwise why
        the order after the table's last could not be, and the table ends there.
    """

    table: Any
    selected_orders: dict[str, int]
    max_order: int
    nobs: int
    stopped: Optional[str]


def select_order(
    data: Any, max_order: Optional[int] = None, *, axis: int = 0, fast: bool = False, demean: str = "trial"
) -> OrderSelection:
    """The criteria AIC, BIC, HQ and FPE of every order from 1 to ``max_order``.

    With T = ``nobs`` observations, n series and S the determinant of the
    residual covariance (residual sum of squares / T)::

        AIC = ln S + 2 p n^2 / T          BIC = ln S + ln(T) p n^2 / T
        HQ  = ln S + 2 ln(ln T) p n^2 / T FPE = ((T + p n) / (T - p n))^n S

    as statsmodels' ``VAR(x - x.mean(0)).select_order(max_order, trend='n')``.

    Parameters
    ----------
    data : array_like or Recording
        The samples, as :func:`fit` takes them.
    max_order : int, optional
        The largest order. Default: statsmodels' ``round(12 (NT / 100)^(1/4))``,
        held to the largest the data allow (``p n < NT - max_order``).
    axis : int, default 0
        The axis of time.
    fast : bool, default False
        The table from the fast fit's normal equations (see :func:`fit`).
    demean : str, default "trial"
        How trials are centred (see :func:`fit`). Over trials the common
        sample leaves out each trial's first ``max_order`` samples.

    Returns
    -------
    OrderSelection

    Raises
    ------
    ValueError
        For data that :func:`fit` refuses, a ``max_order`` below 1 or beyond
        what the data allow (the message gives the largest), or when not even
        order 1 can be estimated.
    FloatingPointError
        For an arithmetic fault.

    Warns
    -----
    OrderSearchStoppedWarning
        When an order could not be estimated and the table ends before it.
    OrderAtLargestWarning
        When AIC chooses ``max_order``, the largest order compared.
    """
    samples, channels, _, lengths = as_trials(data, axis)
    largest = None if max_order is None else integer("max_order", max_order)
    max_used, observations, rows, chosen, stopped, found = _core.select_order(
        samples, largest, 0 if lengths else axis, bool(fast), lengths, str(demean), channels or []
    )
    if not rows:
        raise ValueError(stopped)
    warn_all(found, stacklevel=2)
    return OrderSelection(_table(rows), dict(chosen), max_used, observations, stopped or None)


def _table(rows: list[tuple[int, float, float, float, float]]) -> Any:
    columns = [("order", np.int64), ("aic", np.float64), ("bic", np.float64), ("hq", np.float64), ("fpe", np.float64)]
    table = np.array(rows, dtype=columns)
    try:
        import pandas
    except ImportError:
        return table
    return pandas.DataFrame.from_records(table, index="order")
