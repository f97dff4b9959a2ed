# Sourced by the set-up and fuzz commands: norvane_configure <build-dir> [cmake options...] configures
# the tree with clang 16 (and ccache when present); a tree configured with another compiler starts anew.
norvane_cc=clang-16
norvane_cxx=clang++-16

norvane_configure() {
  local build=$1
  shift
  local cache=$build/CMakeCache.txt
  if [ -f "$cache" ]; then
    local cached
    cached=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$cache")
    [[ $cached == */* ]] || cached=$(command -v "$cached" || echo "$cached")
    if [ "$(readlink -f "$cached")" != "$(readlink -f "$(command -v "$norvane_cxx")")" ]; then
      echo "setup: $build was configured with ${cached:-another compiler}; configuring it anew with $norvane_cxx" >&2
      rm -rf "$cache" "$build/CMakeFiles"
    fi
  fi
  local launcher=()
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    # Paths below the checkout are hashed relative to the build folder, so every clone shares the cache.
    export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
  fi
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
    -DCMAKE_C_COMPILER="$norvane_cc" -DCMAKE_CXX_COMPILER="$norvane_cxx" "${launcher[@]}" "$@" >/dev/null
}
