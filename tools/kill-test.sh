#!/usr/bin/env bash
# The long form of the kill test: arflow-cli killed KILLS times (200 unless
# given) at random moments of a run and amid its renames; after each kill the
# folder must hold one run's results, whole. Builds what it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."

kills=${1:-200}
scripts/install-dependencies.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)" --target cli_tests arflow_cli
ARFLOW_KILLS=$kills build/release/tests/cli/cli_tests \
  --gtest_filter='ResultSetWhole.AKilledRunLeavesTheEarlierSetOrItsOwnWholeAndNoFileTruncated'
