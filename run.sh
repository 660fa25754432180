#!/usr/bin/env bash
# Builds arflow and opens its window. Where no display can be opened, says so
# and analyses the bundled example with arflow-cli instead.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-dependencies.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)" --target arflow arflow_cli

# Qt aborts when it cannot reach the display it is given; the window itself
# ends with exit code 0 however it is closed.
if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]] && build/release/app/arflow; then
  exit 0
fi

example=examples/five_series.txt
outdir=build/example
echo "No display could be opened for the window."
echo "Analysing the bundled example $example with arflow-cli instead (5 series, AR order 3):"
mkdir -p "$outdir"
build/release/cli/arflow-cli --series 5 --order 3 --outdir "$outdir" "$example"
echo "The three result files above are in $outdir/."
