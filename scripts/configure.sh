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
    # Set in the launcher, so every build of the tree (by these commands or by hand) hashes paths below
    # the checkout relative to the build folder and leaves the build folder's own path out: clones at
    # other paths share the cache. Debug information names the checkout as ".".
    local ccache_env="CCACHE_BASEDIR=$root;CCACHE_NOHASHDIR=true"
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER="env;$ccache_env;ccache"
      -DCMAKE_CXX_COMPILER_LAUNCHER="env;$ccache_env;ccache"
      -DNORVANE_DEBUG_PREFIX_MAP=ON)
  fi
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
    -DCMAKE_C_COMPILER="$norvane_cc" -DCMAKE_CXX_COMPILER="$norvane_cxx" "${launcher[@]}" "$@" >/dev/null
}
