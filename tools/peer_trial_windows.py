#!/usr/bin/python3
"""The route a toolbox user would take to arflow-cli --trials --window's files
without arflow, as SIFT and SCoT window their trials: pandas reads each
trial, every window is refitted from scratch by numpy's least squares on the
stacked design over the trials (each trial's span of the window, its own
means removed, its own P lags beside each sample), numpy makes the largest
companion eigenvalue modulus and both measures, and xarray writes the same
netCDF files (in MNE-Connectivity's layout) through h5netcdf.

    peer_trial_windows.py ORDER FREQUENCIES WINDOW STEP OUTDIR TRIAL...

WINDOW and STEP in samples, within each trial.
"""
import os
import sys

import numpy as np
import pandas as pd
import xarray as xr

from peer_windows import largest_modulus, measures, save


def pooled_model(spans, order):
    """The least-squares VAR pooled over the trials' spans: sigma (divided by all their samples) and coefs."""
    spans = [span - span.mean(axis=0) for span in spans]
    current = np.vstack([span[order:] for span in spans])
    past = np.vstack([np.hstack([span[order - k:len(span) - k] for k in range(1, order + 1)]) for span in spans])
    solution, *_ = np.linalg.lstsq(past, current, rcond=None)
    residuals = current - past @ solution
    nv = current.shape[1]
    sigma = residuals.T @ residuals / sum(len(span) for span in spans)
    coefs = solution.T.reshape(nv, order, nv).transpose(1, 0, 2)
    return sigma, coefs


def main(order, frequencies, window, step, outdir, paths):
    trials = [pd.read_csv(path, sep=r"\s+", header=None, dtype=np.float64).to_numpy() for path in paths]
    nt, nv = trials[0].shape
    starts = range(0, nt - window + 1, step)
    sigmas, all_coefs, moduli, icohs, gpdcs = [], [], [], [], []
    for start in starts:
        sigma, coefs = pooled_model([trial[start:start + window] for trial in trials], order)
        icoh, gpdc = measures(sigma, coefs, frequencies)
        sigmas.append(sigma)
        all_coefs.append(coefs)
        moduli.append(largest_modulus(coefs))
        icohs.append(icoh)
        gpdcs.append(gpdc)
    names = [str(j + 1) for j in range(nv)]
    freqs = np.arange(frequencies) / (2.0 * frequencies)
    times = np.array([start + window / 2 for start in starts])
    base = os.path.join(outdir, os.path.splitext(os.path.basename(paths[0]))[0])
    for name, method, values in (("iCoh", "icoh", icohs), ("gPDC", "gpdc", gpdcs)):
        # (times, freqs, target, source) -> (target, source, freqs, times)
        save(base + "-" + name + ".nc", np.stack(values).transpose(2, 3, 1, 0), names, freqs, times, method)
    xr.Dataset({"sigma": (("times", "target", "source"), np.stack(sigmas)),
                "coefficients": (("times", "lag", "target", "source"), np.stack(all_coefs)),
                "largest_modulus": (("times",), np.array(moduli))},
               coords={"times": times, "lag": np.arange(1, order + 1), "target": names, "source": names}
               ).to_netcdf(base + "-models.nc", engine="h5netcdf")


if __name__ == "__main__":
    if len(sys.argv) < 7:
        sys.exit(__doc__)
    main(int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5], sys.argv[6:])
