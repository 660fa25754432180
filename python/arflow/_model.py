"""The MVAR model fitted in memory, and its spectra."""

from __future__ import annotations

import operator
from typing import Any, Optional, Sequence

import numpy as np
import numpy.typing as npt

from . import _core
from ._checks import GrangerCausality, MeasureSignificance, Significance, Stability, SurrogateSignificance, Whiteness
from ._data import as_samples, integer
from ._warnings import warn_all


class Model:
    """A multivariate autoregressive model fitted by least squares.

    ``x(t) = A_1 x(t-1) + ... + A_P x(t-P) + e(t)``, ``cov e(t) = sigma``,
    fitted to the samples with their column means removed and no intercept,
    exactly as ``arflow-cli`` fits it: every value equals the one its model
    file holds, before the rounding to eight digits. Made by :func:`fit`.

    Attributes
    ----------
    order : int
        P, the order of the model.
    n_series : int
        The number of series.
    n_samples : int
        NT, the number of samples fitted to.
    nobs : int
        ``NT - P``, the observations the least squares use (statsmodels' ``nobs``).
    sigma : ndarray, shape (n_series, n_series)
        The noise covariance: the residual sum of squares divided by NT (not
        ``NT - P``; statsmodels' ``sigma_u_mle`` is this times ``NT / (NT - P)``).
    coefs : ndarray, shape (order, n_series, n_series)
        ``coefs[k - 1, i, j]`` is the weight of series j at lag k in the
        equation of series i, as statsmodels' ``coefs``.
    channels : list of str or None
        The names of the series, when the data were a :class:`Recording`.
    sampling_rate : float or None
        The sampling rate in Hz, when the data were a Recording that has one.
    """

    def __init__(self, fitted: _core.VarModel, channels: Optional[list[str]], sampling_rate: Optional[float]):
        self._fitted = fitted
        self.channels = channels
        self.sampling_rate = sampling_rate
        self.sigma = _read_only(fitted.sigma)
        self.coefs = _read_only(fitted.coefficients)

    @property
    def order(self) -> int:
        """P, the order of the model."""
        return self._fitted.order

    @property
    def n_series(self) -> int:
        """The number of series."""
        return self._fitted.series

    @property
    def n_samples(self) -> int:
        """NT, the number of samples fitted to."""
        return self._fitted.samples

    @property
    def fit_method(self) -> str:
        """``"exact"``, or ``"fast"`` for a model of ``fit(..., fast=True)``."""
        return self._fitted.fit

    @property
    def nobs(self) -> int:
        """``NT - P``, the observations the least squares use."""
        return self._fitted.samples - self._fitted.order

    def __repr__(self) -> str:
        return f"<arflow.Model order={self.order} n_series={self.n_series} n_samples={self.n_samples}>"

    def icoh(self, n_freqs: int) -> npt.NDArray[np.float64]:
        """Isolated effective coherence at ``n_freqs`` frequencies from zero up to one step below Nyquist.

        ``|Abar_ij|^2 / sigma_ii`` over ``|Abar_jj|^2 / sigma_jj + |Abar_ij|^2 / sigma_ii``,
        with ``Abar(f) = I - sum_k A_k exp(-2 pi i f k)``: the coherence of the
        pair in a model where every other connection is cut.

        Parameters
        ----------
        n_freqs : int
            The number of frequencies, a power of two of at least
            ``(order + 1) / 2`` and at most 4096 (the FFT length is twice it).
            The frequencies are :meth:`frequencies` of the same number.

        Returns
        -------
        ndarray, shape (n_freqs, n_series, n_series)
            ``[f, i, j]`` is the influence of series j on series i; the
            diagonal is 0. Every value at f > 0 is that of ``arflow-cli``'s
            table before its rounding to eight digits. At f = 0, where the
            tables hold 0 by their format's convention, the model's value from
            the same formula at ``Abar(0) = I - sum_k A_k``, as the results
            viewer and ``arflow-cli --csv`` give it (they compute it from the
            model file's eight digits, so they agree to about seven there); NaN
            where the formula leaves it undefined (0 / 0, as for a random walk).

        Raises
        ------
        ValueError
            For a number of frequencies that isn't one of those above.
        FloatingPointError
            For an arithmetic fault, such as a zero noise variance.
        """
        return self._spectra(n_freqs)[0]

    def gpdc(self, n_freqs: int) -> npt.NDArray[np.float64]:
        """Generalized partial directed coherence, squared, at ``n_freqs`` frequencies.

        ``|Abar_ij|^2 / sigma_ii`` over ``sum_k |Abar_kj|^2 / sigma_kk``: the
        share of series j's outflow at f that goes to series i.

        Parameters
        ----------
        n_freqs : int
            As for :meth:`icoh`.

        Returns
        -------
        ndarray, shape (n_freqs, n_series, n_series)
            ``[f, i, j]`` is the influence of series j on series i; the diagonal
            is 0; frequency zero as for :meth:`icoh`.

        Raises
        ------
        ValueError, FloatingPointError
            As for :meth:`icoh`.
        """
        return self._spectra(n_freqs)[1]

    def pdc(self, n_freqs: int) -> npt.NDArray[np.float64]:
        """Partial directed coherence, squared (Baccala and Sameshima 2001), at ``n_freqs`` frequencies.

        ``|Abar_ij|^2 / sum_k |Abar_kj|^2``: the share of series j's outflow
        at f that goes to series i, with no weighting by the noise variances
        (:meth:`gpdc` weights them). ``arflow-cli --measures pdc``.

        Parameters
        ----------
        n_freqs : int
            As for :meth:`icoh`.

        Returns
        -------
        ndarray, shape (n_freqs, n_series, n_series)
            ``[f, i, j]`` is the influence of series j on series i. Unlike
            :meth:`icoh` and :meth:`gpdc`, the diagonal and frequency zero
            hold the formula's value, so that ``pdc.sum(axis=1)`` is 1.

        Raises
        ------
        ValueError, FloatingPointError
            As for :meth:`icoh`.
        """
        return self._measure("pdc", n_freqs)

    def dtf(self, n_freqs: int) -> npt.NDArray[np.float64]:
        """Directed transfer function, squared (Kaminski and Blinowska 1991).

        ``|H_ij|^2 / sum_k |H_ik|^2`` with ``H = Abar^-1``: the share of
        series i's inflow at f that comes from series j, direct or not. Its
        rows sum to 1. Parameters, layout and errors as for :meth:`pdc`.
        """
        return self._measure("dtf", n_freqs)

    def gdtf(self, n_freqs: int) -> npt.NDArray[np.float64]:
        """Generalized DTF (directed coherence), squared.

        ``sigma_jj |H_ij|^2 / sum_k sigma_kk |H_ik|^2``: the share of series
        i's power at f that comes from the noise of series j, when the noise
        is uncorrelated. Its rows sum to 1. As for :meth:`pdc`.
        """
        return self._measure("gdtf", n_freqs)

    def ffdtf(self, n_freqs: int) -> npt.NDArray[np.float64]:
        """Full-frequency DTF: ``|H_ij(f)|^2 / sum_f sum_k |H_ik(f)|^2``.

        The sum runs over the ``n_freqs`` frequencies computed, so that
        ``ffdtf.sum(axis=(0, 2))`` is 1. As for :meth:`pdc`.
        """
        return self._measure("ffdtf", n_freqs)

    def ddtf(self, n_freqs: int) -> npt.NDArray[np.float64]:
        """Direct DTF (Korzeniewska et al. 2003): :meth:`ffdtf` times :meth:`partial_coherence`.

        As for :meth:`pdc`.
        """
        return self._measure("ddtf", n_freqs)

    def coherence(self, n_freqs: int) -> npt.NDArray[np.float64]:
        """Squared coherence of the model's spectrum: ``|S_ij|^2 / (S_ii S_jj)``, ``S = H sigma H*``.

        Symmetric, from 0 to 1, 1 on the diagonal. As for :meth:`pdc`.
        """
        return self._measure("coh", n_freqs)

    def partial_coherence(self, n_freqs: int) -> npt.NDArray[np.float64]:
        """Squared partial coherence: ``|G_ij|^2 / (G_ii G_jj)``, ``G = Abar* sigma^-1 Abar``.

        The coherence of i and j once every other series is accounted for:
        0 for a pair with no direct link either way and no common target.
        As for :meth:`pdc`.
        """
        return self._measure("pcoh", n_freqs)

    def spectral_granger(self, n_freqs: int) -> npt.NDArray[np.float64]:
        """Spectral Granger causality (Geweke 1982) of every ordered pair, from the pair's own model.

        For target i and source j, the model of the two series fitted to the
        same samples at the same order (and by the same fit), and from its
        ``sigma``, ``H`` and ``S = H sigma H*``:
        ``ln(S_ii / (S_ii - (sigma_jj - sigma_ij^2 / sigma_ii) |H_ij|^2))``.
        Its mean over all frequencies is the pair's Granger causality in the
        time domain.

        Returns
        -------
        ndarray, shape (n_freqs, n_series, n_series)
            ``[f, i, j]`` is j's causality of i; 0 on the diagonal.

        Raises
        ------
        ValueError, FloatingPointError
            As for :meth:`icoh`, and what :func:`fit` raises for a pair.
        """
        return self._measure("sgc", n_freqs)

    def granger(self) -> GrangerCausality:
        """Conditional Granger causality in the time domain of every ordered pair, with its Wald test.

        For target i and source j given all the other series,
        ``ln(sigma~_ii / sigma_ii)``, ``sigma~_ii`` the noise variance of
        series i's equation without j's lags, from the model's own lagged
        covariance (no refit). The test of those P coefficients is that of
        statsmodels' ``VARResults.test_causality(caused=i, causing=j)``: the
        Wald statistic (chi-square, P degrees of freedom, ``kind='wald'``)
        and its F form (``kind='f'``, degrees of freedom
        ``(P, n_series * (nobs - n_series * P))``).

        Returns
        -------
        GrangerCausality
            Arrays of shape (n_series, n_series), ``[i, j]`` for j's causality
            of i; 0 on the diagonal, with p-values 1.

        Raises
        ------
        ValueError
            For a model with too few observations for the test.
        """
        strength, wald, wald_p, f, f_p, df_restrictions, df_denominator = self._fitted.granger()
        return GrangerCausality(strength, wald, wald_p, f, f_p, (df_restrictions, df_denominator))

    def frequencies(self, n_freqs: int, sfreq: Optional[float] = None) -> npt.NDArray[np.float64]:
        """The frequencies of :meth:`icoh` and :meth:`gpdc`: ``f / (2 n_freqs)`` for f = 0 .. n_freqs - 1.

        Parameters
        ----------
        n_freqs : int
            The number of frequencies.
        sfreq : float, optional
            The sampling rate in Hz. When None, the model's ``sampling_rate``
            is used, and when that is None too the frequencies are in cycles
            per sample.

        Returns
        -------
        ndarray, shape (n_freqs,)
        """
        n_freqs = self._n_freqs(n_freqs)
        rate = sfreq if sfreq is not None else self.sampling_rate
        steps = np.arange(n_freqs, dtype=np.float64) / (2 * n_freqs)
        return steps if rate is None else steps * float(rate)

    def significance(self, n_freqs: int, alpha: float = 0.01) -> Significance:
        """The asymptotic null thresholds, p-values and confidence intervals of iCoh, gPDC and PDC.

        Parameters
        ----------
        n_freqs : int
            As for :meth:`icoh`.
        alpha : float, default 0.01
            The level, in (0, 0.5] (``arflow-cli --alpha``'s default).

        Returns
        -------
        Significance

        Raises
        ------
        ValueError
            For an ``n_freqs`` or an ``alpha`` that can't be used, or a model
            whose lagged covariance can't be inverted.
        FloatingPointError
            For an arithmetic fault.
        """
        nobs, icoh, gpdc, pdc = self._fitted.significance(self._n_freqs(n_freqs), float(alpha))
        return Significance(
            float(alpha), nobs, MeasureSignificance(*icoh), MeasureSignificance(*gpdc), MeasureSignificance(*pdc)
        )

    def surrogate_significance(
        self,
        n_freqs: int,
        alpha: float = 0.01,
        surrogates: int = 100,
        seed: int = 1,
        threads: int = 0,
        measures: Sequence[str] = (),
    ) -> SurrogateSignificance:
        """Thresholds and p-values of iCoh, gPDC and the measures named, from phase-randomized surrogates.

        Parameters
        ----------
        n_freqs : int
            As for :meth:`icoh`.
        alpha : float, default 0.01
            The level, in (0, 0.5].
        surrogates : int, default 100
            How many surrogates, at least 20.
        seed : int, default 1
            The seed: the same seed gives the same thresholds for any number
            of threads, and those of ``arflow-cli --seed``.
        threads : int, default 0
            Threads to refit on; 0 for every core.
        measures : sequence of str, default ()
            Further measures by their names in ``arflow-cli --measures``
            (``"pdc"``, ``"dtf"``, ..., ``"gc"``), each once: the same
            surrogates give their thresholds too.

        Returns
        -------
        SurrogateSignificance

        Raises
        ------
        ValueError
            For arguments out of range, or a surrogate that can't be fitted.
        FloatingPointError
            For a fault of a surrogate's fit.
        """
        try:
            seed = operator.index(seed)
        except TypeError:
            raise ValueError(f"seed must be a whole number, not {seed!r}") from None
        if not 0 <= seed < 2**64:
            raise ValueError(f"seed must be a whole number from 0 to 2**64 - 1, not {seed}")
        threads = integer("threads", threads)
        if threads < 0:
            raise ValueError(f"threads must be 0 (every core) or more, not {threads}")
        if isinstance(measures, str):
            raise ValueError(f"measures must be a sequence of names, such as [{measures!r}], not one name")
        icoh, gpdc, icoh_p, gpdc_p, further = self._fitted.surrogates(
            self._n_freqs(n_freqs), float(alpha), integer("surrogates", surrogates), seed, threads, list(measures)
        )
        return SurrogateSignificance(
            float(alpha),
            int(surrogates),
            seed,
            icoh,
            gpdc,
            icoh_p,
            gpdc_p,
            {name: threshold for name, (threshold, _) in further.items()},
            {name: p for name, (_, p) in further.items()},
        )

    def icoh_threshold(self, n_freqs: int, alpha: float = 0.01) -> npt.NDArray[np.float64]:
        """The ``1 - alpha`` null threshold of :meth:`icoh` at every frequency and pair.

        The numbers of ``arflow-cli --significance asymptotic``'s
        ``NAME-iCoh-threshold.txt``; see :meth:`significance`.
        """
        return self.significance(n_freqs, alpha).icoh.threshold

    def gpdc_threshold(self, n_freqs: int, alpha: float = 0.01) -> npt.NDArray[np.float64]:
        """The ``1 - alpha`` null threshold of :meth:`gpdc` at every frequency and pair.

        The numbers of ``NAME-gPDC-threshold.txt``; see :meth:`significance`.
        """
        return self.significance(n_freqs, alpha).gpdc.threshold

    def stability(self) -> Stability:
        """The eigenvalues of the companion matrix ``[A_1 ... A_P; I 0]``.

        Returns
        -------
        Stability
            The eigenvalues, the largest modulus and whether it is below 1.
        """
        eigenvalues, largest, stable = self._fitted.stability()
        return Stability(np.asarray(eigenvalues, dtype=np.complex128), largest, stable)

    def whiteness(self, lags: Optional[int] = None) -> Whiteness:
        """The portmanteau test of the residuals (statsmodels' ``test_whiteness``, both forms).

        Parameters
        ----------
        lags : int, optional
            H, the lags tested: more than the order and fewer than ``nobs``.
            Default ``max(2 * order, 20)``.

        Returns
        -------
        Whiteness

        Raises
        ------
        ValueError
            For lags the test can't take.
        """
        return Whiteness(*self._fitted.whiteness(None if lags is None else integer("lags", lags)))

    def explained_variance(self) -> npt.NDArray[np.float64]:
        """The share of each series' variance that the model explains, ``1 - sigma_ii / var x_i``.

        Both over the fitted samples t = P+1 .. NT, each divided by NT.

        Returns
        -------
        ndarray, shape (n_series,)
        """
        return np.asarray(self._fitted.explained_variance(), dtype=np.float64)

    def residuals(self) -> npt.NDArray[np.float64]:
        """The residuals ``e(t) = x(t) - sum_k A_k x(t-k)`` of the centred samples, t = P+1 .. NT.

        Returns
        -------
        ndarray, shape (nobs, n_series)
        """
        return self._fitted.residuals()

    def _n_freqs(self, n_freqs: int) -> int:
        n = integer("n_freqs", n_freqs)
        most = _core.largest_spectra_frequencies()
        least = 1
        while 2 * least < self.order + 1:
            least *= 2
        if n < least or n > most or n & (n - 1):
            raise ValueError(
                f"n_freqs must be a power of two from {least} to {most} for a model of order {self.order}, not {n}"
            )
        return n

    def _measure(self, name: str, n_freqs: int) -> npt.NDArray[np.float64]:
        return self._fitted.measure(name, self._n_freqs(n_freqs))

    def _spectra(self, n_freqs: int) -> tuple[npt.NDArray[np.float64], npt.NDArray[np.float64]]:
        return self._fitted.spectra(self._n_freqs(n_freqs))


def fit(data: Any, order: int, *, axis: int = 0, fast: bool = False) -> Model:
    """Fit the MVAR model of the given order by least squares, as ``arflow-cli`` does.

    The column means are removed over all samples, there is no intercept, and
    the equations use the samples t = P+1 .. NT; the same as statsmodels'
    ``VAR(x - x.mean(0)).fit(order, trend='n')``, with ``sigma`` divided by
    NT instead of ``NT - P``.

    Parameters
    ----------
    data : array_like or Recording
        The samples: samples x series (time on axis 0, as statsmodels), or
        series x samples with ``axis=1`` (as MNE's ``get_data()``). A float64
        array of any memory layout is read in place; other real types are
        converted. A :class:`Recording` gives its channel names and sampling
        rate to the model.
    order : int
        P, at least 1.
    axis : int, default 0
        The axis of time.
    fast : bool, default False
        The fast fit for large recordings (``arflow-cli --fast``): the same
        model from normal equations in double through BLAS and LAPACK, every
        value within 1e-9 relative of the exact fit where the lagged
        covariance is well conditioned. The model's surrogates then use it
        too.

    Returns
    -------
    Model

    Raises
    ------
    ValueError
        For data that aren't a 2-D array of finite reals (the message gives
        the index of the first value that isn't finite), an order below 1, or
        too few samples for the order (the message gives the numbers).
    FloatingPointError
        When the lagged covariance is singular ("Failed partial inverse sweep# N",
        for example a constant series) or the arithmetic faults.

    Warns
    -----
    ModelWarning
        Each of its kinds, as ``arflow-cli`` says them: the model is not
        stable (:class:`UnstableModelWarning`), its residuals are not white
        (:class:`ResidualsNotWhiteWarning`), fewer than 10 samples per
        coefficient (:class:`FewObservationsWarning`), a trigger or
        annotation channel of a Recording among the series
        (:class:`EventChannelWarning`), and with ``fast=True`` an estimated
        relative error above 1e-6 (:class:`FastFitDigitsWarning`).

    Notes
    -----
    The fit runs without the GIL: fits in several Python threads run at once.
    """
    samples, channels, sampling_rate = as_samples(data, axis)
    fitted, found = _core.fit(samples, integer("order", order), axis, bool(fast), channels or [])
    warn_all(found, stacklevel=2)
    return Model(fitted, channels, sampling_rate)


def _read_only(array: npt.NDArray[np.float64]) -> npt.NDArray[np.float64]:
    array.flags.writeable = False
    return array
