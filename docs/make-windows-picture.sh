#!/usr/bin/env bash
# Makes docs/windows-gpdc.png, the README's time-frequency grid: the
# recording of docs/switching_recording.py (four channels whose coupling
# switches halfway), through arflow-cli --window --plot.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 docs/switching_recording.py "$work/switching.csv"
build/release/cli/arflow-cli --time-column time --order 2 --freqs 64 --window 4 --step 0.25 --plot \
  --outdir "$work" "$work/switching.csv" > /dev/null
cp "$work/switching-gPDC.png" docs/windows-gpdc.png
