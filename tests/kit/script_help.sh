#!/usr/bin/env bash
# Every script of scripts/ answers --help (and -h) with its usage, at once, doing nothing else:
# nothing installed, built or made in the folder it is run from (a folder named "--help" once
# was). scripts/kit hands --help to the kit, and is left out here: it would build.
# Usage: script_help.sh SOURCE_TREE
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/script_start.sh"
take_arguments script_help tree -- "$@"
source "$here/../support/checks.sh"

make_work script-help
cd "$work"
answers() {  # answers SCRIPT OPTION: exit status 0 within 10 s, the usage printed, nothing made
  local out
  out=$(timeout 10 "$1" "$2" </dev/null 2>&1) &&
    grep -qi "usage\|installs" <<<"$out" &&
    [ -z "$(ls -A "$work")" ]
}
for script in "$tree"/scripts/*; do
  [ -f "$script" ] && [ -x "$script" ] || continue
  name=${script##*/}
  [ "$name" != kit ] || continue
  for option in --help -h; do
    check "scripts/$name $option" answers "$script" "$option"
  done
done
checks_end
