#!/usr/bin/env bash
# Makes docs/window.png, the window as it first appears,
# docs/window-options.png, the window with its "Recording options" open on the
# bundled EDF, and docs/window-running.png, the window during a long run with
# its progress, from the running program on Qt's offscreen platform: no
# display is needed.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)" --target arflow_screenshot
QT_QPA_PLATFORM=offscreen build/release/app/arflow_screenshot docs/window.png
echo "Wrote docs/window.png"
QT_QPA_PLATFORM=offscreen build/release/app/arflow_screenshot docs/window-options.png --options examples/five_series.edf
echo "Wrote docs/window-options.png"

# A long run: 16 series of 200000 samples at AR order 20.
folder=$(mktemp -d /tmp/arflow-screenshot.XXXXXX)
trap 'rm -rf "$folder"' EXIT
awk 'BEGIN { srand(17); for (t = 0; t < 200000; ++t) { line = "";
       for (i = 0; i < 16; ++i) line = line sprintf("%s%.6f", i ? " " : "", rand() - 0.5); print line } }' \
  >"$folder/recording.txt"
QT_QPA_PLATFORM=offscreen build/release/app/arflow_screenshot docs/window-running.png "$folder/recording.txt" 16 20
echo "Wrote docs/window-running.png"
