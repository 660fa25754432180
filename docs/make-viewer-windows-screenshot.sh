#!/usr/bin/env bash
# Makes docs/viewer-windows.png, the README's results viewer on a run over
# time: the recording of docs/switching_recording.py (a minute of four
# channels at 128 Hz whose coupling switches halfway) through arflow-cli
# --window with asymptotic significance, opened at its gPDC file on Qt's
# offscreen platform.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j 3 --target arflow_cli arflow_viewer_screenshot
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 docs/switching_recording.py "$work/switching.csv"
build/release/cli/arflow-cli --time-column time --order 2 --freqs 64 --window 4 --step 0.25 \
  --significance asymptotic --outdir "$work" "$work/switching.csv" > /dev/null
QT_QPA_PLATFORM=offscreen build/release/app/viewer/arflow_viewer_screenshot \
  "$work/switching-gPDC.nc" docs/viewer-windows.png
echo "Wrote docs/viewer-windows.png"
