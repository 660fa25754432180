"""Recordings through arflow.read_raw: the readers of arflow-cli, with its values."""

from __future__ import annotations

import subprocess

import numpy as np
import pytest

import arflow
from conftest import CLI, EXAMPLE, assert_written_as, model_file_tokens

EDF = EXAMPLE.with_suffix(".edf")


def test_the_same_model_as_arflow_cli_on_the_same_channels_and_window(tmp_path):
    subprocess.run([CLI, "--channels", "Cz,Fz,C3", "--start", "1", "--duration", "500s", "--order", "2",
                    "--outdir", str(tmp_path), str(EDF)], check=True, capture_output=True)
    recording = arflow.read_raw(EDF, channels=["Cz", "Fz", "C3"], start=1, duration="500s")
    assert recording.channels == ["Cz", "Fz", "C3"] and recording.sampling_rate == 250.0
    assert recording.data.shape == (500, 3)
    assert recording.types == ["eeg"] * 3 and recording.units == ["uV"] * 3
    model = arflow.fit(recording, 2)
    assert_written_as(np.concatenate([model.sigma.ravel(), model.coefs.ravel()]), model_file_tokens(tmp_path / "five_series"))


def write_brainvision(folder, samples, markers):
    """A BrainVision recording of 16-bit integers at 0.5 µV a step, 500 Hz."""
    header = ("Brain Vision Data Exchange Header File Version 1.0\n[Common Infos]\nDataFile=b.eeg\n"
              "MarkerFile=b.vmrk\nDataFormat=BINARY\nDataOrientation=MULTIPLEXED\nNumberOfChannels=3\n"
              "SamplingInterval=2000\n[Binary Infos]\nBinaryFormat=INT_16\n[Channel Infos]\n"
              "Ch1=Fz,,0.5,µV\nCh2=HEOG,,0.5,µV\nCh3=EOG R,,0.5,µV\n")
    (folder / "b.vhdr").write_text(header, encoding="utf-8")
    lines = "".join(f"Mk{k}={m}\n" for k, m in enumerate(markers, 1))
    (folder / "b.vmrk").write_text("Brain Vision Data Exchange Marker File, Version 1.0\n[Marker Infos]\n" + lines)
    np.asarray(samples, dtype="<i2").tofile(folder / "b.eeg")
    return folder / "b.vhdr"


def test_a_brainvision_recording_with_its_units_types_and_events(tmp_path):
    digital = np.arange(600, dtype=np.int64).reshape(200, 3) * 7 - 2000
    path = write_brainvision(tmp_path, digital, ["Stimulus,S  1,20,1,0", "Comment,eyes\\1 open,50,10,0"])
    recording = arflow.read_raw(path)
    np.testing.assert_array_equal(recording.data, digital * 0.5)
    assert recording.channels == ["Fz", "HEOG", "EOG R"] and recording.types == ["eeg", "eeg", "eog"]
    assert recording.units == ["µV"] * 3 and recording.sampling_rate == 500.0
    assert recording.events == [arflow.Event(19, 1, "Stimulus/S  1"), arflow.Event(49, 10, "Comment/eyes, open")]
    assert arflow.read_raw(path, channels="eog").channels == ["EOG R"]
    assert arflow.read_raw(path, channels="Fz-HEOG", start="10s").data.shape == (190, 2)


def test_refusals(tmp_path):
    with pytest.raises(ValueError, match="is a recording, not arflow's plain text: read it with arflow.read_raw"):
        arflow.read(EDF)
    with pytest.raises(FileNotFoundError, match="no such file"):
        arflow.read_raw(tmp_path / "gone.edf")
    with pytest.raises(ValueError, match="plain text is no recording; read it with arflow.read"):
        arflow.read_raw(EXAMPLE)
    with pytest.raises(ValueError, match="the closest names in the file are Fz, Cz, Pz"):
        arflow.read_raw(EDF, channels="Oz")
    with pytest.raises(ValueError, match="EEGLAB set"):
        arflow.read_raw(tmp_path / "x.set")
