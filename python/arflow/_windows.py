"""Connectivity over time: a model at every position of a sliding window, as ``arflow-cli --window`` fits them."""

from __future__ import annotations

import math
from pathlib import Path
from typing import Any, Optional, Union

import numpy as np
import numpy.typing as npt
import xarray as xr

from . import _core
from ._data import as_trials, integer
from ._warnings import warn_all

Span = Union[int, float, str]


def _samples_of(name: str, span: Span, rate: Optional[float]) -> int:
    """A window or step as samples: "640s" is 640 samples, a number is seconds where the rate is known, else samples."""
    if isinstance(span, str):
        if not span.endswith("s") or not span[:-1].isdigit():
            raise ValueError(f'{name} "{span}": give samples as "640s", or a number')
        return integer(name, int(span[:-1]))
    if rate is None:
        if not float(span).is_integer():
            raise ValueError(f"{name} {span!r}: the data state no sampling rate, so give a whole number of samples")
        return integer(name, int(span))
    if not math.isfinite(span) or span <= 0:
        raise ValueError(f"{name} must be a positive number of seconds, not {span!r}")
    return integer(name, round(span * rate))


class WindowModels:
    """The models of every window and their measures over time; see :func:`fit_windows`.

    Attributes
    ----------
    order : int
        The order of every window.
    window, step : int
        The samples of each window, and between window starts.
    sampling_rate : float or None
        Hz, None when unknown.
    channels : list of str
        The names of the series.
    times : ndarray, shape (n_windows,)
        The window centres: the middle of the span each covers, in s (in
        samples without a rate); over ``Epochs``, from their event.
    first_sample : ndarray of int64, shape (n_windows,)
        Each window's first sample, 0-based in the data (over trials, in each trial).
    n_trials : int
        The trials each window pools; 1 for a continuous recording.
    sigma : ndarray, shape (n_windows, n_series, n_series)
        Each window's noise covariance.
    coefs : ndarray, shape (n_windows, order, n_series, n_series)
        Each window's A_1 .. A_P: ``coefs[w, k - 1, i, j]`` the weight of
        series j at lag k in the equation of series i.
    largest_modulus : ndarray, shape (n_windows,)
        The largest modulus of each window's companion eigenvalues (below 1: stable).
    icoh, gpdc : xarray.DataArray
        Dimensions (time, frequency, target, source), coordinates ``time``
        (as ``times``), ``frequency`` (Hz where the rate is known, else
        cycles per sample), ``target`` and ``source`` (the channels):
        ``gpdc.sel(target="Cz", source="Fz")`` is the influence of Fz on Cz
        over time and frequency.
    icoh_threshold, icoh_p, gpdc_threshold, gpdc_p : xarray.DataArray or None
        With ``alpha``: the asymptotic threshold and p-value of every point,
        in the same layout.
    """

    def __init__(self, found: dict, samples: npt.NDArray[np.float64], settings: dict, channels: list[str],
                 named: bool, sampling_rate: Optional[float]):
        self._samples = samples
        self._settings = settings
        self._named = named
        self.order: int = found["order"]
        self.window: int = settings["length"]
        self.step: int = settings["step"]
        self.sampling_rate = sampling_rate
        self.channels = channels
        self.times: npt.NDArray[np.float64] = found["times"]
        self.first_sample: npt.NDArray[np.int64] = found["first_sample"]
        self.sigma: npt.NDArray[np.float64] = found["sigma"]
        self.coefs: npt.NDArray[np.float64] = found["coefs"]
        self.largest_modulus: npt.NDArray[np.float64] = found["largest_modulus"]
        self.n_trials: int = max(1, len(settings["trial_lengths"]))
        n_freqs = settings["n_freqs"]
        cycles = np.arange(n_freqs) / (2 * n_freqs)
        coords = {
            "time": self.times,
            "frequency": cycles * sampling_rate if sampling_rate is not None else cycles,
            "target": channels,
            "source": channels,
        }

        def array(name: str) -> Optional[xr.DataArray]:
            if name not in found:
                return None
            return xr.DataArray(found[name], coords=coords, dims=("time", "frequency", "target", "source"),
                                name=name, attrs={"frequency_unit": "Hz" if sampling_rate else "cycles per sample"})

        self.icoh = array("icoh")
        self.gpdc = array("gpdc")
        self.icoh_threshold = array("icoh_threshold")
        self.icoh_p = array("icoh_p")
        self.gpdc_threshold = array("gpdc_threshold")
        self.gpdc_p = array("gpdc_p")

    def save(self, path: Union[str, Path]) -> list[str]:
        """Write the files of ``arflow-cli --window`` with their names made from ``path``.

        ``save("results/subject1")`` writes ``results/subject1-iCoh.nc``,
        ``-gPDC.nc`` (MNE-Connectivity's ``SpectroTemporalConnectivity``
        files), ``-models.nc``, with ``alpha`` the threshold and p-value
        files, and last ``-model.json``, replaced whole or not at all: the
        same bytes as ``arflow-cli`` writes for the same samples. The windows
        are computed again as they are written, so that memory doesn't grow
        with them. Returns the paths written.
        """
        settings = dict(self._settings, base=str(path))
        found = _core.fit_windows(self._samples, axis=0, channels=self.channels if self._named else [],
                                  rate=self.sampling_rate, **settings)
        return list(found["written"])


def fit_windows(data: Any, order: Union[int, str], window: Span, step: Optional[Span] = None, *, n_freqs: int = 64,
                axis: int = 0, alpha: Optional[float] = None, fdr: bool = False,
                demean: str = "trial") -> WindowModels:
    """A model at every position of a sliding window, over a recording or time-locked to trials (``arflow-cli --window``).

    Each window's normal equations are summed from blocks of samples whose
    lag products are computed once, and solved as ``fit(..., fast=True)``
    solves them: every window's model equals a fast fit of that window's own
    samples (its own means removed) to 1e-9 relative. The windows run on
    every core, with the same values for any number of threads.

    Over trials of one length, the windows are time-locked to them: each
    window pools the same span of every trial, every lag inside its own
    trial and window, and equals ``fit(..., fast=True)`` of that span cut
    from every trial.

    Parameters
    ----------
    data : array_like, Recording, mne.io.Raw or mne.Epochs
        As for :func:`fit`, trials too (a 3-D array, a list of 2-D arrays of
        one length, a Recording with ``trial_lengths``, MNE ``Epochs``); MNE
        objects go through :func:`from_mne`. The times of ``Epochs`` count
        from their event (``tmin``), those of other trials from their first
        sample.
    order : int or "auto"
        The one order of every window, or "auto" to choose it once on the
        whole record by AIC.
    window, step : int, float or str
        In seconds where the data state a rate, else in samples; a string
        ``"640s"`` is samples in any case. ``step`` defaults to ``window``.
        A window too short for the model is refused, naming the shortest.
    n_freqs : int, default 64
        The frequencies from zero up to one step below Nyquist.
    axis : int, default 0
        The axis of time of an array.
    alpha : float or None
        Also the asymptotic thresholds and p-values at this level.
    fdr : bool, default False
        With ``alpha``, Benjamini-Hochberg over windows x pairs x
        frequencies (in the files' record; the p-values are in ``icoh_p``
        and ``gpdc_p``).
    demean : str, default "trial"
        How trials are centred, as for :func:`fit`; each trial's window then
        has its own means removed, unless ``"none"``.

    Returns
    -------
    WindowModels

    Raises
    ------
    ValueError
        For data as :func:`fit` refuses them, trials of different lengths, a
        window too short for the model or longer than the data (or trial).
    """
    trial_start = 0
    if hasattr(data, "info") and hasattr(data, "get_data"):
        from ._recording import from_mne

        if hasattr(data, "tmin"):
            trial_start = round(data.tmin * data.info["sfreq"])
        data = from_mne(data)
    samples, channels, sampling_rate, lengths = as_trials(data, axis)
    samples = np.array(samples, dtype=np.float64, copy=True)
    names = channels or [str(j + 1) for j in range(samples.shape[1])]
    length = _samples_of("window", window, sampling_rate)
    settings = {
        "order": None if order == "auto" else integer("order", order),
        "length": length,
        "step": length if step is None else _samples_of("step", step, sampling_rate),
        "n_freqs": integer("n_freqs", n_freqs),
        "alpha": None if alpha is None else float(alpha),
        "fdr": bool(fdr),
        "trial_lengths": lengths,
        "demean": str(demean),
        "trial_start": trial_start,
    }
    found = _core.fit_windows(samples, axis=0, channels=channels or [], rate=sampling_rate, base="", **settings)
    warn_all(found["warnings"], stacklevel=2)
    return WindowModels(found, samples, settings, names, bool(channels), sampling_rate)
