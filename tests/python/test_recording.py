"""Reading sample files into a Recording, and the Recording itself."""

from __future__ import annotations

import re

import numpy as np
import pytest

import arflow


def write(tmp_path, text: bytes, name: str = "s.txt") -> str:
    path = tmp_path / name
    path.write_bytes(text)
    return str(path)


def test_reads_the_example(example, example_samples):
    recording = arflow.read(example)
    assert recording.data.shape == (2000, 5) and recording.data.dtype == np.float64
    assert recording.channels == ["1", "2", "3", "4", "5"] and recording.sampling_rate is None
    np.testing.assert_allclose(recording.data, example_samples, rtol=1e-15, atol=0)


@pytest.mark.parametrize(
    "text, options, expected",
    [
        (b"\r\n  \n1 2 3\r\n4 5 6\r7 8 9\n", {}, [[1, 2, 3], [4, 5, 6], [7, 8, 9]]),
        (b"1 2\t3 -- a remark\n4 5 6\n", {"samples": 2}, [[1, 2, 3], [4, 5, 6]]),
        (b"1 2\n3\n4 5 6\n", {"series": 3}, [[1, 2, 3], [4, 5, 6]]),
        (b"1 2 3 4 5 6\n", {"series": 3, "samples": 1}, [[1, 2, 3]]),
        (b"1 2\n3 4\n\x1a5 6\n", {}, [[1, 2], [3, 4]]),
    ],
)
def test_series_from_the_first_line_and_samples_counted(tmp_path, text, options, expected):
    np.testing.assert_array_equal(arflow.read(write(tmp_path, text), **options).data, expected)


def test_refusals_of_files(tmp_path):
    with pytest.raises(FileNotFoundError):
        arflow.read(tmp_path / "missing.txt")
    with pytest.raises(IsADirectoryError):
        arflow.read(tmp_path)
    cases = [
        (b"ch1 ch2\n1 2\n", {}, ValueError, 'line 1: "ch1" is not a number'),
        (b"1 2\n3 4\n5 x\n", {"samples": 3}, ValueError, 'line 3: "x" is not a number'),
        (b"1 2\n3 4\n", {"samples": 3}, ValueError, "line 2: the file ends before row 3, column 1"),
        (b"1 2\n3 4\n", {"series": 5}, ValueError, "fewer values than series (5)"),
        (b"\n \n", {}, ValueError, "the file holds no values"),
        (b"1 2\n", {"series": 0}, ValueError, "series must be at least 1, not 0"),
        (b"1 2\n", {"samples": -1}, ValueError, "samples must be at least 1, not -1"),
        (b"1 2\n3 1e999\n", {}, FloatingPointError, "Floating point overflow"),
    ]
    for text, options, error, message in cases:
        path = write(tmp_path, text)
        with pytest.raises(error, match=re.escape(message)) as refusal:
            arflow.read(path, **options)
        if "line" in message:
            assert str(refusal.value).startswith(path + ", line"), text


def test_a_recording_holds_names_and_rate():
    recording = arflow.Recording(np.ones((10, 2), dtype=np.float32), ["Fz", "Cz"], 250)
    assert recording.data.dtype == np.float64 and recording.sampling_rate == 250.0
    assert (recording.n_samples, recording.n_series) == (10, 2)
    with pytest.raises(ValueError, match="3 channel names for 2 series"):
        arflow.Recording(np.ones((10, 2)), ["a", "b", "c"])
    with pytest.raises(ValueError, match="sampling rate"):
        arflow.Recording(np.ones((10, 2)), sampling_rate=0)


def test_a_model_keeps_the_names_and_rate_of_its_recording(example_samples):
    names = ["O1", "O2", "P3", "P4", "Cz"]
    model = arflow.fit(arflow.Recording(example_samples, names, 128.0), 2)
    assert model.channels == names and model.sampling_rate == 128.0
    assert arflow.fit(example_samples, 2).channels is None
    with pytest.raises(ValueError, match="leave axis at 0"):
        arflow.fit(arflow.Recording(example_samples), 2, axis=1)
