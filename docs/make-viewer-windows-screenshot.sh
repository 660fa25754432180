#!/usr/bin/env bash
# Makes docs/viewer-windows.png, the README's results viewer on a run over
# time: the recording of docs/make-windows-picture.sh (a minute of four
# channels at 128 Hz whose coupling switches halfway) through arflow-cli
# --window with asymptotic significance, opened at its gPDC file on Qt's
# offscreen platform.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j 3 --target arflow_cli arflow_viewer_screenshot
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 - "$work/switching.csv" <<'PY'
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
PY
build/release/cli/arflow-cli --time-column time --order 2 --freqs 64 --window 4 --step 0.25 \
  --significance asymptotic --outdir "$work" "$work/switching.csv" > /dev/null
QT_QPA_PLATFORM=offscreen build/release/app/viewer/arflow_viewer_screenshot \
  "$work/switching-gPDC.nc" docs/viewer-windows.png
echo "Wrote docs/viewer-windows.png"
