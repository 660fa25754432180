#!/usr/bin/python3
"""The route a toolbox user would take to arflow-cli --window's files without
arflow, as SIFT, SCoT and their kind do it: pandas reads the samples, every
window is refitted from scratch by numpy's least squares on its stacked
design (its own means removed), numpy makes the largest companion eigenvalue
modulus and both measures, and xarray writes the same netCDF files (in
MNE-Connectivity's layout) through h5netcdf.

    peer_windows.py SAMPLES ORDER FREQUENCIES WINDOW STEP OUTDIR

WINDOW and STEP in samples.
"""
import os
import sys

import numpy as np
import pandas as pd
import xarray as xr


def window_model(x, order):
    """The least-squares VAR of one window: sigma (divided by the samples) and coefs (order x NV x NV)."""
    x = x - x.mean(axis=0)
    nt, nv = x.shape
    design = np.hstack([x[order - k:nt - k] for k in range(1, order + 1)])
    target = x[order:]
    solution, *_ = np.linalg.lstsq(design, target, rcond=None)
    residuals = target - design @ solution
    sigma = residuals.T @ residuals / nt
    coefs = solution.T.reshape(nv, order, nv).transpose(1, 0, 2)
    return sigma, coefs


def measures(sigma, coefs, frequencies):
    nv = sigma.shape[0]
    f = np.arange(frequencies) / (2.0 * frequencies)
    phases = np.exp(-2j * np.pi * np.outer(f, np.arange(1, coefs.shape[0] + 1)))
    abar = np.eye(nv)[None] - np.einsum("fk,kij->fij", phases, coefs)
    power = np.abs(abar) ** 2 / np.diag(sigma)[None, :, None]
    gpdc = power / power.sum(axis=1, keepdims=True)
    icoh = power / (power + np.diagonal(power, axis1=1, axis2=2)[:, None, :])
    index = np.arange(nv)
    icoh[:, index, index] = 0
    gpdc[:, index, index] = 0
    return icoh, gpdc


def largest_modulus(coefs):
    order, nv, _ = coefs.shape
    companion = np.zeros((nv * order, nv * order))
    companion[:nv] = np.hstack(list(coefs))
    companion[nv:, :-nv] = np.eye(nv * (order - 1))
    return np.abs(np.linalg.eigvals(companion)).max()


def save(path, values, names, freqs, times, method):
    n = len(names)
    array = xr.DataArray(values.reshape(n * n, len(freqs), len(times)),
                         dims=("node_in -> node_out", "freqs", "times"),
                         coords={"node_in -> node_out": [str(e) for e in range(n * n)], "freqs": freqs,
                                 "times": times},
                         attrs={"data_structure": "SpectroTemporalConnectivity", "method": method,
                                "node_names": names, "n_nodes": n, "indices": "n/a", "n_epochs_used": "n/a",
                                "spec_method": "numpy VAR", "events": np.empty((0, 3)), "metadata": "[]",
                                "event_id_keys": [], "event_id_vals": []})
    array.to_netcdf(path, mode="w", format="NETCDF4", engine="h5netcdf", invalid_netcdf=True)


def write_windows(fit, nt, nv, order, frequencies, window, step, base):
    """Every window's model from fit(start) = (sigma, coefs), its measures, and the files of base."""
    starts = range(0, nt - window + 1, step)
    sigmas, all_coefs, moduli, icohs, gpdcs = [], [], [], [], []
    for start in starts:
        sigma, coefs = fit(start)
        icoh, gpdc = measures(sigma, coefs, frequencies)
        sigmas.append(sigma)
        all_coefs.append(coefs)
        moduli.append(largest_modulus(coefs))
        icohs.append(icoh)
        gpdcs.append(gpdc)
    names = [str(j + 1) for j in range(nv)]
    freqs = np.arange(frequencies) / (2.0 * frequencies)
    times = np.array([start + window / 2 for start in starts])
    for name, method, values in (("iCoh", "icoh", icohs), ("gPDC", "gpdc", gpdcs)):
        # (times, freqs, target, source) -> (target, source, freqs, times)
        save(base + "-" + name + ".nc", np.stack(values).transpose(2, 3, 1, 0), names, freqs, times, method)
    xr.Dataset({"sigma": (("times", "target", "source"), np.stack(sigmas)),
                "coefficients": (("times", "lag", "target", "source"), np.stack(all_coefs)),
                "largest_modulus": (("times",), np.array(moduli))},
               coords={"times": times, "lag": np.arange(1, order + 1), "target": names, "source": names}
               ).to_netcdf(base + "-models.nc", engine="h5netcdf")


def main(samples_path, order, frequencies, window, step, outdir):
    x = pd.read_csv(samples_path, sep=r"\s+", header=None, dtype=np.float64).to_numpy()
    nt, nv = x.shape
    base = os.path.join(outdir, os.path.splitext(os.path.basename(samples_path))[0])
    write_windows(lambda start: window_model(x[start:start + window], order), nt, nv, order, frequencies, window,
                  step, base)


if __name__ == "__main__":
    if len(sys.argv) != 7:
        sys.exit(__doc__)
    main(sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]), sys.argv[6])
