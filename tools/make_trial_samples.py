#!/usr/bin/python3
"""Writes K trials of NT samples each of a stable VAR of NV series and order P,
one sample file of arflow's plain-text form per trial (trial000.txt, ...),
each trial after a burn-in of its own.

    make_trial_samples.py NV P NT K FOLDER [SEED]
"""
import os
import sys

import numpy as np


def main(nv, order, nt, trials, folder, seed):
    random = np.random.default_rng(seed)
    # As make_var_samples.py: each series leans on its own past, weak random
    # couplings at every lag.
    coefs = random.normal(0, 0.15 / (nv * order) ** 0.5, (order, nv, nv))
    coefs[0] += 0.5 * np.eye(nv)
    os.makedirs(folder, exist_ok=True)
    for k in range(trials):
        x = np.zeros((nt + 100, nv))
        noise = random.normal(size=x.shape)
        for t in range(order, len(x)):
            x[t] = noise[t] + np.einsum("kij,kj->i", coefs, x[t - order:t][::-1])
        np.savetxt(os.path.join(folder, f"trial{k:03d}.txt"), x[100:], fmt="%.9g")


if __name__ == "__main__":
    if len(sys.argv) not in (6, 7):
        sys.exit(__doc__)
    main(int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5],
         int(sys.argv[6]) if len(sys.argv) > 6 else 1)
