"""The checks of a fitted model, as plain records."""

from __future__ import annotations

from dataclasses import dataclass, field

import numpy as np
import numpy.typing as npt


@dataclass(frozen=True)
class Stability:
    """The eigenvalues of the model's companion matrix.

    Attributes
    ----------
    eigenvalues : ndarray of complex, shape (n_series * order,)
        The eigenvalues of the companion matrix ``[A_1 ... A_P; I 0]``, the
        largest modulus first.
    largest_modulus : float
        The largest of their moduli.
    stable : bool
        True when every eigenvalue lies inside the unit circle: the process is
        then stationary.
    """

    eigenvalues: npt.NDArray[np.complex128]
    largest_modulus: float
    stable: bool


@dataclass(frozen=True)
class Whiteness:
    """The portmanteau test of the residuals, as statsmodels' ``test_whiteness``.

    With ``T = nobs`` residuals and their lag covariances
    ``C_h = (1/T) sum_t e_t e_(t-h)'``::

        q          = T sum_(h=1..H) tr(C_h' C_0^-1 C_h C_0^-1)
        q_adjusted = T^2 sum_(h=1..H) tr(C_h' C_0^-1 C_h C_0^-1) / (T - h)

    each against chi-square with ``n_series**2 * (H - order)`` degrees of
    freedom. A small p-value says the residuals are not white: try a higher
    order.

    Attributes
    ----------
    lags : int
        H, the number of lags tested.
    q, q_adjusted : float
        The statistic and its small-sample form.
    df : int
        The degrees of freedom.
    p_value, p_value_adjusted : float
        The p-values of ``q`` and ``q_adjusted``.
    """

    lags: int
    q: float
    q_adjusted: float
    df: int
    p_value: float
    p_value_adjusted: float


@dataclass(frozen=True)
class GrangerCausality:
    """Conditional Granger causality of every ordered pair, with its Wald test.

    Each array has shape ``(n_series, n_series)``; ``[i, j]`` is for source
    j and target i, given every other series; the diagonal holds 0, its
    p-values 1.

    Attributes
    ----------
    strength : ndarray
        ``ln(sigma~_ii / sigma_ii)``.
    wald : ndarray
        The Wald statistic of statsmodels' ``test_causality(kind='wald')``.
    wald_p_value : ndarray
        Its p-value against chi-square with P degrees of freedom.
    f : ndarray
        ``wald / P``, the statistic of ``test_causality(kind='f')``.
    f_p_value : ndarray
        Its p-value against F with ``df`` degrees of freedom.
    df : tuple of int
        ``(P, n_series * (nobs - n_series * P))``, as statsmodels gives them.
    """

    strength: npt.NDArray[np.float64]
    wald: npt.NDArray[np.float64]
    wald_p_value: npt.NDArray[np.float64]
    f: npt.NDArray[np.float64]
    f_p_value: npt.NDArray[np.float64]
    df: tuple[int, int]


@dataclass(frozen=True)
class MeasureSignificance:
    """The asymptotic statistics of one measure at every frequency and pair.

    Each array has the shape of the measure, ``(n_freqs, n_series, n_series)``,
    ``[f, i, j]`` for the influence of series j on series i. They hold the
    model's statistics at frequency zero too, where ``arflow-cli``'s threshold
    tables write 0.

    Attributes
    ----------
    value : ndarray
        The measure.
    threshold : ndarray
        The ``1 - alpha`` quantile of its null distribution (no link from j to
        i): a value above it is significant at level alpha. 0 on the
        diagonal.
    p_value : ndarray
        The p-value of the value under the null; NaN on the diagonal.
    low, high : ndarray
        The ``1 - alpha`` confidence interval of the measure, clipped to
        [0, 1]; NaN on the diagonal.
    """

    value: npt.NDArray[np.float64]
    threshold: npt.NDArray[np.float64]
    p_value: npt.NDArray[np.float64]
    low: npt.NDArray[np.float64]
    high: npt.NDArray[np.float64]


@dataclass(frozen=True)
class Significance:
    """Which links are significant: the asymptotic statistics of iCoh and gPDC from the fit alone.

    As ``arflow-cli --significance asymptotic``; ``docs/significance.md``
    derives them.

    Attributes
    ----------
    alpha : float
        The level of the thresholds and of the intervals.
    nobs : int
        ``NT - P``, the residuals the asymptotics count.
    icoh, gpdc : MeasureSignificance
    pdc : MeasureSignificance
        Those of :meth:`Model.pdc`, by gPDC's construction with unit
        weights (``arflow-cli --measures pdc --significance asymptotic``);
        the values are PDC's, 0 on the diagonal.
    """

    alpha: float
    nobs: int
    icoh: MeasureSignificance
    gpdc: MeasureSignificance
    pdc: MeasureSignificance


@dataclass(frozen=True)
class SurrogateSignificance:
    """Thresholds from phase-randomized surrogates of the samples, refitted at the model's order.

    As ``arflow-cli --significance surrogate``: each surrogate series keeps
    the amplitudes of its Fourier transform with random phases, so it keeps
    its spectrum and loses every coupling. Arrays of shape
    ``(n_freqs, n_series, n_series)``, ``[f, i, j]`` for j on i.

    Attributes
    ----------
    alpha : float
    surrogates : int
    seed : int
    icoh_threshold, gpdc_threshold : ndarray
        The ``1 - alpha`` quantile of the surrogates' values at each point.
    icoh_p, gpdc_p : ndarray
        ``(1 + the surrogates at or above the value) / (surrogates + 1)``;
        NaN on the diagonal.
    thresholds, p : dict of str to ndarray
        The same of each further measure asked for, by its name as in
        ``arflow-cli --measures`` (``"pdc"``, ..., ``"gc"``): the numbers of
        ``NAME-PDC-threshold.txt`` and so on. A spectral measure's arrays
        are shaped as above, those of ``"gc"`` (the strength of
        :meth:`Model.granger`) ``(n_series, n_series)``.
    """

    alpha: float
    surrogates: int
    seed: int
    icoh_threshold: npt.NDArray[np.float64]
    gpdc_threshold: npt.NDArray[np.float64]
    icoh_p: npt.NDArray[np.float64]
    gpdc_p: npt.NDArray[np.float64]
    thresholds: dict[str, npt.NDArray[np.float64]] = field(default_factory=dict)
    p: dict[str, npt.NDArray[np.float64]] = field(default_factory=dict)
