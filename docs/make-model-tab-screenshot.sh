#!/usr/bin/env bash
# Makes docs/model-tab.png, the Model tab of the results window on the bundled
# example, whose order arflow-cli chooses (3, by AIC), from the running
# programs on Qt's offscreen platform: no display is needed.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)" --target arflow_cli arflow_viewer_screenshot
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
build/release/cli/arflow-cli --series 5 --order auto --outdir "$results" examples/five_series.txt >/dev/null
QT_QPA_PLATFORM=offscreen build/release/app/viewer/arflow_viewer_screenshot \
  "$results/five_series-iCoh.txt" docs/model-tab.png --model
echo "Wrote docs/model-tab.png"
