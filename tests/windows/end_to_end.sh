#!/usr/bin/env bash
# The Windows updater from start to end, under Wine and an X display: a fresh game folder with a
# Chinese name, an update list with Chinese local names, a local update server, the real
# unrar.dll and a stand-in game. Checks what the run leaves on disk and saves a screenshot of the
# window taken in the middle of the run.
#
# Usage: end_to_end.sh --locale western|chinese --updater EXE --unrar-dll DLL --game EXE
#          --port PORT --wine-prefix DIR --server update_server.py --screenshot PNG
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine_script_start.sh" end_to_end on_a_display --locale=locale_kind \
  --server=server_script --screenshot -- "$@"

# Wine takes its ANSI code page from the locale: 1252 for the Western one, 936 for Chinese.
case $locale_kind in
  western) wine_locale=en_US.UTF-8 ;;
  chinese) wine_locale=zh_CN.UTF-8 ;;
  *) echo "end_to_end: --locale must be western or chinese" >&2; exit 2 ;;
esac
if ! locale -a | grep -qix "${wine_locale%.UTF-8}.utf8"; then
  echo "end_to_end: the locale $wine_locale is not generated (scripts/setup makes it)" >&2
  exit 1
fi
[ -f "$unrar_dll" ] || { echo "end_to_end: no $unrar_dll (run scripts/build-unrar-dll)" >&2; exit 1; }

make_work e2e
server_pid=
stop_at_end server_pid

# --- The update server's files.
served=$work/server/update
mkdir -p "$served/patch" "$work/archive/地图"
printf 'Welcome to the new season.\r\n' >"$served/readme.txt"
head -c 393216 /dev/urandom >"$served/big.dat"  # slow enough to photograph the window
printf '公告: 新版本\r\n' >"$served/patch/notes.txt"
printf 'town map v3\n' >"$work/archive/地图/新地图.dat"
printf '新地图说明\n' >"$work/archive/说明.txt"
(cd "$work/archive" && LC_ALL=C.UTF-8 rar a -idq -r "$served/patch/maps.rar" 地图 说明.txt)
# An archive cut before its end block, which the library would read as whole: it must change
# nothing, neither the 说明.txt unpacked before it nor by adding its new file.
mkdir -p "$work/cut"
printf 'from the cut archive\n' >"$work/cut/说明.txt"
printf 'new\n' >"$work/cut/新文件.txt"
(cd "$work/cut" && LC_ALL=C.UTF-8 rar a -idq -m0 "$work/whole.rar" 说明.txt 新文件.txt)
head -c $(($(stat -c %s "$work/whole.rar") - 8)) "$work/whole.rar" >"$served/patch/cut.rar"

# --- The game folder, named in Chinese, with the updater and the library beside the game.
game=$work/游戏
put_wine_updater "$game"
# The list is GBK text, as operators write it; the Windows path separator in a local name.
big_sha=$(sha256sum "$served/big.dat" | cut -c1-64)
iconv -f UTF-8 -t GBK >"$game/Didazuz/UpFileList.txt" <<LIST
; version,path on the server,local name
1,readme.txt,readme.txt
2,big.dat,big.dat,sha256:$big_sha
3,patch/maps.rar,地图包.rar
4,patch/notes.txt,Didazuz\公告.txt
5,patch/cut.rar,截断.rar
6,patch/missing.dat,missing.dat
LIST

# --- The server, on the port built into this updater.
source "$here/../support/update_server.sh"
start_update_server "$server_script" "$port" "$work" --rate 131072

# --- The run. Wine's own desktop window gives the updater a frame with its caption.
echo "running the updater under Wine with $wine_locale"
start=$SECONDS
LC_ALL=$wine_locale LANG=$wine_locale \
  wine_run_in "$game" 120 explorer "/desktop=updater-$locale_kind,1024x768" updater.exe &
run_pid=$!

for _ in $(seq 600); do
  grep -q 'GET /update/big.dat' "$work/server.log" && break
  kill -0 "$run_pid" 2>/dev/null || break
  sleep 0.1
done
sleep 1.2
mkdir -p "$(dirname "$screenshot")"
import -window root -crop 425x246+377+322 +repage "$screenshot" 2>/dev/null || echo "no screenshot taken"

run_status=0
wait "$run_pid" || run_status=$?
elapsed=$((SECONDS - start))
check "the updater ended by itself (status $run_status, after $elapsed s)" test "$run_status" -eq 0

# The game runs detached; give it a moment to leave its mark.
wait_game_started "$game"
sleep 0.3

check "readme.txt fetched byte for byte" cmp -s "$served/readme.txt" "$game/readme.txt"
check "big.dat fetched byte for byte" cmp -s "$served/big.dat" "$game/big.dat"
check "the archive's Chinese entries unpacked beside the updater" \
  cmp -s "$work/archive/地图/新地图.dat" "$game/地图/新地图.dat"
check "the archive's top-level entry unpacked" cmp -s "$work/archive/说明.txt" "$game/说明.txt"
check "the archive 地图包.rar deleted after unpacking" test ! -e "$game/地图包.rar"
check "a Chinese local name in a subfolder" cmp -s "$served/patch/notes.txt" "$game/Didazuz/公告.txt"
check "the cut archive changed nothing and added nothing" test ! -e "$game/新文件.txt"
check "the cut archive 截断.rar deleted" test ! -e "$game/截断.rar"
check "ver.dat holds the version before the first failed line (the cut archive), and CR LF" \
  cmp -s <(printf '4\r\n') "$game/Didazuz/ver.dat"
check "the game started once, hidden, without our standard streams" \
  cmp -s <(printf 'show=0 stdout=0\r\n') "$game/game-started.txt"
check "one request per entry" test "$(grep -c '"GET /update/' "$work/server.log")" -eq 6
check "the missing file answered 404" grep -q '"GET /update/patch/missing.dat HTTP/1.1" 404' "$work/server.log"
run_log_tells_the_run() {
  local log=$game/Didazuz/update.log
  grep -q ' entry name=missing\.dat .*outcome=failed reason=status status=404 ' "$log" &&
    grep -q ' entry name=地图包\.rar .*outcome=done ' "$log" &&
    grep -q ' entry name=截断\.rar .*outcome=failed reason=archive .*unrar-code=' "$log" &&
    grep -q ' end version=4 version-file=written game=started$' "$log" && return 0
  cat "$log"
  return 1
}
check "the run log: the missing file's status, the cut archive's unrar code, the Chinese name in UTF-8, the run's end" \
  run_log_tells_the_run
check "a screenshot of the window" test -s "$screenshot"

# A second start: big.dat, whose line has a digest, is current and costs no request; its check
# goes through the record of verified files, which the Win32 calls stamp.
requests_before=$(grep -c '"GET /update/' "$work/server.log")
rm -f "$game/game-started.txt"
LC_ALL=$wine_locale LANG=$wine_locale wine_run_in "$game" 120 updater.exe || true
wait_game_started "$game"
sleep 0.3
check "the record of verified files was written" test -s "$game/Didazuz/verified.dat"
check "the second start asked for the plain lines only" \
  test "$(grep -c '"GET /update/' "$work/server.log")" -eq $((requests_before + 5))
check "the second start did not ask for the current big.dat" \
  test "$(grep -c '"GET /update/big.dat' "$work/server.log")" -eq 1
check "big.dat is still byte for byte" cmp -s "$served/big.dat" "$game/big.dat"

checks_end "server log" "$work/server.log" "game folder" "$game"
echo "screenshot: $screenshot"
