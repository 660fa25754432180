"""MNE's objects in: a RawArray of the example with names and a rate, picks, Epochs as trials."""

from __future__ import annotations

import numpy as np
import pytest

import arflow

mne = pytest.importorskip("mne")

NAMES = ["Fp1", "Fp2", "C3", "C4", "Oz"]


@pytest.fixture(scope="module")
def raw(example_samples):
    info = mne.create_info(NAMES + ["STI"], sfreq=256.0, ch_types=["eeg"] * 5 + ["stim"], verbose=False)
    data = np.vstack([example_samples.T, np.zeros(len(example_samples))])
    return mne.io.RawArray(data, info, verbose=False)


def test_a_raw_array_round_trip(raw, example, example_samples):
    recording = arflow.from_mne(raw)
    # The stimulus channel is no data channel: left out, as MNE's analyses leave it.
    assert recording.channels == NAMES and recording.sampling_rate == 256.0
    # MNE's own unit, nothing converted.
    assert recording.units == ["V"] * 5 and recording.types == ["eeg"] * 5
    np.testing.assert_array_equal(recording.data, example_samples)
    model = arflow.fit(recording, 3)
    assert model.channels == NAMES and model.sampling_rate == 256.0
    np.testing.assert_array_equal(model.coefs, arflow.fit(example_samples, 3).coefs)
    assert model.frequencies(128)[32] == 32.0  # 32 / 256 cycles per sample at 256 Hz


def test_picks_and_bad_channels(raw, example_samples):
    picked = arflow.from_mne(raw, picks=["C3", "Fp2"])
    assert picked.channels == ["C3", "Fp2"]
    np.testing.assert_array_equal(picked.data, example_samples[:, [2, 1]])
    marked = raw.copy()
    marked.info["bads"] = ["C4"]
    assert arflow.from_mne(marked).channels == ["Fp1", "Fp2", "C3", "Oz"]


def test_epochs_are_trials_and_other_objects_are_refused(raw, example_samples):
    epochs = mne.make_fixed_length_epochs(raw, duration=1.0, preload=True, verbose=False)
    recording = arflow.from_mne(epochs)
    assert recording.trial_lengths == [256] * 7 and recording.channels == NAMES
    np.testing.assert_array_equal(recording.data, example_samples[:7 * 256])
    with pytest.raises(TypeError, match="from_mne takes an MNE Raw object"):
        arflow.from_mne(np.zeros((10, 2)))
