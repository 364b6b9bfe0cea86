#!/usr/bin/env bash
# Makes the archives that the Windows tests of the real unrar.dll unpack under Wine. `rar` runs
# on the build machine, so the archives are made here, at build time, rather than by the tests.
# Usage: make_unrar_fixtures.sh OUT_DIR UNRAR_DLL
set -euo pipefail
out=$1
dll=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rar() { (cd "$1" && shift && LC_ALL=C.UTF-8 command rar "$@" -idq -y >/dev/null); }

mkdir -p "$work/files" "$out"
rm -f "$out"/*.rar
printf 'new a\n' >"$work/files/a.txt"
for i in $(seq 0 1999); do echo "payload line $i"; done >"$work/files/b.txt"
printf 'new c\n' >"$work/files/c.txt"
rar "$work/files" a -m0 "$out/sound.rar" a.txt b.txt c.txt

# A flipped byte in the stored data of b.txt, and the archive cut short.
cp "$out/sound.rar" "$out/damaged.rar"
at=$(grep -boa 'payload line 1000' "$out/damaged.rar" | head -n 1 | cut -d: -f1)
printf 'P' | dd of="$out/damaged.rar" bs=1 seek="$at" conv=notrunc status=none
head -c $(($(stat -c %s "$out/sound.rar") * 2 / 3)) "$out/sound.rar" >"$out/cut.rar"
# Cuts the library reads as whole archives: every entry but not the end block (the last eight
# bytes), and the marker with one byte after it.
head -c $(($(stat -c %s "$out/sound.rar") - 8)) "$out/sound.rar" >"$out/no-end-block.rar"
head -c 9 "$out/sound.rar" >"$out/nine-bytes.rar"

# Three volumes, the second missing.
head -c 61440 /dev/urandom >"$work/files/big.bin"
rar "$work/files" a -m0 -v20k "$out/set.rar" a.txt big.bin
rm "$out/set.part2.rar"

mkdir -p "$work/chinese/地图"
printf 'map\n' >"$work/chinese/地图/说明.txt"
rar "$work/chinese" a -r "$out/chinese.rar" 地图

# The library itself, as an update of it would carry it: a different file of the same name.
mkdir -p "$work/library"
{ cat "$dll"; head -c 4096 /dev/zero; } >"$work/library/unrar.dll"
printf 'after\n' >"$work/library/after.txt"
rar "$work/library" a -m1 "$out/library.rar" unrar.dll
rar "$work/library" a "$out/after.rar" after.txt

printf 'evil\n' >"$work/files/evil.txt"
rar "$work/files" a -ap../../outside "$out/hostile.rar" evil.txt
