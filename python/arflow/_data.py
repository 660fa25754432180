"""The samples that the fit and the order table take, as the analysis takes them."""

from __future__ import annotations

import operator
from typing import TYPE_CHECKING, Any, Optional

import numpy as np
import numpy.typing as npt

if TYPE_CHECKING:
    from ._recording import Recording

_INT32_MAX = 2**31 - 1


def as_samples(data: Any, axis: int) -> tuple[npt.NDArray[np.float64], Optional[list[str]], Optional[float]]:
    """Return the samples as a float64 view, samples x series, with the names and rate they carry.

    A float64 array of any layout comes back without a copy (transposed when
    ``axis=1``); other real types are converted. A Recording gives its data,
    its channel names and its sampling rate.
    """
    samples, channels, rate, lengths = as_trials(data, axis)
    if len(lengths) > 1:
        raise ValueError("these data are trials; this function takes one recording")
    return samples, channels, rate


def as_trials(
    data: Any, axis: int
) -> tuple[npt.NDArray[np.float64], Optional[list[str]], Optional[float], list[int]]:
    """As :func:`as_samples`, and trials too: the samples of every trial one after another, and their lengths.

    A 3-D array is trials x samples x series (trials x series x samples with
    ``axis=1``, as MNE's ``Epochs.get_data()``), a list or tuple of 2-D arrays
    one trial each, of any lengths; a Recording gives its trial lengths. One
    recording has no lengths.
    """
    from ._recording import Recording

    axis = integer("axis", axis)
    if axis not in (0, 1):
        raise ValueError(f"axis must be 0 (samples x series) or 1 (series x samples), not {axis}")
    if isinstance(data, Recording):
        if axis != 0:
            raise ValueError("a Recording holds its data as samples x series: leave axis at 0")
        return data.data, list(data.channels), data.sampling_rate, list(data.trial_lengths)
    if isinstance(data, (list, tuple)) and data and all(np.ndim(trial) == 2 for trial in data):
        trials = [_two_dimensional(trial, axis) for trial in data]
        widths = {trial.shape[1] for trial in trials}
        if len(widths) > 1:
            raise ValueError(f"the trials must have the same series, not {sorted(widths)} of them")
        return np.concatenate(trials), None, None, [trial.shape[0] for trial in trials]
    array = _real(data)
    if array.ndim == 3:
        trials = array if axis == 0 else array.transpose(0, 2, 1)
        return trials.reshape(-1, trials.shape[2]), None, None, [trials.shape[1]] * trials.shape[0]
    return _two_dimensional(array, axis), None, None, []


def _real(data: Any) -> npt.NDArray[np.float64]:
    array = np.asarray(data)
    if array.dtype.kind not in "biuf":
        raise ValueError(f"the data must be real numbers, not {array.dtype}")
    return np.asarray(array, dtype=np.float64)


def _two_dimensional(data: Any, axis: int) -> npt.NDArray[np.float64]:
    array = _real(data)
    if array.ndim != 2:
        raise ValueError(
            f"the data must be a 2-D array (samples x series, or series x samples with axis=1), not {array.ndim}-D"
        )
    return array if axis == 0 else array.T


def integer(name: str, value: Any) -> int:
    """``value`` as an int within the analysis's counts, or a ValueError naming it."""
    try:
        number = operator.index(value)
    except TypeError:
        raise ValueError(f"{name} must be a whole number, not {value!r}") from None
    if not -_INT32_MAX <= number <= _INT32_MAX:
        raise ValueError(f"{name} must be at most {_INT32_MAX}, not {number}")
    return number
