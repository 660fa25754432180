#!/usr/bin/python3
"""Writes NT samples of a stable VAR of NV series and order P, as a sample
file of arflow's plain-text form (one line per sample, blanks between).

    make_var_samples.py NV P NT PATH [SEED]
"""
import sys

import numpy as np


def main(nv, order, nt, path, seed):
    random = np.random.default_rng(seed)
    # Each series leans on its own past; weak random couplings at every lag,
    # small enough that the model stays stable.
    coefs = random.normal(0, 0.15 / (nv * order) ** 0.5, (order, nv, nv))
    coefs[0] += 0.5 * np.eye(nv)
    x = np.zeros((nt + 200, nv))
    noise = random.normal(size=x.shape)
    for t in range(order, len(x)):
        x[t] = noise[t] + np.einsum("kij,kj->i", coefs, x[t - order:t][::-1])
    np.savetxt(path, x[200:], fmt="%.9g")


if __name__ == "__main__":
    if len(sys.argv) not in (5, 6):
        sys.exit(__doc__)
    main(int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], int(sys.argv[5]) if len(sys.argv) > 5 else 1)
