"""Recordings in: arflow's sample files and MNE's objects."""

from __future__ import annotations

import os
import sys
from dataclasses import dataclass, field
from typing import Any, Optional, Sequence, Union

import numpy as np
import numpy.typing as npt

from . import _core
from ._data import integer


@dataclass(frozen=True)
class Event:
    """An event of a recording: where it begins and how long it lasts, in samples.

    Attributes
    ----------
    onset : int
        The sample where it begins, from 0 at the recording's first.
    duration : int
        Its length in samples, 0 for a moment.
    description : str
        What the file calls it: an annotation's text, a trigger code
        (``"5"``), a BrainVision marker's ``"type/description"``, an EEGLAB
        event's type (``"7.0"`` for a numeric one, as MNE names it).
    """

    onset: int
    duration: int
    description: str


@dataclass
class Recording:
    """Samples of several series with their names and sampling rate.

    :func:`fit` and :func:`select_order` take a Recording in place of an
    array; the model keeps its names and rate.

    Attributes
    ----------
    data : ndarray of float64, shape (n_samples, n_series)
        The samples, time on axis 0.
    channels : list of str
        The name of each series. Default: their numbers ``"1"``, ``"2"``, ...,
        the labels of arflow's tables.
    sampling_rate : float or None
        The sampling rate in Hz, None when unknown.
    events : list of Event
        The recording's events (EDF+ annotations, the code changes of a
        trigger channel, BrainVision markers, EEGLAB events), in the order
        of the file.
    units : list of str
        The physical unit of each series as its file states it (``"µV"``,
        ``"uV"``, ``"V"``), ``""`` where it states none. Default: all ``""``.
    types : list of str
        The type of each series: ``"eeg"``, ``"eog"``, ``"ecg"``, ``"emg"``,
        ``"stim"`` or ``"misc"``. Default: all ``"misc"``.
    trial_lengths : list of int
        Trials: the length of each, the data holding them one after another
        (:func:`from_mne` of ``Epochs``); :func:`fit` pools one model over
        them. Default: empty, one recording.
    """

    data: npt.NDArray[np.float64]
    channels: list[str] = field(default_factory=list)
    sampling_rate: Optional[float] = None
    units: list[str] = field(default_factory=list)
    types: list[str] = field(default_factory=list)
    events: list["Event"] = field(default_factory=list)
    trial_lengths: list[int] = field(default_factory=list)

    def __post_init__(self) -> None:
        self.data = np.asarray(self.data, dtype=np.float64)
        if self.data.ndim != 2:
            raise ValueError(f"a Recording's data must be 2-D, samples x series, not {self.data.ndim}-D")
        if not self.channels:
            self.channels = [str(i) for i in range(1, self.data.shape[1] + 1)]
        if len(self.channels) != self.data.shape[1]:
            raise ValueError(f"{len(self.channels)} channel names for {self.data.shape[1]} series")
        if not self.units:
            self.units = [""] * self.data.shape[1]
        if not self.types:
            self.types = ["misc"] * self.data.shape[1]
        if len(self.units) != self.data.shape[1] or len(self.types) != self.data.shape[1]:
            raise ValueError(
                f"{len(self.units)} units and {len(self.types)} types for {self.data.shape[1]} series"
            )
        self.trial_lengths = [int(length) for length in self.trial_lengths]
        if self.trial_lengths and sum(self.trial_lengths) != self.data.shape[0]:
            raise ValueError(f"trial lengths of {sum(self.trial_lengths)} samples for {self.data.shape[0]} samples")
        if self.sampling_rate is not None:
            self.sampling_rate = float(self.sampling_rate)
            if not self.sampling_rate > 0 or not np.isfinite(self.sampling_rate):
                raise ValueError(f"the sampling rate must be a positive number of Hz, not {self.sampling_rate}")

    @property
    def n_samples(self) -> int:
        """The number of samples."""
        return int(self.data.shape[0])

    @property
    def n_series(self) -> int:
        """The number of series."""
        return int(self.data.shape[1])


def read(
    path: Union[str, "os.PathLike[str]"],
    series: Optional[int] = None,
    samples: Optional[int] = None,
    sampling_rate: Optional[float] = None,
) -> Recording:
    """Read a sample file of arflow's plain-text format, as ``arflow-cli`` reads it.

    One line per sample, the values of the series separated by blanks; what
    follows the last series' value on a line is skipped, and a row may run
    over several lines (the README's section "The input file").

    Parameters
    ----------
    path : str or path-like
        The sample file.
    series : int, optional
        The number of series. Default: the number of values on the first line
        that holds any (give it for files whose rows run over several lines).
    samples : int, optional
        The number of samples to read. Default: all, counted as
        ``arflow-cli --samples 0`` counts them (the values up to the first
        token that isn't a number, divided by ``series``).
    sampling_rate : float, optional
        The sampling rate in Hz, which the format doesn't hold.

    Returns
    -------
    Recording
        The samples, the channels named ``"1"`` .. ``"n"`` and the rate given.

    Raises
    ------
    OSError
        When the file can't be opened or read (FileNotFoundError,
        IsADirectoryError, PermissionError, ...).
    ValueError
        For a file that isn't in the format, naming the line and the token,
        for example ``s.txt, line 3: "ch1" is not a number``, or for a
        ``series`` or ``samples`` below 1.
    FloatingPointError
        For a value beyond the range of double ("Floating point overflow").
    """
    name = os.fspath(path)
    if _core.input_format(name) != "text":
        raise ValueError(f"{name} is a recording, not arflow's plain text: read it with arflow.read_raw")
    # Opened here for the system's own refusal (FileNotFoundError, ...).
    with open(name, "rb"):
        pass
    series = _core.first_line_values(name) if series is None else integer("series", series)
    if series < 1:
        raise ValueError(f"series must be at least 1, not {series}")
    count = 0
    if samples is not None:
        count = integer("samples", samples)
        if count < 1:
            raise ValueError(f"samples must be at least 1, not {count}")
    data = _core.read_samples(name, series, count)
    return Recording(data, sampling_rate=sampling_rate)


def read_raw(
    path: Union[str, "os.PathLike[str]"],
    channels: Union[None, str, Sequence[str]] = None,
    start: Union[None, float, str] = None,
    duration: Union[None, float, str] = None,
    format: Optional[str] = None,
) -> Recording:
    """Read a recording through the readers of ``arflow-cli``, with the same values.

    EDF, EDF+, BDF, BDF+ and BrainVision by arflow's own readers, EEGLAB
    sets through matio and GDF and the other formats of BioSig in a child
    process, CSV and TSV with a header of channel names (the README's
    section "Reading recordings").

    Parameters
    ----------
    path : str or path-like
        The recording (for BrainVision, its ``.vhdr`` header; for EEGLAB,
        its ``.set``, with the ``.fdt`` beside it where it has one).
    channels : str or list of str, optional
        As ``--channels``: names, numbers from 1, ranges (``"1-8"``,
        ``"A1-A8"``) and types (``"eeg"``, ``"stim"``, ...). Default: every
        channel but the trigger channels.
    start, duration : float or str, optional
        The window, as ``--start`` and ``--duration``: seconds, or samples
        as ``"640s"``. Default: the whole recording.
    format : str, optional
        As ``--format``. Default: from the extension.

    Returns
    -------
    Recording
        The samples (samples x channels) in each channel's unit as the file
        states it, the channels' names, types and units, the rate, and the
        events of the whole recording (onsets from its first sample).

    Raises
    ------
    FileNotFoundError
        When there is no such file.
    ValueError
        For a file that can't be read as its format, a choice that doesn't
        fit it, plain text (which :func:`read` reads), or a part of an
        epoched EEGLAB set (``start`` or ``duration``), which is taken whole:
        its epochs come back one after another, with their ``trial_lengths``.
    """
    if channels is not None and not isinstance(channels, str):
        channels = ",".join(channels)
    texts = ["" if value is None else (value if isinstance(value, str) else repr(float(value))) for value in (start, duration)]
    try:
        data, names, types, units, rate, events, lengths = _core.read_recording(
            os.fspath(path), format or "", channels or "", texts[0], texts[1]
        )
    except OSError as missing:
        raise FileNotFoundError(str(missing)) from None
    return Recording(data, names, rate, units, types, [Event(*event) for event in events], trial_lengths=lengths)


def from_mne(inst: Any, picks: Any = None) -> Recording:
    """The samples of an MNE ``Raw`` or ``Epochs`` object, with its channel names and sampling rate.

    Parameters
    ----------
    inst : mne.io.BaseRaw or mne.BaseEpochs
        A continuous recording (``mne.io.RawArray``, ``mne.io.read_raw_*``),
        or epochs, each one trial of one model pooled over them (their
        ``get_data()``, baseline and all, as MNE gives it).
    picks : str, list, slice or None
        The channels, as MNE's ``picks`` (names, indices, channel types).
        None: the good data channels, MNE's default for analyses (stimulus
        channels and channels marked bad are left out).

    Returns
    -------
    Recording
        The samples as ``inst.get_data(picks)`` gives them, converted in
        nothing (in MNE's SI units, volts for EEG), samples x series, the names
        of the channels picked, ``info['sfreq']``, each channel's unit as MNE
        keeps it (``"V"`` for EEG, ``"T"`` and ``"T/m"`` for MEG, ``""`` for
        others) and its MNE type (``"eeg"``, ``"eog"``, ...). Of ``Epochs``,
        the epochs one after another, with their ``trial_lengths``.

    Raises
    ------
    TypeError
        For anything that isn't an MNE Raw or Epochs object.
    """
    mne = sys.modules.get("mne")
    epochs = mne is not None and isinstance(inst, mne.BaseEpochs)
    if mne is None or not (epochs or isinstance(inst, mne.io.BaseRaw)):
        raise TypeError(
            f"from_mne takes an MNE Raw object (mne.io.BaseRaw) or Epochs (mne.BaseEpochs), not {type(inst).__name__}"
        )
    chosen = _picks_to_idx(inst.info, picks, none="data", exclude="bads")
    data = inst.get_data(picks=chosen)
    units = [_MNE_UNITS.get(int(inst.info["chs"][i]["unit"]), "") for i in chosen]
    types = inst.get_channel_types(picks=chosen)
    names = [inst.ch_names[i] for i in chosen]
    rate = float(inst.info["sfreq"])
    if epochs:
        lengths = [data.shape[2]] * data.shape[0]
        samples = data.transpose(0, 2, 1).reshape(-1, data.shape[1])
        return Recording(samples, names, rate, units, types, trial_lengths=lengths)
    return Recording(data.T, names, rate, units, types)


# The units of MNE's channels (FIFF unit codes) that name a physical unit.
_MNE_UNITS = {107: "V", 112: "T", 201: "T/m", 202: "Am"}


def _picks_to_idx(info: Any, picks: Any, none: str, exclude: str) -> Any:
    # MNE's own reading of picks, so that every form it takes means here what
    # it means there; it moved between MNE's releases.
    try:
        from mne._fiff.pick import _picks_to_idx as picks_to_idx
    except ImportError:
        from mne.io.pick import _picks_to_idx as picks_to_idx
    return picks_to_idx(info, picks, none=none, exclude=exclude)
