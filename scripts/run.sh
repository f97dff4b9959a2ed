#!/usr/bin/env bash
# Sets everything up, builds, then runs the program.
#   scripts/run.sh            the main window
#   scripts/run.sh --cm       the connection-manager window
#   scripts/run.sh --view-camera 123456789    a camera window on the stand-in peer's pictures
#   scripts/run.sh --port-forward 123456789   a port-forward window (--rdp: its RDP variant)
#   scripts/run.sh --terminal 123456789       a terminal window on the stand-in peer's shell
#   scripts/run.sh --file-transfer 123456789  a file-transfer window on the stand-in peer's home
#   scripts/run.sh service    the background service
#   scripts/run.sh --signed-in [--home DIR] [arguments...]
#                             the program signed in to a local account server seeded from scripts/account-seed.json
#                             (NORVANE_ACCOUNT_SEED names another seed): a fresh HOME (kept, its path printed) or DIR
#                             is signed in with the seed's first token; the server stops when the program ends.
#                             HOME=DIR scripts/run.sh restarts on the same HOME without the server (books from the cache).
# The stand-in core starts with the peers and recent sessions of scripts/peers-seed.json, as a core in use has them
# (NORVANE_STANDIN_PEERS names another seed; set empty, none).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
export NORVANE_STANDIN_PEERS=${NORVANE_STANDIN_PEERS-$root/scripts/peers-seed.json}
"$root/scripts/setup.sh" "$build"
if [ "${1:-}" = service ]; then
  shift
  exec "$build/src/service" "$@"
fi
if [ ! -x "$build/launcher/Norvane" ]; then
  echo "run: the launcher is not built yet; start the service with: scripts/run.sh service" >&2
  exit 1
fi
if [ "${1:-}" != --signed-in ]; then
  exec "$build/launcher/Norvane" "$@"
fi
shift
home=
if [ "${1:-}" = --home ]; then
  home=$2
  shift 2
  mkdir -p "$home"
else
  home=$(mktemp -d -t norvane-home.XXXXXX)
fi
source "$root/scripts/account_server.sh"
account_server_start "${NORVANE_ACCOUNT_SEED:-$root/scripts/account-seed.json}"
trap account_server_stop EXIT
account_sign_in "$home"
echo "run: signed in at $account_url with HOME=$home" >&2
status=0
HOME=$home "$build/launcher/Norvane" "$@" || status=$?
exit $status
