#!/usr/bin/env bash
# Makes docs/viewer-measures.png and docs/viewer-gc.png, the results window on
# the bundled example run with every measure and surrogate thresholds: the
# PDC tab, and the GC tab's matrix. From the running programs on Qt's
# offscreen platform: no display is needed.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)" --target arflow_cli arflow_viewer_screenshot
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
build/release/cli/arflow-cli --series 5 --order 3 --measures all --significance surrogate --alpha 0.05 \
  --outdir "$results" examples/five_series.txt >/dev/null
QT_QPA_PLATFORM=offscreen build/release/app/viewer/arflow_viewer_screenshot \
  "$results/five_series-iCoh.txt" docs/viewer-measures.png --tab PDC
QT_QPA_PLATFORM=offscreen build/release/app/viewer/arflow_viewer_screenshot \
  "$results/five_series-iCoh.txt" docs/viewer-gc.png --tab GC
echo "Wrote docs/viewer-measures.png and docs/viewer-gc.png"
