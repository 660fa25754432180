#!/usr/bin/env bash
# The long calibration of the asymptotic significance: 200 simulated files
# for each model, length and alpha (./test.sh runs 40), and 200 files for
# the surrogate thresholds (./test.sh runs 48). Prints, per case, the
# share of points above the threshold on absent links, the share of true
# links significant at their peak and the coverage of the 95% intervals.
#
#   tools/calibrate-significance.sh [FILES]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)" --target analysis_tests >/dev/null
ARFLOW_CALIBRATION_FILES=${1:-200} build/release/tests/analysis/analysis_tests \
  --gtest_filter='Simulated/Calibration.*:SurrogateThresholds.HoldTheirLevel*' | grep -E 'files|OK|FAILED'
