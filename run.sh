#!/usr/bin/env bash
# Builds arflow and opens its window. Where no display can be opened, says so
# and analyses the bundled example with arflow-cli instead.
set -euo pipefail
cd "$(dirname "$0")"

echo "Checking the packages that arflow needs (Debian's, installed where missing)..."
scripts/install-dependencies.sh

# The build says what it is doing and how far it is; its errors and where
# the whole log is when it fails.
mkdir -p build
log=build/run-build.log
build_failed() {
  grep -E "error|Error" "$log" | head -40 >&2 || true
  echo "The build failed; the whole log is in $log." >&2
  exit 1
}

# make's "[ 42%]" lines as one line of progress on a terminal, or a line at
# each tenth elsewhere.
show_percentage() {
  local line shown=-1
  while IFS= read -r line; do
    [[ $line =~ ^\[\ *([0-9]+)%\] ]] || continue
    local percent=${BASH_REMATCH[1]}
    if [[ -t 1 ]]; then
      ((percent != shown)) && printf '\rBuilding: %3d%%' "$percent"
    elif ((percent / 10 != shown / 10)); then
      echo "Building: $percent%"
    fi
    shown=$percent
  done
  if [[ -t 1 ]] && ((shown >= 0)); then printf '\n'; fi
}

echo "Configuring the build in build/release (cmake)..."
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >"$log" 2>&1 || build_failed
echo "Building arflow and arflow-cli (the first build takes a few minutes)..."
cmake --build build/release -j "$(nproc)" --target arflow arflow_cli 2>&1 | tee -a "$log" | show_percentage ||
  build_failed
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
written=$(build/release/cli/arflow-cli --series 5 --order 3 --outdir "$outdir" "$example")
echo "$written"
count=$(grep -c . <<<"$written")
echo "The $count files above are in $outdir/: the model file, the iCoh and gPDC tables and the run's record."
