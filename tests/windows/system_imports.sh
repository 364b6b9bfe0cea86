#!/usr/bin/env bash
# updater.exe must run from the game's folder with nothing beside it but unrar.dll: every DLL it
# imports is one that each Windows has (OpenSSL and the C++ runtime are linked in).
# Usage: system_imports.sh EXE TOOL_PREFIX
set -euo pipefail
exe=$1 tools=$2
system_dlls=(advapi32 bcrypt comctl32 crypt32 gdi32 kernel32 msvcrt mswsock ole32 oleacc oleaut32
  rstrtmgr shell32 user32 ws2_32)
imports=$("${tools}objdump" -p "$exe" | sed -n 's/^\tDLL Name: //p' | tr 'A-Z' 'a-z')
[ -n "$imports" ] || { echo "FAILED: no imports read from $exe"; exit 1; }
status=0
for dll in $imports; do
  if printf '%s.dll\n' "${system_dlls[@]}" | grep -qx -- "$dll"; then
    echo "ok: $dll"
  else
    echo "FAILED: $exe imports $dll, which is not a system DLL"
    status=1
  fi
done
exit $status
