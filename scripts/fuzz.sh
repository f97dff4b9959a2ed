#!/usr/bin/env bash
# Builds one libFuzzer target with clang 16 (AddressSanitizer, UndefinedBehaviorSanitizer) into
# build-fuzz/ and runs it with its dictionary and seed corpus; new inputs go to a scratch folder.
# Usage: scripts/fuzz.sh <target> [seconds (default 600)] [extra libFuzzer options...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
target=${1:?usage: scripts/fuzz.sh <target> [seconds] [libFuzzer options...]}
seconds=${2:-600}
shift $(($# < 2 ? $# : 2))
build=${FUZZ_BUILD:-$root/build-fuzz}

list=$(grep -rl --include=CMakeLists.txt "norvane_fuzz_target(NAME $target " "$root/tests") ||
  { echo "fuzz: no target $target" >&2; exit 1; }
seeds=$(dirname "$list")/seeds
source "$root/scripts/configure.sh"
norvane_configure "$build" -DNORVANE_FUZZ=ON
cmake --build "$build" --target "${target}_fuzzer"
scratch=${FUZZ_SCRATCH:-/tmp/norvane-fuzz/$target}
mkdir -p "$scratch"
exec "$build/fuzz/${target}_fuzzer" -max_total_time="$seconds" -dict="$root/fuzz/$target.dict" \
  -print_final_stats=1 "$@" "$scratch" "$seeds"
