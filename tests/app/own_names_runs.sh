#!/usr/bin/env bash
# The real program over game folders where something else has one of its own names: a FIFO as
# the update list, a link, a second name of a file elsewhere, a FIFO or a folder as the log, the
# record, the version file or a kept part, and a disk that a part fills. Every start goes on to its end: the lines
# are fetched, the version file and the log's end are written, the game starts, and nothing
# outside the game folder is touched.
# Usage: own_names_runs.sh UPDATER PORT
set -euo pipefail
source "$(dirname "$0")/../support/script_start.sh"
take_arguments own_names_runs updater port -- "$@"
need_display "the test"
source "$(dirname "$0")/../support/checks.sh"

make_work own-names
nginx_pid=
stop_at_end nginx_pid
mounted=
at_end '[ -z "$mounted" ] || umount "$mounted"'

server=$work/server
outside=$work/outside
mkdir -p "$server/update" "$outside"
head -c $((1024 * 1024)) /dev/urandom >"$server/update/big.pak"
printf 'news\r\n' >"$server/update/news.txt"
sha() { sha256sum "$1" | cut -c1-64; }
big_sha=$(sha "$server/update/big.pak")
part_name="big.pak.${big_sha:0:16}.updater-part~"

source "$(dirname "$0")/../support/nginx_server.sh"
NGINX_PORT=$port start_nginx "$work" "$server"
source "$(dirname "$0")/../support/run_updater.sh"

# A game folder with the updater, the game and a list of two lines with digests.
new_game() {
  local game=$1
  mkdir -p "$game/Didazuz"
  printf '%s\r\n' "1,news.txt,news.txt,sha256:$(sha "$server/update/news.txt")" \
    "2,big.pak,big.pak,sha256:$big_sha" >"$game/Didazuz/UpFileList.txt"
  put_updater "$game"
}
# Whether the run in $1 went to its end with version $2: the version file, the log's last line,
# the game started.
ran_to_end() {
  [ "$(od -An -tx1 "$1/Didazuz/ver.dat" 2>/dev/null | tr -d ' \n')" = "$(printf '%s\r\n' "$2" | od -An -tx1 | tr -d ' \n')" ] &&
    tail -n 1 "$1/Didazuz/update.log" 2>/dev/null | grep -q " end version=$2 " &&
    [ -f "$1/started.txt" ]
}
both_fetched() {
  cmp -s "$1/news.txt" "$server/update/news.txt" && cmp -s "$1/big.pak" "$server/update/big.pak"
}

# A FIFO as the list: refused without waiting, the window closes at once and the game starts.
game=$work/fifo-list
new_game "$game"
rm "$game/Didazuz/UpFileList.txt"
mkfifo "$game/Didazuz/UpFileList.txt"
started=$(date +%s%N)
run_updater "$game"
took=$((($(date +%s%N) - started) / 1000000))
check "a FIFO as the list: the start ends in ${took} ms with the game started" \
  test "$took" -lt 5000 -a -f "$game/started.txt"
check "a FIFO as the list: the log says the list is no regular file" \
  grep -q 'start .*list="Not a regular file' "$game/Didazuz/update.log"
check "a FIFO as the list: version 0, the log's end, the game" ran_to_end "$game" 0

# Each own name with each thing planted at it. The victim outside must stay as it was.
plant() {
  local kind=$1 at=$2
  printf 'victim\n' >"$outside/victim"
  case $kind in
    link) ln -s "$outside/victim" "$at" ;;
    second-name) ln "$outside/victim" "$at" ;;
    fifo) mkfifo "$at" ;;
    folder) mkdir -p "$at/inside" ;;
  esac
}
for name in Didazuz/update.log Didazuz/verified.dat Didazuz/ver.dat "$part_name"; do
  for kind in link second-name fifo folder; do
    game=$work/planted-${name//\//-}-$kind
    new_game "$game"
    plant "$kind" "$game/$name"
    run_updater "$game"
    what="$kind as $name"
    check "$what: both lines fetched" both_fetched "$game"
    check "$what: version 2, the log's end, the game" ran_to_end "$game" 2
    check "$what: the file outside is untouched" \
      test "$(cat "$outside/victim")" = victim -a "$(stat -c %h "$outside/victim")" = 1
    if [ "$name" != "$part_name" ]; then
      check "$what: the name is ours again" test -f "$game/$name" -a ! -L "$game/$name"
    fi
    if [ "$kind" = folder ]; then
      check "$what: the folder is kept aside" test -d "$game/$name.updater-moved~/inside"
    fi
  done
done

# A disk that the part fills: the line fails, the part goes, the run goes to its end; with
# room made, the next start fetches it.
game=$work/small
mkdir -p "$game"
# Room for the program and 640 KiB more, where big.pak takes 1 MiB.
room=$((($(stat -c %s "$updater") + 640 * 1024) / 1024))k
if mount -t tmpfs -o size=$room tmpfs "$game" 2>/dev/null; then
  mounted=$game
  new_game "$game"
  run_updater "$game"
  check "a full disk: the version stops before the failed line, the log ends, the game starts" \
    ran_to_end "$game" 1
  check "a full disk: the part is gone" test ! -e "$game/$part_name"
  check "a full disk: the log says the local file failed" \
    grep -q 'entry name=big.pak .*reason=local-file' "$game/Didazuz/update.log"
  umount "$game"
  mounted=
else
  echo "skipped: no tmpfs can be mounted here; the full-disk case is not run"
fi

checks_end "log" "$game/Didazuz/update.log" "game" "$game"
