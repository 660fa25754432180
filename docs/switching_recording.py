#!/usr/bin/python3
"""Writes the recording of the README's pictures of a run over time: a minute
of four simulated channels at 128 Hz whose coupling switches halfway (Fz
drives Cz in the first half, Cz drives Pz in the second), as a CSV file with
a time column.

    switching_recording.py PATH
"""
import sys

import numpy as np

rng = np.random.default_rng(3)
rate, n = 128, 128 * 60
x = np.zeros((n, 4))
for t in range(2, n):
    first = t < n // 2
    x[t] = rng.standard_normal(4)
    x[t, 0] += 1.3 * x[t - 1, 0] - 0.8 * x[t - 2, 0]
    x[t, 1] += 0.3 * x[t - 1, 1] + (0.8 * x[t - 1, 0] if first else 0)
    x[t, 2] += 0.3 * x[t - 1, 2] + (0 if first else 0.8 * x[t - 1, 1])
    x[t, 3] += 0.4 * x[t - 1, 3]
lines = ["time,Fz,Cz,Pz,Oz"] + [f"{t / rate!r}," + ",".join(f"{v:.9g}" for v in row) for t, row in enumerate(x)]
open(sys.argv[1], "w").write("\n".join(lines) + "\n")
