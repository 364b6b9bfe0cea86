#!/usr/bin/env bash
# The updater-kit commands of README.md's "Publishing an update" and of docs/operator-readme.md,
# run as they are written, in order, in a fresh folder that holds only the operator's files:
# each must succeed. The kit given is built with this test's server as its update address, and
# the server serves what the documents' publish command sends it.
# Usage: documented_commands.sh UPDATER_KIT PORT SOURCE_TREE
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/script_start.sh"
take_arguments documented_commands kit port tree -- "$@"
source "$here/../support/nginx_server.sh"

make_work kit-docs
at_end stop_nginx
mkdir -p "$work/bin"
ln -s "$kit" "$work/bin/updater-kit"
export PATH="$work/bin:$PATH"

# The commands of a document: lines that begin with "updater-kit" (after any indentation),
# with their continuation lines joined.
commands_of() {
  python3 - "$1" <<'PY'
import re, sys
text = open(sys.argv[1], encoding="utf-8").read()
# The section on publishing an update: in the README up to the next "## " heading, in the
# operator's README up to the next heading underlined with dashes.
if sys.argv[1].endswith("README.md") and "## Publishing an update" in text:
    text = text.split("## Publishing an update", 1)[1].split("\n## ", 1)[0]
else:
    text = text.split("Publishing an update\n---", 1)[1]
    text = re.split(r"\n[^\n]+\n-{3,}\n", text, maxsplit=1)[0]
lines = text.split("\n")
i = 0
while i < len(lines):
    line = lines[i].strip()
    if line.startswith("updater-kit "):
        while line.endswith("\\") and i + 1 < len(lines):
            i += 1
            line = line[:-1].rstrip() + " " + lines[i].strip()
        print(line)
    i += 1
PY
}

failures=0
for document in README.md docs/operator-readme.md; do
  folder=$work/${document//\//-}
  mkdir -p "$folder"
  cd "$folder"
  # The operator's files: the game as shipped, the new files, and logs players sent.
  mkdir -p game/Didazuz game/地图 maps support/player1 support/player2
  printf 'town map v3\n' >maps/town.map
  LC_ALL=C.UTF-8 rar a -idq -r map.rar maps
  printf '新版本\r\n' >公告.txt
  cp "$here/support-logs/player1.log" support/player1/update.log
  cp "$here/support-logs/player2.log" support/player2/update.log
  # The server serves what was published to it; the documents' rclone remote "updates:" is its
  # update folder.
  mkdir -p "$folder/www"
  export RCLONE_CONFIG=$folder/rclone.conf
  printf '[updates]\ntype = alias\nremote = %s\n' "$folder/www/update" >"$RCLONE_CONFIG"
  NGINX_PORT=$port start_nginx "$folder" "$folder/www"
  count=0
  while IFS= read -r command; do
    count=$((count + 1))
    status=0
    output=$(eval "$command" 2>&1) || status=$?
    if [ "$status" -ne 0 ]; then
      echo "FAILED: $document: $command"
      echo "  exit status $status: $output"
      failures=$((failures + 1))
    else
      echo "ok: $document: $command"
    fi
  done < <(commands_of "$tree/$document")
  stop_nginx
  [ "$count" -ge 3 ] || { echo "FAILED: $document: only $count commands found"; failures=$((failures + 1)); }
  cd "$work"
done
[ "$failures" -eq 0 ] || { echo "$failures command(s) failed"; exit 1; }
echo "the documented commands run as written"
