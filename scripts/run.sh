#!/usr/bin/env bash
# Sets everything up, builds, then runs the program.
#   scripts/run.sh            the main window
#   scripts/run.sh --cm       the connection-manager window
#   scripts/run.sh --view-camera 123456789    a camera window on the stand-in peer's pictures
#   scripts/run.sh --port-forward 123456789   a port-forward window (--rdp: its RDP variant)
#   scripts/run.sh --terminal 123456789       a terminal window on the stand-in peer's shell
#   scripts/run.sh --file-transfer 123456789  a file-transfer window on the stand-in peer's home
#   scripts/run.sh service    the background service
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/scripts/setup.sh" "$build"
if [ "${1:-}" = service ]; then
  shift
  exec "$build/src/service" "$@"
fi
if [ ! -x "$build/launcher/Norvane" ]; then
  echo "run: the launcher is not built yet; start the service with: scripts/run.sh service" >&2
  exit 1
fi
exec "$build/launcher/Norvane" "$@"
