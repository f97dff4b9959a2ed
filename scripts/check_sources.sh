#!/usr/bin/env bash
# Source rules the compiler cannot enforce. Exits non-zero, naming each offending line.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
status=0

# clang 16 hoists the stack array behind std::holds_alternative out of loops in coroutines and keeps a
# pointer to it across suspensions, so the test answers false for the alternative held: use std::get_if.
if grep -rn --include=*.cpp --include=*.h 'holds_alternative' src libs app standin launcher privacy tools; then
  echo "check_sources: std::holds_alternative is not used in product code (use std::get_if)" >&2
  status=1
fi

# Every include of the UI library follows the folder table of docs/architecture.md.
python3 "$root/scripts/check_layers.py" || status=1

exit $status
