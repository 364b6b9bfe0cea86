#!/usr/bin/env bash
# The speed text follows the regional decimal symbol: a point in a default Wine prefix, a comma
# in a prefix whose user settings say so.
# Usage: decimal_sign.sh WINE_RUN PROBE DEFAULT_PREFIX COMMA_PREFIX
set -euo pipefail
wine_run=$1 probe=$2 default_prefix=$3 comma_prefix=$4

failures=0
expect() {  # expect DESCRIPTION WANTED GOT
  if [ "$2" = "$3" ]; then
    echo "ok: $1: $3"
  else
    echo "FAILED: $1: wanted '$2', got '$3'"
    failures=$((failures + 1))
  fi
}

got=$("$wine_run" "$default_prefix" "$probe" | tr -d '\r')
expect "default regional settings" "1.13 Kb|1.23 Mb" "$got"

"$wine_run" "$comma_prefix" reg add 'HKCU\Control Panel\International' /v sDecimal /t REG_SZ \
  /d , /f >/dev/null
got=$("$wine_run" "$comma_prefix" "$probe" | tr -d '\r')
expect "the decimal symbol set to a comma" "1,13 Kb|1,23 Mb" "$got"

[ "$failures" -eq 0 ]
