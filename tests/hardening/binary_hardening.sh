#!/usr/bin/env bash
# Reads the hardening of built programs and libraries back from their headers, as
# hardening-check does for Debian's packages.
#   ELF (readelf): position-independent program, full RELRO (relocation tables read-only after a
#   start that resolves every symbol), no executable stack, the stack protector's and the
#   checked C library calls' symbols among the dynamic symbols.
#   PE (objdump -p): DEP (NX compatible), ASLR (dynamic base, with a relocation table to move
#   by), a large-address-aware program, subsystem version 6.1; the stack protector's code of
#   libssp linked in (its message in the file, as the Release builds keep no symbols). With
#   --objects, the static libraries of our code must call the stack check and the checked C
#   library calls, which the stripped program no longer names.
# Usage: binary_hardening.sh [--no-fortify] [--tools PREFIX] [--objects "LIB..."] FILE...
#   --no-fortify  the build is not optimised or has sanitizers: no checked C library calls
#   --tools       the prefix of mingw-w64's binutils (i686-w64-mingw32-), for PE files
set -euo pipefail
fortify=1 tools= objects=
while [ $# -gt 0 ]; do
  case $1 in
    --no-fortify) fortify=0; shift ;;
    --tools) tools=$2; shift 2 ;;
    --objects) objects=$2; shift 2 ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: $0 [--no-fortify] [--tools PREFIX] [--objects \"LIB...\"] FILE..." >&2; exit 2; }

source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/../support/checks.sh"
has_line() { grep -qE -- "$1" <<<"$2"; }
lacks_line() { ! grep -qE -- "$1" <<<"$2"; }

elf_checks() {  # elf_checks FILE NAME
  local header dynamic segments symbols
  header=$(readelf -hW "$1")
  dynamic=$(readelf -dW "$1")
  segments=$(readelf -lW "$1")
  symbols=$(readelf --dyn-syms -W "$1")
  if has_line 'INTERP' "$segments"; then
    check "$2: position-independent program (type DYN, flag PIE)" \
      eval 'has_line "Type: +DYN" "$header" && has_line "FLAGS_1.*\bPIE\b" "$dynamic"'
  else
    check "$2: a shared library (position-independent by nature)" has_line "Type: +DYN" "$header"
  fi
  check "$2: RELRO segment" has_line '^ *GNU_RELRO ' "$segments"
  check "$2: every symbol bound at start (BIND_NOW), so RELRO covers all" \
    has_line '\((FLAGS|FLAGS_1)\).*\b(BIND_NOW|NOW)\b' "$dynamic"
  check "$2: stack not executable" has_line '^ *GNU_STACK( +0x[0-9a-f]+){5} RW  ' "$segments"
  check "$2: stack protector (__stack_chk_fail)" has_line ' UND __stack_chk_fail\b' "$symbols"
  if [ "$fortify" -eq 1 ]; then
    check "$2: checked C library calls (_FORTIFY_SOURCE)" has_line ' UND __[a-z0-9_]+_chk\b' "$symbols"
  fi
  [ "$failures" -eq "$before" ] ||
    { echo "--- $1"; grep -E 'Type:|FLAGS' <<<"$header$dynamic"; grep -E 'INTERP|GNU_' <<<"$segments"; }
}

pe_checks() {  # pe_checks FILE NAME
  local headers sections
  headers=$("${tools}objdump" -p "$1")
  sections=$("${tools}objdump" -h "$1")
  check "$2: DEP (NX_COMPAT)" has_line '^\s+NX_COMPAT$' "$headers"
  check "$2: ASLR (DYNAMIC_BASE)" has_line '^\s+DYNAMIC_BASE$' "$headers"
  check "$2: a relocation table to move the image by" has_line ' \.reloc ' "$sections"
  if has_line '^Characteristics .*' "$headers" && lacks_line '^\s+DLL$' "$headers"; then
    check "$2: large address aware" has_line '^\s+large address aware$' "$headers"
  fi
  check "$2: subsystem version 6.1 (Windows 7)" \
    eval 'has_line "^MajorSubsystemVersion\s+6$" "$headers" && has_line "^MinorSubsystemVersion\s+1$" "$headers"'
  check "$2: libssp's stack protector linked in" grep -qaF '*** stack smashing detected ***' "$1"
  [ "$failures" -eq "$before" ] || { echo "--- $1"; echo "$headers" | sed -n '/^Characteristics/,/^$/p;/^Major/p;/^Minor/p;/^DllCharacteristics/,/^$/p'; }
}

for file in "$@"; do
  name=$(basename "$file")
  before=$failures
  case $(head -c 4 "$file" | od -An -tx1 | tr -d ' \n') in
    7f454c46) elf_checks "$file" "$name" ;;
    4d5a*) pe_checks "$file" "$name" ;;
    *) check "$name: an ELF or PE file" false ;;
  esac
done

if [ -n "$objects" ]; then
  # The symbols our objects leave for others to give: the stack check and the checked calls.
  undefined=$(for lib in $objects; do "${tools}nm" -u "$lib"; done | awk '{ print $NF }' | sort -u)
  check "our code calls the stack protector's check" has_line '^_?__stack_chk_fail$' "$undefined"
  if [ "$fortify" -eq 1 ]; then
    check "our code calls checked C library functions (_FORTIFY_SOURCE)" \
      has_line '^_?__[a-z0-9_]+_chk$' "$undefined"
  fi
fi

checks_end
