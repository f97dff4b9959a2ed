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

# Every file a test makes lives under a temporary folder of its own (tests/support/support/temp_dir.h): a
# fixed name in the shared temporary folder meets the same name of a test running beside it. Refused: the
# shared folder's own names outside the helper, and a literal name under /tmp that a line makes or keeps
# (texts a test only compares or sends stay allowed, as do the product's own folders under /tmp).
shared_temp='testing::TempDir\(|temp_directory_path\(|QDir::temp(Path)?\(|QStandardPaths::TempLocation|(^|[^a-z_])(tmpnam|tempnam)\(|P_tmpdir'
named_in_tmp='"/tmp/[^"]+'
makes='ofstream|fopen|(^|[^a-z_])open(at)?\(|creat\(|mkdir|mkfifo|create_director|write_file|QFile|symlink|rename|copy_file|[A-Za-z_][A-Za-z_0-9]*[[:space:]&*]+[A-Za-z_][A-Za-z_0-9]*[[:space:]]*=[[:space:]]*"/tmp/'
fixed_temp=$( (grep -rnE --include=*.cpp --include=*.h "$shared_temp" tests | grep -v '^tests/support/temp_dir\.cpp:';
  grep -rnE --include=*.cpp --include=*.h "$named_in_tmp" tests | grep -E "$makes") || true)
if [ -n "$fixed_temp" ]; then
  echo "$fixed_temp"
  echo "check_sources: a test names a fixed temporary file or folder (use norvane_test::TempDir)" >&2
  status=1
fi

exit $status
