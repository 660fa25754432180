#!/usr/bin/env bash
# Builds arflow and opens its window. Where no display can be opened, says so
# and analyses the bundled example with arflow-cli instead.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-dependencies.sh

# The build speaks only when it fails: its errors, and where the whole log is.
mkdir -p build
log=build/run-build.log
if ! { cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release &&
       cmake --build build/release -j "$(nproc)" --target arflow arflow_cli; } >"$log" 2>&1; then
  grep -E "error|Error" "$log" | head -40 >&2 || true
  echo "The build failed; the whole log is in $log." >&2
  exit 1
fi
echo "Built arflow and arflow-cli in build/release."

# Qt aborts a program that can't reach the display it is given, so the window
# asks first, in a shell of its own whose every word goes nowhere: Qt's text,
# and the shell's "Aborted" (the "exit" keeps the shell from handing its place
# to the program). The window itself ends with exit code 0 however it is closed.
display_opens() {
  [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]] || return 1
  ( build/release/app/arflow --check-display; exit $? ) >/dev/null 2>&1
}
if display_opens; then
  build/release/app/arflow
  exit 0
fi

example=examples/five_series.txt
outdir=build/example
echo "No display could be opened for the window."
echo "Analysing the bundled example $example with arflow-cli instead (5 series, AR order 3):"
mkdir -p "$outdir"
build/release/cli/arflow-cli --series 5 --order 3 --outdir "$outdir" "$example"
echo "The three result files above are in $outdir/."
