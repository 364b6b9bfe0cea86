#!/usr/bin/env bash
# The real program killed at random moments of a run over many small files, and of a run that
# unpacks an archive of many entries over older ones: after every kill each file holds its old
# content or its new one, never a cut or mixed one, and the start that follows finishes the work
# (every file new, nothing of ours left beside them). The moments are printed with their seed,
# so that a failure can be replayed (KILL_SEED=...).
# A kill stops the program, not the machine: what the system's cache holds still reaches the
# disk. That the bytes are on the disk before a file moves in is shown by the order of the calls
# (durable_order.sh), not here.
# Usage: kills_during_batches.sh UPDATER PORT
set -euo pipefail
source "$(dirname "$0")/../support/script_start.sh"
source "$(dirname "$0")/../support/run_updater.sh"
source "$(dirname "$0")/../support/checks.sh"
take_arguments kills_during_batches updater port -- "$@"
need_display "the test"

make_work batch-kills
nginx_pid=
running=
stop_at_end nginx_pid
at_end '[ -z "$running" ] || { kill -9 "$running" 2>/dev/null; wait "$running" 2>/dev/null; }'

seed=${KILL_SEED:-$(date +%s)}
RANDOM=$seed
echo "kill moments from seed $seed"

server=$work/server
old=$work/old
mkdir -p "$server/update" "$old/pack" "$work/archive/pack"
# 300 small files, every other line with a digest (the kept part's way), the rest without (the
# receive file's), each with an older content in place; an archive of 300 entries over older
# ones of the same names.
python3 - "$server/update" "$old" "$work/archive/pack" <<'PY'
import hashlib, os, sys
served, old, entries = sys.argv[1:]
block = os.urandom(8192)
with open(os.path.join(served, "list.txt"), "w", newline="") as lines:
    for i in range(300):
        name = "f%03d.bin" % i
        new = (name + " new ").encode() + block[: 4096 + 37 * i]
        open(os.path.join(served, name), "wb").write(new)
        open(os.path.join(old, name), "wb").write((name + " old ").encode() + block[: 6000 - 11 * i])
        digest = ",sha256:" + hashlib.sha256(new).hexdigest() if i % 2 else ""
        lines.write("%d,%s,%s%s\r\n" % (i + 1, name, name, digest))
for i in range(300):
    name = "e%03d.dat" % i
    open(os.path.join(entries, name), "wb").write((name + " new ").encode() + block[: 2048 + 13 * i])
    open(os.path.join(old, "pack", name), "wb").write((name + " old ").encode() + block[: 3000])
PY
(cd "$work/archive" && rar a -idq -r -m0 ../server/update/pack.rar pack)
files_list=$server/update/list.txt
sha=$(sha256sum "$server/update/pack.rar" | cut -c1-64)
printf '1,pack.rar,pack.rar,sha256:%s\r\n' "$sha" >"$work/archive-list.txt"

source "$(dirname "$0")/../support/nginx_server.sh"
NGINX_PORT=$port start_nginx "$work" "$server"

game=$work/game
# A game folder as the player has it before the update: every file in its old content.
fresh_game() {
  rm -rf "$game"
  mkdir -p "$game/Didazuz"
  cp -a "$old/." "$game/"
  cp "$1" "$game/Didazuz/UpFileList.txt"
  put_updater "$game"
}

# Names whose content is neither the old one nor the new one (or that are missing).
cut_files() {
  python3 - "$game" "$old" "$server/update" "$work/archive" <<'PY'
import os, sys
game, old, served, archive = sys.argv[1:]
def read(path):
    try:
        return open(path, "rb").read()
    except OSError:
        return None
for name in sorted(os.listdir(old)):
    if name == "pack":
        continue
    if read(os.path.join(game, name)) not in (read(os.path.join(old, name)), read(os.path.join(served, name))):
        print(name)
for name in sorted(os.listdir(os.path.join(old, "pack"))):
    here = read(os.path.join(game, "pack", name))
    if here not in (read(os.path.join(old, "pack", name)), read(os.path.join(archive, "pack", name))):
        print("pack/" + name)
PY
}

# The length of a whole run over list $1, in milliseconds beyond the window's 500 ms wait.
run_length() {
  fresh_game "$1"
  local start end
  start=$(date +%s%N)
  run_updater "$game"
  end=$(date +%s%N)
  echo $(((end - start) / 1000000 - 500))
}

# Kills $3 runs over list $1, each from the old folder, at a random moment of the $2 ms its work
# takes, and checks each file after each kill.
kill_rounds() {
  local list=$1 length=$2 rounds=$3 round delay cut
  for round in $(seq "$rounds"); do
    fresh_game "$list"
    delay=$((450 + RANDOM % (length + 100)))
    (cd "$game" && exec ./updater) &
    running=$!
    sleep "$(awk -v ms="$delay" 'BEGIN { printf "%.3f", ms / 1000 }')"
    kill -9 "$running" 2>/dev/null || true
    wait "$running" 2>/dev/null || true
    running=
    cut=$(cut_files)
    check "$(basename "$list") killed at $delay ms: every file old or new" [ -z "$cut" ]
    [ -z "$cut" ] || echo "  cut: $(head -5 <<<"$cut" | tr '\n' ' ')"
  done
}

# After the last kill, a normal start finishes the work.
finishes() {
  rm -f "$game/started.txt"
  run_updater "$game"
  local cut
  cut=$(cut_files)
  check "the start after the kills leaves no file cut" [ -z "$cut" ]
  check "$1" "${@:2}"
  local leftover
  leftover=$(cd "$game" && find . -name '*.updater-*~' -o -name '.updater-unpack~' | head -5)
  check "nothing of ours is left beside the files" [ -z "$leftover" ]
}

length=$(run_length "$files_list")
echo "a whole run over the small files takes $length ms"
kill_rounds "$files_list" "$length" 5
# The names whose content is not the served one.
not_new() {
  python3 - "$server/update" "$game" <<'PY'
import filecmp, os, sys
served, game = sys.argv[1:]
for name in sorted(os.listdir(served)):
    if name.endswith(".bin") and not (os.path.exists(os.path.join(game, name)) and
                                      filecmp.cmp(os.path.join(served, name), os.path.join(game, name), False)):
        print(name)
PY
}
all_new() { [ -z "$(not_new)" ]; }
finishes "every small file is new" all_new
not_new | head -5 | sed "s/^/  not new: /" || true

length=$(run_length "$work/archive-list.txt")
echo "a whole run over the archive takes $length ms"
kill_rounds "$work/archive-list.txt" "$length" 5
finishes "every entry of the archive is new" diff -r -q "$work/archive/pack" "$game/pack"

checks_end "game folder" "$game" "run log" "$game/Didazuz/update.log"
