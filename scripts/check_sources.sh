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

# The UI library's folders below the screens never include the screens (desktop/, main/); the menu kit is
# the toolkit's by role and the one exception.
below='app/common app/models app/utils app/plugin app/consts app/generated_bridge'
menu_kit='"desktop/widgets/(popup_menu|material_mod_popup_menu)\.h"'
# shellcheck disable=SC2086
if grep -rnE --include=*.cpp --include=*.h '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](\.\./)*(app/)?(desktop|main)/' $below |
    grep -vE "#[[:space:]]*include[[:space:]]*$menu_kit"; then
  echo "check_sources: code below the screens includes desktop/ or main/ (only the menu kit may be)" >&2
  status=1
fi

exit $status
