#!/usr/bin/env bash
# Builds arflow and runs every test: once in the release build, then once
# more under AddressSanitizer and UndefinedBehaviorSanitizer, then a short
# run of each fuzz target (clang's libFuzzer, under both sanitizers).
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-dependencies.sh
jobs=$(nproc)

run_suite() {
  local dir=$1
  shift
  cmake -S . -B "$dir" "$@"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

run_suite build/release -DCMAKE_BUILD_TYPE=Release
# intercept_tls_get_addr=0: this toolchain's leak checker guesses the bounds
# of a library's dynamic thread-local block (one that `--plot` loads, Qt's)
# from the 16 bytes before it whenever the block begins 16 bytes into a
# page; under AddressSanitizer those bytes are its own chunk header, and the
# checker then scans a wild range and crashes at exit. Without the guess the
# blocks are still scanned as memory that the thread's own table reaches.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0 UBSAN_OPTIONS=print_stacktrace=1 \
  run_suite build/sanitize -DCMAKE_BUILD_TYPE=Debug -DARFLOW_SANITIZE=ON -DARFLOW_BUILD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1 \
  run_suite build/fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DARFLOW_FUZZ=ON
echo "All tests passed, also under the sanitizers and the fuzzers."
