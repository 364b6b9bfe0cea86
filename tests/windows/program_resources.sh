#!/usr/bin/env bash
# Reads the resources and the sections back from a built Windows binary: its version information
# and, for a program, the manifest that keeps it from asking for elevation (binary_resources.py),
# and no debug data in a Release build.
# Usage: program_resources.sh TOOL_PREFIX BUILD_TYPE FILE [binary_resources.py's options]
set -euo pipefail
tools=$1 build_type=$2 file=$3
shift 3
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../support/checks.sh"

check "$(basename "$file"): its version information and manifest" "$here/binary_resources.py" "$file" "$@"
if [ "$build_type" = Release ]; then
  sections=$("${tools}objdump" -h "$file")
  check "no debug sections in a Release build" bash -c '! grep -q "debug" <<<"$1"' _ "$sections"
  check "no symbol table in a Release build" grep -q "no symbols" <<<"$("${tools}objdump" -t "$file")"
  [ "$failures" -eq 0 ] || { echo "--- sections"; echo "$sections"; }
fi
[ "$failures" -eq 0 ] || exit 1
echo "$(stat -c %s "$file") bytes: $file"
