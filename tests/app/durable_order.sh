#!/usr/bin/env bash
# What a power cut would find can only be told from the order in which the real program asks the
# system for things, since no power can be cut here: its calls are traced (strace) through a run
# of plain files, with and without digests, over older ones, and of an archive over older
# entries, and the trace must show that
#   - no file takes an old one's place before its bytes were written out (a flush of the file,
#     or of its whole file system, after its last write),
#   - the folder is written out after a file moved in and before its line is logged done,
#   - an archive's entries are written out before the first moves in, and their folders after
#     the last one and before the archive counts as in place,
#   - and the files are batched: their moves do not alternate with the writing of the next ones.
# Usage: durable_order.sh UPDATER PORT
set -euo pipefail
source "$(dirname "$0")/../support/script_start.sh"
source "$(dirname "$0")/../support/run_updater.sh"
source "$(dirname "$0")/../support/checks.sh"
take_arguments durable_order updater port -- "$@"
need_display "the test"

make_work durable-order
nginx_pid=
stop_at_end nginx_pid

server=$work/server
game=$work/game
mkdir -p "$server/update" "$game/Didazuz" "$game/pack" "$work/archive/pack"
python3 - "$server/update" "$game" "$work/archive/pack" <<'PY'
import hashlib, os, sys
served, game, entries = sys.argv[1:]
with open(os.path.join(game, "Didazuz", "UpFileList.txt"), "w", newline="") as lines:
    for i in range(40):
        name = "f%02d.bin" % i
        new = (name + " new ").encode() * 300
        open(os.path.join(served, name), "wb").write(new)
        if i % 4 == 0:
            open(os.path.join(game, name), "wb").write(b"old")
        digest = ",sha256:" + hashlib.sha256(new).hexdigest() if i % 2 else ""
        lines.write("%d,%s,%s%s\r\n" % (i + 1, name, name, digest))
    for i in range(6):
        name = "e%d.dat" % i
        open(os.path.join(entries, name), "wb").write((name + " new ").encode() * 100)
        open(os.path.join(game, "pack", name), "wb").write(b"old")
PY
(cd "$work/archive" && rar a -idq -r -m0 ../server/update/pack.rar pack)
printf '41,pack.rar,pack.rar,sha256:%s\r\n' "$(sha256sum "$server/update/pack.rar" | cut -c1-64)" \
  >>"$game/Didazuz/UpFileList.txt"
put_updater "$game"

source "$(dirname "$0")/../support/nginx_server.sh"
NGINX_PORT=$port start_nginx "$work" "$server"

calls=openat,write,pwrite64,fsync,fdatasync,syncfs,sync_file_range,rename,renameat,renameat2
# The leak check of a sanitized build cannot run under a tracer.
run_updater "$game" env ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
  strace -f -y -qq -s 300 -e trace="$calls" -o "$work/trace.txt"
check "the run brought every file" python3 -c '
import filecmp, os, sys
served, game = sys.argv[1:]
sys.exit(any(not filecmp.cmp(os.path.join(served, n), os.path.join(game, n), False)
             for n in os.listdir(served) if n.endswith(".bin")))' "$server/update" "$game"
check "the archive is in place" diff -r -q "$work/archive/pack" "$game/pack"

report=$(python3 - "$work/trace.txt" "$game" <<'PY'
import os, re, sys
trace, game = sys.argv[1:]
call = re.compile(r'^\d+\s+(\w+)\((.*)\)\s+=\s+(-?\d+)')
fd_path = re.compile(r'^-?\d+<([^>]*)>')
strings = re.compile(r'"((?:[^"\\]|\\.)*)"')

def absolute(path):
    return os.path.normpath(path if os.path.isabs(path) else os.path.join(game, path))

events = []  # (kind, path, extra)
for line in open(trace, errors="replace"):
    m = call.match(line)
    if not m or int(m.group(3)) < 0:
        continue
    name, args = m.group(1), m.group(2)
    fd = fd_path.match(args)
    path = fd.group(1) if fd else None
    if name in ("write", "pwrite64") and path:
        text = strings.search(args)
        events.append(("write", path, text.group(1) if text else ""))
    elif name in ("fsync", "fdatasync") and path:
        events.append(("flush", path, ""))
    elif name == "syncfs":
        events.append(("syncfs", path, ""))
    elif name.startswith("rename"):
        names = strings.findall(args)
        if len(names) == 2:
            events.append(("rename", absolute(names[0]), absolute(names[1])))

faults = []
last_write = {}
flushed_after = {}  # path -> index of the last flush of it after its last write
syncfs_at = []
for i, (kind, path, extra) in enumerate(events):
    if kind == "write":
        last_write[path] = i
    elif kind == "flush":
        flushed_after[path] = i
    elif kind == "syncfs":
        syncfs_at.append(i)

def on_disk_before(path, at):
    written = last_write.get(path, -1)
    if flushed_after.get(path, -1) > written and flushed_after[path] < at:
        return True
    return any(written < s < at for s in syncfs_at)

def folder_flushed(folder, after, before):
    return any(after < j < before and events[j][0] == "flush" and events[j][1] == folder
               for j in range(len(events)))

def logged_done(name):
    for j, (kind, path, extra) in enumerate(events):
        if kind == "write" and path.endswith("update.log") and (" name=" + name + " ") in extra \
                and "outcome=done" in extra:
            return j
    return None

moved = 0
entry_moves = []
applied = None
for i, (kind, source, target) in enumerate(events):
    if kind != "rename":
        continue
    base = os.path.basename(source)
    if ".updater-unpack~" in source and "/new/" in source:
        entry_moves.append((i, source, target))
        continue
    if os.path.basename(target).startswith("applied-"):
        applied = i
        continue
    if not (base.endswith(".updater-receive~") or base.endswith(".updater-part~")) or \
            not re.fullmatch(r"f\d\d\.bin", os.path.basename(target)):
        continue
    moved += 1
    name = os.path.basename(target)
    if not on_disk_before(source, i):
        faults.append(name + " moved in before its bytes were written out")
    done = logged_done(name)
    if done is None:
        faults.append(name + " was not logged done")
    elif done < i or not folder_flushed(os.path.dirname(target), i, done):
        faults.append(name + " was logged done before its folder was written out")

if moved != 40:
    faults.append("%d plain files moved in, not 40" % moved)
if len(entry_moves) != 6:
    faults.append("%d archive entries moved in, not 6" % len(entry_moves))
elif applied is None:
    faults.append("the archive's journal never took its applied name")
else:
    first = entry_moves[0][0]
    for i, source, target in entry_moves:
        if not on_disk_before(source, first):
            faults.append(os.path.basename(target) + " (an entry) moved in before it was written out")
        if not folder_flushed(os.path.dirname(target), entry_moves[-1][0], applied):
            faults.append("the folder of " + os.path.basename(target) + " was not written out before the archive counted as in place")

# A batch is a run of receive files written, then a run of them moved in: count the turns.
batches = 0
writing = False
for kind, path, extra in events:
    ours = kind in ("write", "rename") and re.search(r"/f\d\d\.bin\.[^/]*updater-(receive|part)~$", path)
    if not ours:
        continue
    if kind == "write":
        writing = True
    elif writing:
        batches += 1
        writing = False
print("batches: %d for 40 files" % batches)
for fault in faults:
    print("FAULT: " + fault)
PY
)
echo "$report"
check "every move came after its bytes were on the disk, every mark after its move" \
  bash -c '! grep -q "^FAULT" <<<"$1"' _ "$report"
batches=$(sed -n 's/^batches: \([0-9]*\) .*/\1/p' <<<"$report")
# 40 small files arrive well within one batch's time; the list's order may end one early.
check "the files were put in place in batches, not one by one" [ "${batches:-99}" -le 3 ]

checks_end "trace" "$work/trace.txt"
