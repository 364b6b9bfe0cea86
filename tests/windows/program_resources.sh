#!/usr/bin/env bash
# Reads the resources and the sections back from the built updater.exe: the manifest that keeps
# it from asking for elevation, its version information, and no debug data in a Release build.
# Usage: program_resources.sh EXE VERSION BUILD_TYPE TOOL_PREFIX
set -euo pipefail
exe=$1 version=$2 build_type=$3 tools=$4

source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/../support/checks.sh"
has() { grep -qF -- "$1" <<<"$2"; }

resources=$("${tools}windres" -J coff -O rc -i "$exe")
# The manifest comes back as quoted lines of an RT_MANIFEST resource: join them into its text.
manifest=$(awk '/^1 24 /{inside=1; next} inside && /^BEGIN/{next} inside && /^END/{inside=0} inside' \
  <<<"$resources" |
  sed -E 's/^ *"//; s/"$//; s/""/"/g; s/\\n$//')
sections=$("${tools}objdump" -h "$exe")

check "a manifest is resource 1 of type 24" test -n "$manifest"
check "the manifest asks to run with the player's own rights" \
  has '<requestedExecutionLevel level="asInvoker" uiAccess="false"/>' "$manifest"
for os_id in 35138b9a-5d96-4fbd-8e2d-a2440225f93a 4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38 \
  1f676c76-80e1-4239-95bb-83d0f6d0da78 8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a; do
  check "the manifest names the supported system {$os_id}" has "<supportedOS Id=\"{$os_id}\"/>" "$manifest"
done
check "the manifest declares the program DPI-unaware" has '>false</dpiAware>' "$manifest"
check "the manifest is well-formed XML" python3 -c \
  'import sys, xml.dom.minidom; xml.dom.minidom.parseString(sys.stdin.buffer.read())' <<<"$manifest"

IFS=. read -r major minor patch <<<"$version"
check "file version $version" has "FILEVERSION $major, $minor, $patch, 0" "$resources"
check "product version $version" has "PRODUCTVERSION $major, $minor, $patch, 0" "$resources"
check "file version text" has "VALUE \"FileVersion\", \"$version\"" "$resources"
check "file description 游戏更新" \
  has 'VALUE "FileDescription", L"\x6e38\x620f\x66f4\x65b0"' "$resources"
check "original file name" has 'VALUE "OriginalFilename", "updater.exe"' "$resources"
check "Simplified Chinese, UTF-16 texts" has 'VALUE "Translation", 0x804, 1200' "$resources"

if [ "$build_type" = Release ]; then
  check "no debug sections in a Release build" bash -c '! grep -q "debug" <<<"$1"' _ "$sections"
  check "no symbol table in a Release build" grep -q "no symbols" <<<"$("${tools}objdump" -t "$exe")"
fi

if [ "$failures" -gt 0 ]; then
  echo "--- resources"
  echo "$resources"
  echo "--- sections"
  echo "$sections"
  exit 1
fi
echo "$(stat -c %s "$exe") bytes: $exe"
