#!/usr/bin/python3
"""The route to one model pooled over trials without arflow, as MNE-Connectivity's
vector_auto_regression(model='avg-epochs') and SCoT take it: pandas reads each
trial, numpy builds the stacked design (each trial's samples t = P+1..n with
their own P lags beside them, each trial centred) and solves it with lstsq,
then makes the transfer matrices and both measures, and numpy.savetxt writes
the tables.

    peer_trials_route.py ORDER FREQUENCIES OUTDIR TRIAL...
"""
import os
import sys

import numpy as np
import pandas as pd


def main(order, frequencies, outdir, paths):
    trials = [pd.read_csv(path, sep=r"\s+", header=None, dtype=np.float64).to_numpy() for path in paths]
    trials = [trial - trial.mean(axis=0) for trial in trials]
    current = np.vstack([trial[order:] for trial in trials])
    past = np.vstack([np.hstack([trial[order - k:len(trial) - k] for k in range(1, order + 1)]) for trial in trials])
    solution, *_ = np.linalg.lstsq(past, current, rcond=None)
    residuals = current - past @ solution
    nv = current.shape[1]
    sigma = residuals.T @ residuals / sum(len(trial) for trial in trials)
    coefs = solution.T.reshape(nv, order, nv).transpose(1, 0, 2)

    # A-bar(f) = I - sum_k A_k exp(-2 pi i f k) at f = t / (2 F), t = 0 .. F-1.
    f = np.arange(frequencies) / (2.0 * frequencies)
    phases = np.exp(-2j * np.pi * np.outer(f, np.arange(1, order + 1)))
    abar = np.eye(nv)[None, :, :] - np.einsum("fk,kij->fij", phases, coefs)
    power = np.abs(abar) ** 2 / np.diag(sigma)[None, :, None]
    gpdc = power / power.sum(axis=1, keepdims=True)
    diagonal = np.diagonal(power, axis1=1, axis2=2)
    icoh = power / (power + diagonal[:, None, :])
    for measure in (icoh, gpdc):
        index = np.arange(nv)
        measure[:, index, index] = 0
        measure[0] = 0

    base = os.path.join(outdir, os.path.splitext(os.path.basename(paths[0]))[0])
    np.savetxt(base + "-Noisevar-ARcoeff.txt", np.vstack([sigma] + list(coefs)))
    for name, measure in (("iCoh", icoh), ("gPDC", gpdc)):
        np.savetxt(base + "-" + name + ".txt", measure.transpose(0, 2, 1).reshape(frequencies, nv * nv))


if __name__ == "__main__":
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    main(int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4:])
