#!/usr/bin/env bash
# Builds arflow and starts it.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-dependencies.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)"
echo "arflow is not built yet: the toolkit and its tests are, the window and the command line come next."
