#!/usr/bin/env bash
# Runs the program under Xvfb and writes a PNG of each main screen to build/screens/<name>.png.
#   scripts/screens.sh [name...]   only the named shots
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/scripts/setup.sh" "$build"
out=$build/screens
mkdir -p "$out"

# shot <name> <launcher arguments...>: starts the program with a fresh HOME, waits for it to settle, grabs.
shot() {
  local name=$1
  shift
  if [ ${#wanted[@]} -gt 0 ] && [[ ! " ${wanted[*]} " == *" $name "* ]]; then return; fi
  local home
  home=$(mktemp -d)
  HOME=$home xvfb-run -a -s "-screen 0 1920x1080x24" bash -c '
    "$0" "$@" >"$HOME/run.log" 2>&1 &
    pid=$!
    sleep "${SCREENS_SETTLE:-3}"
    "'"$build"'/tools/screen_grab/screen_grab" "'"$out/$name.png"'"
    status=$?
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    exit $status' "$build/launcher/Norvane" "$@"
  rm -rf "$home"
  echo "screens: $out/$name.png"
}

wanted=("$@")
# A session started from the command line: the main window stays hidden, one remote window opens.
shot session-window --connect 123456789
# The main window's Home tab, and the same in the incoming-only and outgoing-only builds.
shot home
NORVANE_STANDIN_BUILD=incoming-only shot home-incoming-only
NORVANE_STANDIN_BUILD=outgoing-only shot home-outgoing-only
