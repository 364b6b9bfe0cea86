# Sourced first by the scripts that run the Windows program under Wine in a game folder of their
# own: the arguments every one of them takes, its display, its checks, and the steps of a run as
# a player makes it.
#   source wine_script_start.sh SCRIPT DISPLAY OPTION[=VARIABLE]... -- "$@"
#       takes --updater EXE --unrar-dll DLL --game EXE --port PORT --wine-prefix DIR (into
#       $updater, $unrar_dll, $game_stub, $port, $prefix) and the script's own OPTIONs as
#       take_options does; DISPLAY is on_a_display, on_own_display or need_display (see
#       script_start.sh). Then checks.sh is sourced.
#   put_wine_updater FOLDER
#       FOLDER as a player's game folder: its Didazuz folder, updater.exe, unrar.dll and the
#       stand-in game as Tarvelin.exe, which notes each start in FOLDER/game-started.txt
#   wine_run_in FOLDER SECONDS PROGRAM...
#       runs PROGRAM... under Wine from FOLDER until it ends, for at most SECONDS; the status is
#       the run's (124 when it was stopped)
#   wait_game_started FOLDER
#       waits up to five seconds for the game the updater started to note its start
wine_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$wine_here/../support/script_start.sh"

wine_script=$1
wine_display=$2
shift 2
wine_options=()
while [ "$1" != -- ]; do
  wine_options+=("$1")
  shift
done
shift
take_options "$wine_script" --updater --unrar-dll --game=game_stub --port --wine-prefix=prefix \
  "${wine_options[@]}" -- "$@"
case $wine_display in
  on_a_display | on_own_display) "$wine_display" "$@" ;;
  need_display) need_display "the test" ;;
  *)
    echo "wine_script_start: no display mode $wine_display" >&2
    exit 2
    ;;
esac

source "$wine_here/../support/checks.sh"

put_wine_updater() {
  mkdir -p "$1/Didazuz"
  cp "$updater" "$1/updater.exe"
  cp "$unrar_dll" "$1/unrar.dll"
  cp "$game_stub" "$1/Tarvelin.exe"
}

wine_run_in() {
  local folder=$1 seconds=$2
  shift 2
  (cd "$folder" && exec timeout "$seconds" "$wine_here/wine-run" "$prefix" "$@")
}

wait_game_started() {
  for _ in $(seq 50); do
    [ -s "$1/game-started.txt" ] && break
    sleep 0.1
  done
}
