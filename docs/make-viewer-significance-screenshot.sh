#!/usr/bin/env bash
# Makes docs/viewer-significance.png, the results window on the bundled
# example after a run from the main window, with the thresholds and intervals
# it works out itself, from the running programs on Qt's offscreen platform:
# no display is needed.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)" --target arflow_cli arflow_viewer_screenshot
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
build/release/cli/arflow-cli --series 5 --order 3 --outdir "$results" examples/five_series.txt >/dev/null
QT_QPA_PLATFORM=offscreen build/release/app/viewer/arflow_viewer_screenshot \
  "$results/five_series-iCoh.txt" docs/viewer-significance.png --computed examples/five_series.txt 2000 5 3
echo "Wrote docs/viewer-significance.png"
