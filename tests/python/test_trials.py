"""Many trials, one model: the pooled fit against numpy's stacked least squares, the same model by every
way in (arflow-cli --trials, a 3-D array, a list, MNE Epochs), and trials cut from events as MNE cuts them."""

from __future__ import annotations

import json
import subprocess
import warnings

import numpy as np
import pytest

import arflow
from conftest import CLI, assert_written_as, model_file_tokens


def centred(trials: list[np.ndarray], demean: str) -> list[np.ndarray]:
    if demean == "ensemble":
        evoked = np.mean(trials, axis=0)
        trials = [trial - evoked for trial in trials]
    if demean in ("trial", "ensemble"):
        trials = [trial - trial.mean(axis=0) for trial in trials]
    return trials


def stacked_least_squares(trials: list[np.ndarray], order: int, demean: str):
    """The stacked design of SCoT and MNE-Connectivity's avg-epochs: every trial's rows t = P+1..n with their
    own P lags beside them, one lstsq; sigma the residual sum of squares over the samples of all trials."""
    trials = centred(trials, demean)
    current = np.vstack([trial[order:] for trial in trials])
    past = np.vstack([np.hstack([trial[order - k:len(trial) - k] for k in range(1, order + 1)]) for trial in trials])
    solution, *_ = np.linalg.lstsq(past, current, rcond=None)
    residuals = current - past @ solution
    n_series = trials[0].shape[1]
    coefs = solution.T.reshape(n_series, order, n_series).transpose(1, 0, 2)
    return coefs, residuals.T @ residuals / sum(len(trial) for trial in trials), residuals


def simulated_trials(n_series: int, lengths: list[int], seed: int) -> list[np.ndarray]:
    """Trials of a stable process with a link from each series to the next, and offsets of their own."""
    rng = np.random.default_rng(seed)
    trials = []
    for n in lengths:
        noise = rng.standard_normal((n + 50, n_series))
        x = np.zeros_like(noise)
        for t in range(1, n + 50):
            x[t] = 0.5 * x[t - 1] + 0.3 * np.roll(x[t - 1], 1) + noise[t]
        trials.append(x[50:] + rng.normal(0, 3, n_series))
    return trials


def relative(a: np.ndarray, b: np.ndarray) -> float:
    return float(np.max(np.abs(a - b)) / np.max(np.abs(b)))


@pytest.mark.parametrize(
    "n_series, order, lengths, demean",
    [
        (2, 1, [40], "trial"),
        (2, 1, [8] * 300, "ensemble"),
        (3, 2, [60, 45, 90, 33], "none"),
        (4, 5, [50] * 40, "trial"),
        (5, 3, [120, 64, 77, 200, 95, 31, 150], "trial"),
        (8, 10, [150] * 12, "ensemble"),
        (6, 4, [40 + 3 * k for k in range(60)], "none"),
        (16, 2, [100] * 10, "trial"),
        (16, 6, [90, 130, 110, 140, 100, 120, 95], "trial"),
        (12, 10, [200] * 6, "none"),
        # Trials shorter than 2P + 1, whose lagged sums the fast fit forms directly.
        (3, 10, [15, 12, 30, 11] * 5, "trial"),
    ],
)
def test_the_pooled_fit_is_numpys_stacked_least_squares(n_series, order, lengths, demean):
    trials = simulated_trials(n_series, lengths, seed=n_series * 100 + order)
    coefs, sigma, residuals = stacked_least_squares(trials, order, demean)
    for fast in (False, True):
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", arflow.ModelWarning)
            model = arflow.fit(trials, order, demean=demean, fast=fast)
        assert model.trial_lengths == lengths and model.demeaning == demean
        assert model.nobs == sum(lengths) - len(lengths) * order
        assert relative(model.coefs, coefs) < 1e-10, fast
        assert relative(model.sigma, sigma) < 1e-10, fast
        np.testing.assert_allclose(model.residuals(), residuals, rtol=0, atol=1e-10 * np.abs(residuals).max())


# The third holds a trial with fewer residuals than the lags: no pair of it lies that far apart; the last
# more trials than the edges are found for at once.
@pytest.mark.parametrize("lengths", [[100] * 8, [60, 90, 45, 120, 30], [60, 90, 8, 120, 30], [30, 45, 8, 60] * 40])
def test_the_whiteness_test_takes_its_lags_inside_each_trial(lengths):
    trials = simulated_trials(3, lengths, seed=4)
    model = arflow.fit(trials, 1)
    lags = 12
    # The portmanteau of the pooled residuals, less their pooled mean, each lag's pairs inside a trial.
    _, _, residuals = stacked_least_squares(trials, 1, "trial")
    residuals = residuals - residuals.mean(axis=0)
    bounds = np.cumsum([0] + [n - 1 for n in lengths])
    pieces = [residuals[bounds[k]:bounds[k + 1]] for k in range(len(lengths))]
    total = len(residuals)

    def product(h):
        return sum(piece[h:].T @ piece[:len(piece) - h] for piece in pieces if len(piece) > h) / total

    c0 = np.linalg.inv(product(0))
    terms = [np.trace(product(h).T @ c0 @ product(h) @ c0) for h in range(1, lags + 1)]
    pairs = [sum(max(0, len(piece) - h) for piece in pieces) for h in range(1, lags + 1)]
    whiteness = model.whiteness(lags)
    assert whiteness.q == pytest.approx(total * sum(terms), rel=1e-9)
    assert whiteness.q_adjusted == pytest.approx(total**2 * sum(t / p for t, p in zip(terms, pairs)), rel=1e-9)


def test_every_way_in_gives_the_same_model(tmp_path):
    mne = pytest.importorskip("mne")
    trials = simulated_trials(4, [128] * 9, seed=7)
    files = []
    for k, trial in enumerate(trials):
        files.append(tmp_path / f"trial{k}.txt")
        np.savetxt(files[-1], trial, fmt="%.17g")
    subprocess.run([CLI, "--trials", "--order", "3", "--outdir", str(tmp_path / "out"), *map(str, files)],
                   check=True, capture_output=True)
    tokens = model_file_tokens(tmp_path / "out" / "trial0")
    record = json.loads((tmp_path / "out" / "trial0-model.json").read_text())
    assert record["trials"] == {"count": 9, "lengths": [128] * 9, "dropped": 0, "demeaning": "trial"}

    epochs = mne.EpochsArray(np.stack([trial.T for trial in trials]),
                             mne.create_info(["a", "b", "c", "d"], 128.0, "eeg", verbose=False), verbose=False)
    recording = arflow.from_mne(epochs)
    assert recording.trial_lengths == [128] * 9 and recording.channels == ["a", "b", "c", "d"]
    for data, axis in [(trials, 0), (np.stack(trials), 0), (epochs.get_data(), 1), (recording, 0)]:
        model = arflow.fit(data, 3, axis=axis)
        assert_written_as(np.concatenate([model.sigma.ravel(), model.coefs.ravel()]), tokens)


def test_one_trial_is_the_recording_to_the_byte(tmp_path, example):
    plain, pooled = tmp_path / "plain", tmp_path / "pooled"
    subprocess.run([CLI, "--order", "3", "--outdir", str(plain), str(example)], check=True, capture_output=True)
    subprocess.run([CLI, "--trials", "--order", "3", "--outdir", str(pooled), str(example)], check=True,
                   capture_output=True)
    for suffix in ("-Noisevar-ARcoeff.txt", "-iCoh.txt", "-gPDC.txt"):
        name = example.stem + suffix
        assert (plain / name).read_bytes() == (pooled / name).read_bytes(), name


def write_brainvision(folder, samples, markers):
    """A BrainVision recording of 16-bit integers at 0.5 µV a step, 500 Hz, with stimulus markers."""
    header = ("Brain Vision Data Exchange Header File Version 1.0\n[Common Infos]\nDataFile=b.eeg\n"
              "MarkerFile=b.vmrk\nDataFormat=BINARY\nDataOrientation=MULTIPLEXED\nNumberOfChannels=3\n"
              "SamplingInterval=2000\n[Binary Infos]\nBinaryFormat=INT_16\n[Channel Infos]\n"
              "Ch1=Fz,,0.5,µV\nCh2=Cz,,0.5,µV\nCh3=Pz,,0.5,µV\n")
    (folder / "b.vhdr").write_text(header, encoding="utf-8")
    lines = "".join(f"Mk{k}={m}\n" for k, m in enumerate(markers, 1))
    (folder / "b.vmrk").write_text("Brain Vision Data Exchange Marker File, Version 1.0\n[Marker Infos]\n" + lines)
    np.asarray(samples, dtype="<i2").tofile(folder / "b.eeg")
    return folder / "b.vhdr"


@pytest.mark.parametrize("tmin, tmax", [(-0.101, 0.203), (-0.2, 0.5), (0.0, 0.3)])
def test_epochs_are_cut_as_mne_cuts_them(tmp_path, tmin, tmax):
    mne = pytest.importorskip("mne")
    rng = np.random.default_rng(3)
    digital = np.cumsum(rng.integers(-40, 41, (3000, 3)), axis=0) // 4
    # Onsets (1-based positions) of two kinds; the first and the last leave the recording at -0.2 .. 0.5 s.
    onsets = [30, 400, 777, 1201, 1650, 2100, 2400, 2990]
    kinds = ["S  1", "S  2", "S  1", "S  1", "S  2", "S  1", "S  2", "S  1"]
    path = write_brainvision(tmp_path, digital, [f"Stimulus,{k},{p},1,0" for k, p in zip(kinds, onsets)])
    out = tmp_path / "out"
    done = subprocess.run([CLI, "--epochs", "Stimulus/S  1,Stimulus/S  2", "--tmin", repr(tmin), "--tmax", repr(tmax),
                           "--order", "2", "--outdir", str(out), str(path)], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr

    raw = mne.io.read_raw_brainvision(path, preload=True, verbose=False)
    events, event_id = mne.events_from_annotations(raw, verbose=False)
    epochs = mne.Epochs(raw, events, event_id, tmin, tmax, baseline=None, preload=True, verbose=False)
    kept = len(epochs)
    dropped = len(events) - kept
    record = json.loads((out / "b-model.json").read_text())
    assert record["trials"]["count"] == kept and record["trials"]["dropped"] == dropped
    assert record["trials"]["lengths"] == [len(epochs.times)] * kept
    if dropped:
        assert f"{dropped} of the {len(events)} trials leave the recording and are left out" in done.stderr

    # MNE's epochs are the recording's samples at MNE's spans (in volts), and the model is that of those spans.
    recording = arflow.read_raw(path)
    first = int(round(epochs.times[0] * raw.info["sfreq"]))
    spans = [recording.data[onset + first:onset + first + len(epochs.times)] for onset in epochs.events[:, 0]]
    for mine, theirs in zip(spans, epochs.get_data()):
        np.testing.assert_allclose(mine.T * 1e-6, theirs, rtol=1e-12, atol=0)
    model = arflow.fit(spans, 2)
    assert_written_as(np.concatenate([model.sigma.ravel(), model.coefs.ravel()]), model_file_tokens(out / "b"))


def test_refusals_name_the_trial(tmp_path):
    short = [np.ones((40, 2)) + np.arange(80).reshape(40, 2) % 7, np.zeros((3, 2))]
    with pytest.raises(ValueError, match=r"^trial 2 has 3 samples, fewer than the 4 that every trial needs at AR order 3"):
        arflow.fit(short, 3)
    files = [tmp_path / "a.txt", tmp_path / "b.txt"]
    np.savetxt(files[0], simulated_trials(2, [50], 1)[0])
    np.savetxt(files[1], np.zeros((3, 2)) + [[1, 2]])
    done = subprocess.run([CLI, "--trials", "--order", "3", *map(str, files)], capture_output=True, text=True)
    assert done.returncode == 1
    assert f"trial 2 ({files[1]}) has 3 samples, fewer than the 4" in done.stderr
    with pytest.raises(ValueError, match="ensemble demeaning removes the mean over the trials at each time point"):
        arflow.fit(simulated_trials(2, [50, 60], 1), 1, demean="ensemble")
    with pytest.raises(ValueError, match='demean must be "trial", "ensemble" or "none", not "mean"'):
        arflow.fit(simulated_trials(2, [50, 60], 1), 1, demean="mean")
