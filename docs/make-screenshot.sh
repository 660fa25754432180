#!/usr/bin/env bash
# Makes docs/window.png, the window as it first appears, from the running
# program on Qt's offscreen platform: no display is needed.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)" --target arflow_screenshot
QT_QPA_PLATFORM=offscreen build/release/app/arflow_screenshot docs/window.png
echo "Wrote docs/window.png"
