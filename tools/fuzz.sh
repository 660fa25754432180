#!/usr/bin/env bash
# Builds the fuzz targets and runs each for as long as asked.
#
#   tools/fuzz.sh SECONDS [TARGET...]
#
# TARGET is sample_file, integer_field, connectivity_table, delimited_text,
# edf_header, brainvision_text or eeglab_set (all of them when none is
# named); eeglab_set takes MATLAB files of up to 64 KiB, the others 4 KiB. Inputs that find new paths collect in build/fuzz/corpus;
# an input that crashes a target is kept in build/fuzz/findings. Each target
# ends with a line of its runs and seconds.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ $# -lt 1 || ! "$1" =~ ^[0-9]+$ ]]; then
  echo "usage: tools/fuzz.sh SECONDS [sample_file|integer_field|connectivity_table|delimited_text|edf_header|brainvision_text|eeglab_set ...]" >&2
  exit 2
fi
seconds=$1
shift
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=(sample_file integer_field connectivity_table delimited_text edf_header brainvision_text eeglab_set)

scripts/install-dependencies.sh
cmake -S . -B build/fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DARFLOW_FUZZ=ON >/dev/null
cmake --build build/fuzz -j "$(nproc)" >/dev/null

mkdir -p build/fuzz/findings
status=0
for target in "${targets[@]}"; do
  binary=build/fuzz/tests/fuzz/${target}_fuzzer
  [[ -x "$binary" ]] || { echo "no fuzz target named $target" >&2; exit 2; }
  corpus=build/fuzz/corpus/$target
  mkdir -p "$corpus"
  log=build/fuzz/findings/$target.log
  started=$(date +%s)
  max_len=4096
  [[ $target == eeglab_set ]] && max_len=65536
  if ! "$binary" -max_total_time="$seconds" -max_len="$max_len" -print_final_stats=1 \
      -artifact_prefix="build/fuzz/findings/$target-" "$corpus" "tests/fuzz/corpus/$target" >"$log" 2>&1; then
    status=1
    echo "$target: a crash; see $log and build/fuzz/findings/$target-*" >&2
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  echo "$target: ${runs:-?} runs in $(( $(date +%s) - started )) s"
done
exit $status
