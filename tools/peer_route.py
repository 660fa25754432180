#!/usr/bin/python3
"""The route a user would take to arflow's three result files without arflow:
pandas reads the samples, statsmodels fits the VAR by least squares, numpy
makes the transfer matrices and both measures, numpy.savetxt writes the tables.

    peer_route.py SAMPLES ORDER FREQUENCIES OUTDIR
"""
import os
import sys

import numpy as np
import pandas as pd
from statsmodels.tsa.api import VAR


def main(samples_path, order, frequencies, outdir):
    samples = pd.read_csv(samples_path, sep=r"\s+", header=None, dtype=np.float64)
    samples = samples - samples.mean()
    fit = VAR(samples.to_numpy()).fit(order, trend="n")
    nv = samples.shape[1]
    sigma = fit.sigma_u_mle
    coefs = fit.coefs  # order x NV x NV

    # A-bar(f) = I - sum_k A_k exp(-2 pi i f k) at f = t / (2 F), t = 0 .. F-1.
    f = np.arange(frequencies) / (2.0 * frequencies)
    phases = np.exp(-2j * np.pi * np.outer(f, np.arange(1, order + 1)))
    abar = np.eye(nv)[None, :, :] - np.einsum("fk,kij->fij", phases, coefs)
    power = np.abs(abar) ** 2 / np.diag(sigma)[None, :, None]  # |A_ij|^2 / sigma_ii
    gpdc = power / power.sum(axis=1, keepdims=True)
    diagonal = np.diagonal(power, axis1=1, axis2=2)  # |A_jj|^2 / sigma_jj
    icoh = power / (power + diagonal[:, None, :])
    for measure in (icoh, gpdc):
        index = np.arange(nv)
        measure[:, index, index] = 0
        measure[0] = 0

    base = os.path.join(outdir, os.path.splitext(os.path.basename(samples_path))[0])
    np.savetxt(base + "-Noisevar-ARcoeff.txt", np.vstack([sigma] + list(coefs)))
    # Columns [j>i], source j major, as arflow's tables order them.
    for name, measure in (("iCoh", icoh), ("gPDC", gpdc)):
        np.savetxt(base + "-" + name + ".txt", measure.transpose(0, 2, 1).reshape(frequencies, nv * nv))


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    main(sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4])
