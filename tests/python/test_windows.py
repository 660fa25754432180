"""Connectivity over time from arflow-cli --window: the netCDF files as xarray and MNE-Connectivity read them."""

from __future__ import annotations

import json
import subprocess
from pathlib import Path

import numpy as np
import pytest
import xarray as xr

import arflow
from conftest import CLI, table

RATE = 128.0
NAMES = ["Fz", "Cz", "Pz"]
ORDER, FREQS, WINDOW, STEP = 2, 16, 512, 128  # 4 s every 1 s


def simulate(samples: int) -> np.ndarray:
    rng = np.random.default_rng(7)
    x = np.zeros((samples + 100, 3))
    for t in range(2, len(x)):
        x[t] = rng.standard_normal(3)
        x[t, 0] += 0.6 * x[t - 1, 0] - 0.3 * x[t - 2, 0]
        x[t, 1] += 0.4 * x[t - 1, 1] + 0.5 * x[t - 1, 0]
        x[t, 2] += 0.3 * x[t - 1, 2] + 0.4 * x[t - 2, 1]
    # An offset and a drift, so that every window's own means matter.
    return x[100:] + 40.0 + np.linspace(0.0, 3.0, samples)[:, None]


@pytest.fixture(scope="module")
def recording(tmp_path_factory: pytest.TempPathFactory) -> tuple[Path, np.ndarray]:
    x = simulate(2560)
    path = tmp_path_factory.mktemp("recording") / "eeg.csv"
    lines = ["time," + ",".join(NAMES)]
    lines += [f"{t / RATE!r}," + ",".join(repr(float(v)) for v in row) for t, row in enumerate(x)]
    path.write_text("\n".join(lines) + "\n")
    return path, x


def run(recording: Path, outdir: Path, *options: str) -> Path:
    subprocess.run([CLI, "--time-column", "time", "--order", str(ORDER), "--freqs", str(FREQS), "--outdir",
                    str(outdir), *options, str(recording)], check=True, capture_output=True)
    return outdir / recording.stem


@pytest.fixture(scope="module")
def windows(recording, tmp_path_factory: pytest.TempPathFactory) -> Path:
    return run(recording[0], tmp_path_factory.mktemp("windows"), "--window", "4", "--step", "1",
               "--significance", "asymptotic", "--fdr")


def measures_of(A: np.ndarray, sigma: np.ndarray, n_freqs: int) -> tuple[np.ndarray, np.ndarray]:
    """iCoh and gPDC [f, target, source] of one model, from their formulas."""
    f = np.arange(n_freqs) / (2 * n_freqs)
    lags = np.arange(1, A.shape[0] + 1)
    abar = np.eye(A.shape[1]) - np.einsum("kij,fk->fij", A, np.exp(-2j * np.pi * f[:, None] * lags))
    weighted = np.abs(abar) ** 2 / np.diag(sigma)[None, :, None]
    own = np.einsum("fjj->fj", weighted)[:, None, :]
    icoh = weighted / (weighted + own)
    gpdc = weighted / weighted.sum(axis=1, keepdims=True)
    for m in (icoh, gpdc):
        m[:, np.arange(3), np.arange(3)] = 0
    return icoh, gpdc


def mne_dense(array: xr.DataArray) -> np.ndarray:
    """What MNE-Connectivity's read_connectivity and get_data(output="dense") do with the file, step by step."""
    attrs = {key: (None if isinstance(value, str) and value == "n/a" else value) for key, value in array.attrs.items()}
    assert json.loads(attrs["metadata"]) == []
    assert dict(zip(np.atleast_1d(attrs["event_id_keys"]).tolist(), np.atleast_1d(attrs["event_id_vals"]).tolist())) == {}
    assert np.array(attrs["events"]).size == 0
    assert attrs["indices"] is None and attrs["n_epochs_used"] is None
    n = int(attrs["n_nodes"])
    return array.values.reshape([n, n] + list(array.shape[1:]))


def test_the_measure_files_have_mne_connectivitys_layout(windows):
    count = (2560 - WINDOW) // STEP + 1
    centres = (np.arange(count) * STEP + WINDOW / 2) / RATE
    for measure, method in (("iCoh", "icoh"), ("gPDC", "gpdc")):
        array = xr.open_dataarray(f"{windows}-{measure}.nc", engine="h5netcdf")
        # xarray's name for the one variable of a saved DataArray, which it reads back as no name.
        assert list(xr.open_dataset(f"{windows}-{measure}.nc", engine="h5netcdf").data_vars) == [
            "__xarray_dataarray_variable__"]
        assert array.name is None
        assert array.dims == ("node_in -> node_out", "freqs", "times")
        assert array.coords["node_in -> node_out"].values.tolist() == [str(e) for e in range(9)]
        np.testing.assert_allclose(array.coords["freqs"].values, np.arange(FREQS) / (2 * FREQS) * RATE, rtol=1e-15)
        np.testing.assert_allclose(array.coords["times"].values, centres, rtol=1e-15)
        assert array.attrs["data_structure"] == "SpectroTemporalConnectivity"
        assert array.attrs["method"] == method
        assert list(array.attrs["node_names"]) == NAMES
        assert array.attrs["spec_method"] == "arflow VAR"
        assert mne_dense(array).shape == (3, 3, FREQS, count)


def test_the_values_are_the_measures_of_each_windows_model(windows):
    models = xr.open_dataset(f"{windows}-models.nc", engine="h5netcdf")
    assert models.coefficients.dims == ("times", "lag", "target", "source")
    assert list(models.coords["target"].values) == NAMES
    icoh = mne_dense(xr.open_dataarray(f"{windows}-iCoh.nc", engine="h5netcdf"))
    gpdc = mne_dense(xr.open_dataarray(f"{windows}-gPDC.nc", engine="h5netcdf"))
    for w in range(models.sizes["times"]):
        A, sigma = models.coefficients.values[w], models.sigma.values[w]
        expected_icoh, expected_gpdc = measures_of(A, sigma, FREQS)
        # dense[i, j, f, t] is the influence of j on i.
        np.testing.assert_allclose(icoh[:, :, :, w], expected_icoh.transpose(1, 2, 0), rtol=1e-10, atol=1e-14)
        np.testing.assert_allclose(gpdc[:, :, :, w], expected_gpdc.transpose(1, 2, 0), rtol=1e-10, atol=1e-14)
        companion = np.zeros((3 * ORDER, 3 * ORDER))
        companion[:3] = np.hstack(list(A))
        companion[3:, :-3] = np.eye(3 * (ORDER - 1))
        assert models.largest_modulus.values[w] == pytest.approx(np.abs(np.linalg.eigvals(companion)).max(), rel=1e-12)


def test_windows_write_each_further_spectral_measure_asked_for(recording, tmp_path):
    base = run(recording[0], tmp_path, "--window", "4", "--step", "2", "--measures", "pdc")
    models = xr.open_dataset(f"{base}-models.nc", engine="h5netcdf")
    array = xr.open_dataarray(f"{base}-PDC.nc", engine="h5netcdf")
    assert array.attrs["method"] == "pdc" and array.dims == ("node_in -> node_out", "freqs", "times")
    pdc = mne_dense(array)
    f = np.arange(FREQS) / (2 * FREQS)
    lags = np.arange(1, ORDER + 1)
    for w in range(models.sizes["times"]):
        A = models.coefficients.values[w]
        abar = np.eye(3) - np.einsum("kij,fk->fij", A, np.exp(-2j * np.pi * f[:, None] * lags))
        # PDC, squared: |Ā_ij|² over column j's sum of squares (Baccalá and Sameshima 2001), the diagonal among them.
        expected = np.abs(abar) ** 2 / (np.abs(abar) ** 2).sum(axis=1, keepdims=True)
        np.testing.assert_allclose(pdc[:, :, :, w], expected.transpose(1, 2, 0), rtol=1e-10, atol=1e-14)
    assert [m["name"] for m in json.loads(Path(f"{base}-model.json").read_text())["measures"]] == ["pdc"]
    refused = subprocess.run([CLI, "--time-column", "time", "--order", str(ORDER), "--window", "4", "--measures", "gc",
                              "--outdir", str(tmp_path), str(recording[0])], capture_output=True, text=True)
    assert refused.returncode == 1 and "gc is one value per pair of a model" in refused.stderr


def test_each_window_is_a_fast_fit_of_its_own_samples(recording, windows):
    x = recording[1]
    models = xr.open_dataset(f"{windows}-models.nc", engine="h5netcdf")
    for w in (0, 5, models.sizes["times"] - 1):
        first = int(models.first_sample.values[w])
        own = arflow.fit(x[first:first + WINDOW], ORDER, fast=True)
        np.testing.assert_allclose(models.sigma.values[w], own.sigma, rtol=1e-9)
        scale = np.abs(own.coefs).max()
        np.testing.assert_allclose(models.coefficients.values[w], own.coefs, rtol=0, atol=1e-9 * scale)


def test_a_window_agrees_with_the_run_of_its_start_and_duration(recording, windows, tmp_path):
    models = xr.open_dataset(f"{windows}-models.nc", engine="h5netcdf")
    one = run(recording[0], tmp_path, "--fast", "--start", "3", "--duration", "4")
    written = np.array([float(v) for v in Path(f"{one}-Noisevar-ARcoeff.txt").read_text().split()])
    # Window 3 starts at 3 s; the model file holds eight digits.
    np.testing.assert_allclose(written[:9], models.sigma.values[3].ravel(), rtol=1e-7)


def test_the_significance_files_and_the_record(windows):
    record = json.loads(Path(f"{windows}-model.json").read_text())
    assert record["windows"]["length"] == WINDOW and record["windows"]["step"] == STEP
    assert record["windows"]["length_s"] == 4.0 and record["windows"]["count"] == 17
    assert record["fit"]["method"] == "fast"
    fdr = record["significance"]["fdr"]["gpdc"]
    assert fdr["tested"] == 17 * 6 * FREQS
    p = xr.open_dataarray(f"{windows}-gPDC-p.nc", engine="h5netcdf")
    threshold = xr.open_dataarray(f"{windows}-gPDC-threshold.nc", engine="h5netcdf")
    gpdc = xr.open_dataarray(f"{windows}-gPDC.nc", engine="h5netcdf")
    assert p.attrs["fdr_p_cutoff"] == fdr["p_cutoff"] and p.attrs["alpha"] == 0.01
    off = [e for e in range(9) if e % 4 != 0]
    values, limits, ps = (a.values[off] for a in (gpdc, threshold, p))
    assert ((values > limits) == (ps < 0.01)).all()
    assert int((ps <= fdr["p_cutoff"]).sum()) == fdr["discoveries"]
    # 1 drives 2 (target Cz, source Fz: entry 1 * 3 + 0) in every window.
    assert (p.values[3] < 0.01).all()


def test_netcdf_of_one_model_holds_its_tables(recording, tmp_path):
    base = run(recording[0], tmp_path, "--netcdf")
    array = xr.open_dataarray(f"{base}-gPDC.nc", engine="h5netcdf")
    assert array.dims == ("node_in -> node_out", "freqs")
    assert array.attrs["data_structure"] == "SpectralConnectivity"
    labels, lines = table(base, "gPDC")
    written = np.array([[float(v) for v in line] for line in lines])  # [f, pair "[from>to]"]
    dense = mne_dense(array)
    for column, label in enumerate(labels):
        source, target = (int(s) - 1 for s in label.strip("[]").split(">"))
        np.testing.assert_array_equal(dense[target, source, 1:], written[1:, column])


def test_netcdf_of_one_model_holds_each_further_spectral_measure(recording, tmp_path):
    base = run(recording[0], tmp_path, "--netcdf", "--measures", "pdc,coh,gc")
    assert not Path(f"{base}-GC.nc").exists()  # one value per pair: no spectrum to keep
    for measure, method in (("PDC", "pdc"), ("Coh", "coh")):
        array = xr.open_dataarray(f"{base}-{measure}.nc", engine="h5netcdf")
        assert array.attrs["method"] == method and array.attrs["data_structure"] == "SpectralConnectivity"
        labels, lines = table(base, measure)
        written = np.array([[float(v) for v in line] for line in lines])
        dense = mne_dense(array)
        for column, label in enumerate(labels):
            source, target = (int(s) - 1 for s in label.strip("[]").split(">"))
            np.testing.assert_array_equal(dense[target, source, :], written[:, column])


def test_fit_windows_gives_the_models_and_measures_over_time(recording):
    x = recording[1]
    found = arflow.fit_windows(x, ORDER, WINDOW, STEP, n_freqs=FREQS)
    count = (len(x) - WINDOW) // STEP + 1
    assert found.gpdc.dims == ("time", "frequency", "target", "source")
    assert found.gpdc.shape == (count, FREQS, 3, 3)
    assert list(found.gpdc.coords["source"].values) == ["1", "2", "3"]
    # Without a rate: samples and cycles per sample.
    np.testing.assert_array_equal(found.gpdc.coords["time"].values, np.arange(count) * STEP + WINDOW / 2)
    np.testing.assert_array_equal(found.gpdc.coords["frequency"].values, np.arange(FREQS) / (2 * FREQS))
    for w in (0, count // 2, count - 1):
        own = arflow.fit(x[w * STEP:w * STEP + WINDOW], ORDER, fast=True)
        np.testing.assert_allclose(found.sigma[w], own.sigma, rtol=1e-9)
        np.testing.assert_allclose(found.coefs[w], own.coefs, rtol=0, atol=1e-9 * np.abs(own.coefs).max())
        # gpdc[w, f, i, j], as model.gpdc[f, i, j]: the influence of j on i.
        np.testing.assert_allclose(found.gpdc[w].values, own.gpdc(FREQS), rtol=1e-7, atol=1e-12)
        np.testing.assert_allclose(found.icoh[w].values, own.icoh(FREQS), rtol=1e-7, atol=1e-12)


def test_fit_windows_of_a_recording_in_seconds_and_its_files(recording, tmp_path):
    path, x = recording
    data = arflow.Recording(x, channels=NAMES, sampling_rate=RATE)
    found = arflow.fit_windows(data, ORDER, 4, 1, n_freqs=FREQS, alpha=0.01)
    assert (found.window, found.step) == (WINDOW, STEP)
    np.testing.assert_allclose(found.gpdc.coords["frequency"].values, np.arange(FREQS) / (2 * FREQS) * RATE)
    assert found.gpdc_p.sel(target="Cz", source="Fz").max() < 0.01
    (tmp_path / "py").mkdir()
    written = found.save(tmp_path / "py" / "eeg")
    assert [Path(p).name for p in written] == ["eeg-iCoh.nc", "eeg-gPDC.nc", "eeg-models.nc", "eeg-iCoh-threshold.nc",
                                               "eeg-gPDC-threshold.nc", "eeg-iCoh-p.nc", "eeg-gPDC-p.nc",
                                               "eeg-model.json"]
    saved = mne_dense(xr.open_dataarray(written[1], engine="h5netcdf"))
    np.testing.assert_array_equal(saved, found.gpdc.values.transpose(2, 3, 1, 0))


def test_fit_windows_refuses_a_window_too_short():
    with pytest.raises(ValueError, match="the model needs windows of at least 11 samples"):
        arflow.fit_windows(simulate(100), 2, 10, 10)


def test_plot_draws_the_time_frequency_grids_into_the_set(recording, tmp_path):
    base = run(recording[0], tmp_path, "--window", "4", "--step", "1", "--plot")
    record = json.loads(Path(f"{base}-model.json").read_text())
    for measure in ("iCoh", "gPDC"):
        picture = Path(f"{base}-{measure}.png")
        assert picture.read_bytes().startswith(b"\x89PNG\r\n\x1a\n")
        assert picture.name in record["run"]["files"]


def evoked_trials(count: int, length: int) -> np.ndarray:
    """Trials x samples x series of the process, each with an offset of its own and one evoked response."""
    x = simulate(count * length).reshape(count, length, 3)
    evoked = 5.0 * np.sin(np.arange(length) / 9.0)[None, :, None] * np.arange(1, 4)
    return x + evoked + 2.0 * np.arange(count)[:, None, None]


@pytest.mark.parametrize("demean", ["trial", "ensemble", "none"])
def test_windows_over_trials_pool_the_same_span_of_every_trial(demean):
    trials = evoked_trials(12, 256)
    found = arflow.fit_windows(trials, ORDER, 128, 32, n_freqs=FREQS, demean=demean)
    assert found.n_trials == 12 and len(found.times) == (256 - 128) // 32 + 1
    np.testing.assert_array_equal(found.first_sample, np.arange(5) * 32)
    for w, first in enumerate(found.first_sample):
        own = arflow.fit(trials[:, first:first + 128], ORDER, fast=True, demean=demean)
        np.testing.assert_allclose(found.sigma[w], own.sigma, rtol=1e-9)
        np.testing.assert_allclose(found.coefs[w], own.coefs, rtol=0, atol=1e-9 * np.abs(own.coefs).max())
    listed = arflow.fit_windows(list(trials), ORDER, 128, 32, n_freqs=FREQS, demean=demean)
    np.testing.assert_array_equal(listed.coefs, found.coefs)


def test_windows_of_a_plain_text_file_read_piece_by_piece(tmp_path):
    """At a given order the windows read the file as they go: the models are
    the fast fits of each window's own samples, and a token that is no number
    far into the file is refused as the reader refuses it, with no file."""
    x = simulate(2560)
    path = tmp_path / "long.txt"
    path.write_text("".join(" ".join(repr(float(v)) for v in row) + "\n" for row in x))
    subprocess.run([CLI, "--order", str(ORDER), "--freqs", str(FREQS), "--window", f"{WINDOW}s", "--step",
                    f"{STEP}s", "--outdir", str(tmp_path), str(path)], check=True, capture_output=True)
    with xr.open_dataset(tmp_path / "long-models.nc", engine="h5netcdf") as models:
        for w in (0, 9, 16):
            own = arflow.fit(x[w * STEP:w * STEP + WINDOW], ORDER, fast=True)
            scale = np.abs(own.coefs).max()
            np.testing.assert_allclose(models.coefficients.values[w], own.coefs, rtol=0, atol=1e-9 * scale)
    lines = path.read_text().splitlines()
    lines[2000] = lines[2000].replace(" ", " 1,5 ", 1)
    broken = tmp_path / "broken" / "long.txt"
    broken.parent.mkdir()
    broken.write_text("\n".join(lines) + "\n")
    refused = subprocess.run([CLI, "--order", str(ORDER), "--freqs", str(FREQS), "--window", f"{WINDOW}s",
                              "--outdir", str(broken.parent), "--samples", "2560", str(broken)], capture_output=True,
                             text=True)
    assert refused.returncode != 0
    assert 'line 2001: "1,5" is not a number' in refused.stderr
    assert sorted(p.name for p in broken.parent.iterdir()) == ["long.txt"]


def test_windows_of_trials_refuse_trials_of_different_lengths():
    trials = evoked_trials(3, 256)
    with pytest.raises(ValueError, match="the trials differ in length: trial 1 holds 256 samples, trial 3 200"):
        arflow.fit_windows([trials[0], trials[1], trials[2][:200]], ORDER, 128, 32)


def test_the_files_of_windows_over_trials_count_the_epochs_and_time_from_the_event(tmp_path):
    trials = evoked_trials(6, 512)
    files = []
    for k, trial in enumerate(trials):
        files.append(tmp_path / f"trial{k}.csv")
        lines = ["time," + ",".join(NAMES)]
        lines += [f"{t / RATE!r}," + ",".join(repr(float(v)) for v in row) for t, row in enumerate(trial)]
        files[-1].write_text("\n".join(lines) + "\n")
    subprocess.run([CLI, "--trials", "--time-column", "time", "--order", str(ORDER), "--freqs", str(FREQS),
                    "--outdir", str(tmp_path / "cli"), "--window", "2", "--step", "0.5", *map(str, files)],
                   check=True, capture_output=True)
    base = tmp_path / "cli" / "trial0"
    record = json.loads(Path(f"{base}-model.json").read_text())
    assert record["trials"]["count"] == 6 and record["windows"]["count"] == 5
    # Without events, each trial's own first sample is the time zero.
    cli = xr.open_dataarray(f"{base}-gPDC.nc", engine="h5netcdf")
    assert cli.attrs["n_epochs_used"] == 6
    np.testing.assert_allclose(cli.coords["times"].values, 1.0 + 0.5 * np.arange(5), rtol=1e-15)

    mne = pytest.importorskip("mne")
    epochs = mne.EpochsArray(trials.transpose(0, 2, 1), mne.create_info(NAMES, RATE, "eeg", verbose=False),
                             tmin=-1.5, verbose=False)
    found = arflow.fit_windows(epochs, ORDER, 2, 0.5, n_freqs=FREQS)
    np.testing.assert_allclose(found.times, -0.5 + 0.5 * np.arange(5), rtol=0, atol=1e-15)
    # The same samples (MNE's in volts aside) and windows: the same models as the files of the run above.
    models = xr.open_dataset(f"{base}-models.nc", engine="h5netcdf")
    np.testing.assert_allclose(found.coefs, models.coefficients.values, rtol=0, atol=1e-9)
    (tmp_path / "py").mkdir()
    written = found.save(tmp_path / "py" / "epochs")
    saved = xr.open_dataarray(written[1], engine="h5netcdf")
    assert saved.attrs["n_epochs_used"] == 6
    np.testing.assert_allclose(saved.coords["times"].values, found.times, rtol=0, atol=1e-15)
