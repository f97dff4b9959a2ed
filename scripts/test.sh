#!/usr/bin/env bash
# Sets everything up, builds, then runs every test; then builds the sanitizer tree and runs every test
# program whole under AddressSanitizer and UndefinedBehaviorSanitizer. Extra arguments go to ctest
# (e.g. -L config). SKIP_SANITIZERS=1 leaves the sanitizer run out.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
asan_build=${ASAN_BUILD_DIR:-$root/build-asan}
# took <what>: the time since the last step, for the log.
step_start=$SECONDS
took() {
  echo "test: $1 took $((SECONDS - step_start)) s"
  step_start=$SECONDS
}
status=0
"$root/scripts/check_sources.sh" || status=1
"$root/scripts/setup.sh" "$build"
took "the build"
export QT_QPA_PLATFORM=offscreen
log=$build/ctest.log
ctest --test-dir "$build" --output-on-failure --timeout 300 --parallel "$(nproc)" "$@" 2>&1 | tee "$log" || status=1
# A test list that fails to load leaves its tests out without failing ctest.
if grep -q -E 'CMake Error|Error running test executable' "$log"; then
  echo "test: a test list failed to load (see 'CMake Error' above)" >&2
  status=1
fi
took "the ctest run"
python3 "$root/scripts/test_programs.py" count "$build" || status=1
if [ "${SKIP_SANITIZERS:-0}" != 1 ]; then
  "$root/scripts/setup.sh" "$asan_build" -DNORVANE_SANITIZE=ON
  took "the sanitizer build"
  python3 "$root/scripts/test_programs.py" sanitize "$asan_build" || status=1
fi
exit $status
