"""Recordings through arflow.read_raw: the readers of arflow-cli, with its values."""

from __future__ import annotations

import re
import subprocess
import sys
from pathlib import Path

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
    with pytest.raises(ValueError, match="the data of an EEGLAB set, which arflow doesn't read: give the set"):
        arflow.read_raw(tmp_path / "x.fdt")


def eeglab_set(folder: Path, version: str, layout: str, data: str, trials: int) -> Path:
    """An EEGLAB set as tests/reference/eeglab_set.py writes it (4 channels at 250 Hz, the first with a sample
    of 3e38)."""
    pytest.importorskip("scipy.io")
    if version == "v7.3":
        pytest.importorskip("h5py")
    sys.path.insert(0, str(Path(__file__).parents[1] / "reference"))
    import eeglab_set as writer
    path = folder / "s.set"
    writer.main(version, layout, data, str(trials), str(path))
    return path


def test_an_eeglab_set_gives_the_model_of_arflow_cli(tmp_path):
    path = eeglab_set(tmp_path, "v7.3", "top", "fdt", 1)
    channels = ["Cz", "HEOG", "x 1"]
    subprocess.run([CLI, "--channels", ",".join(channels), "--order", "2", "--outdir", str(tmp_path), str(path)],
                   check=True, capture_output=True)
    recording = arflow.read_raw(path, channels=channels)
    assert recording.channels == channels and recording.sampling_rate == 250.0 and recording.data.shape == (300, 3)
    assert recording.types == ["eeg", "eog", "eeg"] and recording.units == ["µV"] * 3
    assert recording.events[:3] == [arflow.Event(0, 0, "square"), arflow.Event(19, 5, "rt"), arflow.Event(101, 0, "7.0")]
    model = arflow.fit(recording, 2)
    assert_written_as(np.concatenate([model.sigma.ravel(), model.coefs.ravel()]), model_file_tokens(tmp_path / "s"))


def test_an_epoched_set_is_one_model_over_its_epochs_taken_whole(tmp_path):
    path = eeglab_set(tmp_path, "v6", "struct", "set", 3)
    channels = ["Cz", "HEOG", "x 1"]
    subprocess.run([CLI, "--channels", ",".join(channels), "--order", "2", "--outdir", str(tmp_path), str(path)],
                   check=True, capture_output=True)
    recording = arflow.read_raw(path, channels=channels)
    assert recording.trial_lengths == [50] * 3 and recording.data.shape == (150, 3)
    pooled = arflow.fit(recording, 2)
    assert pooled.trial_lengths == [50] * 3
    assert_written_as(np.concatenate([pooled.sigma.ravel(), pooled.coefs.ravel()]), model_file_tokens(tmp_path / "s"))
    assert np.array_equal(arflow.fit(recording.data.reshape(3, 50, 3), 2).coefs, pooled.coefs)
    message = ("the recording holds 3 epochs of 50 samples each, which are fitted whole, one trial after another: "
               "leave out --start and --duration and take all 150 samples")
    with pytest.raises(ValueError, match=re.escape(message)):
        arflow.read_raw(path, channels=channels, start="10s")
    run = subprocess.run([CLI, "--channels", ",".join(channels), "--order", "2", "--duration", "100s", str(path)],
                         capture_output=True, text=True)
    assert (run.returncode, run.stderr) == (1, f"{path}: {message}\n")
    listed = subprocess.run([CLI, "--list-events", str(path)], capture_output=True, text=True, check=True)
    assert listed.stdout.endswith("0.324\t0.012\trt\n0.44\t0\tsquare\ndescription\tcount\nrt\t1\nsquare\t3\n")
