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

from peer_windows import write_windows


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
    base = os.path.join(outdir, os.path.splitext(os.path.basename(paths[0]))[0])
    write_windows(lambda start: pooled_model([trial[start:start + window] for trial in trials], order), nt, nv,
                  order, frequencies, window, step, base)


if __name__ == "__main__":
    if len(sys.argv) < 7:
        sys.exit(__doc__)
    main(int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5], sys.argv[6:])
