# Sourced by the two responsive_window.sh (the Linux program's FLTK window, the Windows program
# under Wine): the one scenario both run, the program kept alive at every wait, in two runs:
#  - a large archive: the window is photographed while the entry before it downloads and while
#    the archive unpacks (the status line must have changed: 解压文件... is painted), and a close
#    during the unpack stops it at once, with nothing of the archive in place;
#  - a body that stalls: a close ends the program within a second, with the version file and one
#    start of the game.
#   run_responsive_scenario
# needs start_slow_update_set (slow_update_set.sh) run, $work, $shots, and from the script:
#   $platform          the screenshots' suffix (downloading-$platform.png, ...)
#   $request_wait      tenths of a second to wait for a request of the program
#   $status_band       the display's band that holds the window's status line and nothing else
#   make_game FOLDER LIST_LINES...   the game folder, the program and the stand-in game in it
#   start_updater FOLDER             starts the program there; $run_pid names it
#   still_running FOLDER             whether the program has not yet ended its run
#   before_unpack_close FOLDER       what must be under way before the unpack begins
#   close_during_unpack FOLDER       closes the window during the unpack and waits for the end
#   during_stall FOLDER              what is checked while the body stalls
#   close_during_stall FOLDER        closes the window during the stall, waits for the end and
#                                    checks how long it took
#   started_once FOLDER              whether the game was started once

run_responsive_scenario() {
  # --- A long unpack.
  local game=$work/unpack
  make_game "$game" "1,slow.dat,slow.dat" "2,zeros.rar,zeros.rar" "3,after.txt,after.txt"
  start_updater "$game"
  wait_for "$request_wait" requested slow.dat && sleep 0.8
  import -window root "$shots/downloading-$platform.png"
  before_unpack_close "$game"
  # The unpack has begun once its staging folder exists.
  wait_for 300 test -d "$game/.updater-unpack~" || true
  import -window root "$shots/unpacking-$platform.png"
  check "the program was still unpacking when the close was sent" still_running "$game"
  close_during_unpack "$game"
  check "nothing of the stopped archive was put in place" test ! -e "$game/zeros.dat"
  check "the archive was deleted (its line has no digest)" test ! -e "$game/zeros.rar"
  check "ver.dat holds the version before the stopped line" cmp -s <(printf '1\r\n') "$game/Didazuz/ver.dat"
  check "no entry after the close was fetched" bash -c "! grep -q 'GET /update/after.txt' '$work/server.log'"
  check "the game started once" started_once "$game"
  check "the status line was painted during the unpack" bash -c \
    "! cmp -s <(convert '$shots/downloading-$platform.png' -crop $status_band +repage rgb:-) \
               <(convert '$shots/unpacking-$platform.png' -crop $status_band +repage rgb:-)"
  rm -f "$game/zeros.dat"

  # --- A stalled body.
  game=$work/stall
  make_game "$game" "1,readme.txt,readme.txt" "2,stall.dat,stall.dat" "3,after.txt,after.txt"
  start_updater "$game"
  wait_for "$request_wait" requested stall.dat && sleep 1
  import -window root "$shots/stalled-$platform.png"
  check "the program was waiting for the stalled body" still_running "$game"
  during_stall "$game"
  close_during_stall "$game"
  check "ver.dat holds the last version reached" cmp -s <(printf '1\r\n') "$game/Didazuz/ver.dat"
  check "the game started once" started_once "$game"
  check "nothing of the stalled file is left" bash -c "! ls '$game' | grep -q stall"
  check "no entry after the close was fetched" bash -c "! grep -q 'GET /update/after.txt' '$work/server.log'"
}
