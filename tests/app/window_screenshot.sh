#!/usr/bin/env bash
# Starts the real program in a temporary game folder whose list names two files: the first
# cannot be fetched (no server answers), the second has a local name in a missing folder, so
# the run stops there and the window stays open. Takes a screenshot of the window for people to
# look at, then checks that the program was still waiting and ends it.
# Usage: window_screenshot.sh UPDATER OUTPUT.png
set -euo pipefail
updater=$1
output=$2
: "${DISPLAY:?the window test needs an X display (scripts/test provides one)}"

game=$(mktemp -d /tmp/updater-window-XXXXXX)
trap 'rm -rf "$game"' EXIT
mkdir -p "$game/Didazuz"
# 地图.rar and 新文件夹/说明.txt, written in GBK.
printf '7,patch/map.rar,\xB5\xD8\xCD\xBC.rar\r\n8,patch/notes.txt,\xD0\xC2\xCE\xC4\xBC\xFE\xBC\xD0/\xCB\xB5\xC3\xF7.txt\r\n' \
  >"$game/Didazuz/UpFileList.txt"
cp "$updater" "$game/updater"

(cd "$game" && exec ./updater) &
pid=$!
sleep 2
if ! kill -0 "$pid" 2>/dev/null; then
  echo "the updater ended instead of waiting with its window open" >&2
  exit 1
fi
windows=$(xwininfo -root -tree | grep -c '"updater"' || true)
mkdir -p "$(dirname "$output")"
import -window root "$output"
kill "$pid"
wait "$pid" 2>/dev/null || true
if [ "$windows" -lt 1 ]; then
  echo "no window of the updater was found on the display" >&2
  exit 1
fi
test -s "$output"
echo "screenshot saved to $output"
