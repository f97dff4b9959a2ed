#!/usr/bin/env bash
# Sets everything up, builds, then runs every test. Extra arguments go to ctest (e.g. -L config).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/scripts/setup.sh" "$build"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure --timeout 300 --parallel "$(nproc)" "$@"
