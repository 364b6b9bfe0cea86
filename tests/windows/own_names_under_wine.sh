#!/usr/bin/env bash
# The Windows program under Wine over game folders where a folder or a second name of a file
# elsewhere has one of its own names: the log, the record, the version file or a kept part.
# Every start goes to its end: both lines are fetched, the version file and the log's end are
# written, the game starts, and the file elsewhere keeps its bytes and its one name.
#
# Usage: own_names_under_wine.sh --updater EXE --unrar-dll DLL --game EXE --port PORT
#          --wine-prefix DIR --server update_server.py
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine_script_start.sh" own_names_under_wine on_a_display --server=server_script \
  -- "$@"

make_work wine-own-names
server_pid=
stop_at_end server_pid

served=$work/server/update
outside=$work/outside
mkdir -p "$served" "$outside"
head -c $((300 * 1024)) /dev/urandom >"$served/big.pak"
printf 'news\r\n' >"$served/news.txt"
sha() { sha256sum "$1" | cut -c1-64; }
big_sha=$(sha "$served/big.pak")
part_name="big.pak.${big_sha:0:16}.updater-part~"

source "$here/../support/update_server.sh"
start_update_server "$server_script" "$port" "$work"

for name in Didazuz/update.log Didazuz/verified.dat Didazuz/ver.dat "$part_name"; do
  for kind in second-name folder; do
    game=$work/game-${name//\//-}-$kind
    put_wine_updater "$game"
    printf '1,news.txt,news.txt,sha256:%s\r\n2,big.pak,big.pak,sha256:%s\r\n' \
      "$(sha "$served/news.txt")" "$big_sha" >"$game/Didazuz/UpFileList.txt"
    printf 'victim\n' >"$outside/victim"
    case $kind in
      second-name) ln "$outside/victim" "$game/$name" ;;
      folder) mkdir -p "$game/$name/inside" ;;
    esac
    status=0
    wine_run_in "$game" 90 updater.exe || status=$?
    what="$kind as $name"
    check "$what: the updater ended by itself (status $status)" test "$status" -eq 0
    check "$what: both lines fetched" \
      bash -c "cmp -s '$served/news.txt' '$game/news.txt' && cmp -s '$served/big.pak' '$game/big.pak'"
    check "$what: version 2" cmp -s <(printf '2\r\n') "$game/Didazuz/ver.dat"
    check "$what: the log ends" bash -c "tail -n 1 '$game/Didazuz/update.log' | grep -q ' end version=2 '"
    check "$what: the file elsewhere is untouched" \
      test "$(cat "$outside/victim")" = victim -a "$(stat -c %h "$outside/victim")" = 1
    if [ "$kind" = folder ]; then
      check "$what: the folder is kept aside" test -d "$game/$name.updater-moved~/inside"
    fi
    wait_game_started "$game"
    check "$what: the game was started" test -s "$game/game-started.txt"
  done
done

checks_end "server log" "$work/server.log"
