#!/usr/bin/env bash
# The release bundles as an operator gets them: scripts/release run unsigned, and twice signed
# with a certificate of the test's own and names of a release's own, the two signed runs giving
# the same bytes; the signatures hold and a changed byte breaks them; each binary carries the
# names and the hardening it should; each bundle holds exactly its files, dated and owned alike;
# each unpacked signed bundle, used as a game folder against a local update server, updates it
# with its own unrar library: the Linux one with the system's libunrar hidden, the Windows one
# under Wine. Needs an X display (scripts/test gives one). Usage: tests/release/release_test.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/support/script_start.sh"
need_display "the release test"

# The port: slot 7 of this checkout's block of test ports, the slots after those of the build's
# own tests, as CMake gives them (tests/support/test_port.cmake), so that checkouts side by side
# differ.
port=$(cmake -DBINARY_DIR="$root/build/release" -DSLOT=7 -P "$root/tests/support/test_port.cmake")
base=http://127.0.0.1:$port/update/
make_work release
server_pid=
stop_at_end server_pid

source "$root/tests/support/checks.sh"

# --- Addresses that would break out of the program's source text or CMake's cache are refused
# before anything is built, as are names that are no text and signing that lacks a part.
refused() {  # refused WHAT OPTION...: scripts/release with OPTION... ends with status 2 at once
  local what=$1 status=0
  shift
  "$root/scripts/release" "$@" --dist "$work/refused" >/dev/null 2>&1 || status=$?
  check "$what is refused" test "$status" -eq 2 -a ! -e "$work/refused"
}
for bad in 'http://a b/' 'http://a"b/' 'http://a\b/' 'http://a;b/' 'http://例子/' $'http://a\nb/'; do
  refused "the address '$bad'" --base "$bad"
done
refused "a company name with a line break" --company $'Example\nGames'
refused "a product name that is not UTF-8" --product $'\xff\xfe'
: >"$work/empty-file"
refused "a certificate without its key" --sign-cert "$work/empty-file"
refused "a key that cannot be read" --sign-cert "$work/empty-file" --sign-key "$work/no-such-key"
refused "an icon that is no icon file" --icon "$work/empty-file"

for bad in 'ftp://m/' 'http://m/no-end' 'http://m;n/' 'http://m /'; do
  refused "the mirror '$bad'" --base "$base" --mirror "$bad"
done

for bad in abc "$(printf 'g%.0s' $(seq 64))" "$(printf 'a%.0s' $(seq 65))"; do
  refused "the list key '$bad'" --base "$base" --list-key "$bad"
done

# --- A code-signing certificate of the test's own, its key kept under a password.
keys=$work/keys
mkdir -p "$keys"
printf 'correct horse\n' >"$keys/password"
openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -subj "/CN=Updater Release Test" \
  -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" \
  -keyout "$keys/key.pem" -passout "file:$keys/password" -out "$keys/cert.pem" 2>/dev/null
signing=(--sign-cert "$keys/cert.pem" --sign-key "$keys/key.pem" --sign-pass-file "$keys/password")
# Names with what a resource script or CMake's cache would misread: quotes, a backslash, a
# semicolon, Chinese and a character beyond the first plane of UTF-16.
company='Example "Games" \ Ltd.'
product='测试游戏; 更新 𝄞'
copyright='© 2026 Example Games, all rights reserved'
# The operator's icon, and the neutral one the releases without one carry.
convert -size 32x32 xc:'#C04020' "$work/operator.ico"
python3 "$root/src/app/windows/make_icon.py" "$work/neutral.ico"
names=(--company "$company" --product "$product" --copyright "$copyright" --icon "$work/operator.ico")
mirrors=(--mirror https://mirror-one.example.com/game/ --mirror http://mirror-two.example.com/)

# --- Three runs: unsigned with the default names, then twice signed with the names above. The
# later runs reuse the first one's builds; the third must repeat the second's bytes.
"$root/scripts/release" --base "$base" --dist "$work/unsigned"
"$root/scripts/release" --base "$base" --dist "$work/first" "${names[@]}" "${mirrors[@]}" \
  "${signing[@]}" >/dev/null
"$root/scripts/release" --base "$base" --dist "$work/second" "${names[@]}" "${mirrors[@]}" \
  "${signing[@]}" >/dev/null
# A key the password does not open fails the release before any bundle is made; an encrypted
# key without its password is refused before anything is built.
printf 'wrong\n' >"$keys/wrong-password"
status=0
"$root/scripts/release" --base "$base" --dist "$work/wrong-password" --sign-cert "$keys/cert.pem" \
  --sign-key "$keys/key.pem" --sign-pass-file "$keys/wrong-password" >/dev/null 2>&1 || status=$?
check "a wrong key password fails the release (status $status) and makes no bundle" \
  test "$status" -eq 1 -a ! -e "$work/wrong-password"
refused "an encrypted key without its password" --sign-cert "$keys/cert.pem" --sign-key "$keys/key.pem"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$root/build/release/linux/CMakeCache.txt")
linux_name=updater-$version-linux-x86_64
windows_name=updater-$version-windows-x86
dist=$work/first
epoch=$(git -C "$root" log -1 --format=%ct)

check "the two signed runs made the same files" \
  diff <(cd "$work/first" && ls) <(cd "$work/second" && ls)
for f in "$work"/first/*; do
  check "$(basename "$f") is byte for byte the same in both runs" \
    cmp "$f" "$work/second/$(basename "$f")"
done
sums_hold_both() {
  (cd "$dist" && sha256sum --quiet -c SHA256SUMS && [ "$(wc -l <SHA256SUMS)" -eq 2 ])
}
check "SHA256SUMS holds both signed bundles' sums" sums_hold_both

# Every entry, in the order stored, as "mode owner group time name"; the owner and group of a
# zip entry are not stored.
listing() {
  python3 - "$1" <<'PY'
import calendar, sys, tarfile, zipfile
path = sys.argv[1]
if path.endswith(".zip"):
    for i in zipfile.ZipFile(path).infolist():
        stamp = calendar.timegm(i.date_time + (0, 0, 0))
        print("%o - - %d %s" % (i.external_attr >> 16 & 0o7777, stamp, i.filename))
else:
    for m in tarfile.open(path).getmembers():
        name = m.name + ("/" if m.isdir() else "")
        print("%o %d %d %d %s" % (m.mode, m.uid, m.gid, m.mtime, name))
PY
}
expected_listing() {  # expected_listing OWNER STAMP NAME FILE MODE FILE MODE ...
  local owner=$1 stamp=$2 name=$3
  shift 3
  echo "755 $owner $owner $stamp $name/"
  while [ $# -gt 0 ]; do
    echo "$2 $owner $owner $stamp $name/$1"
    shift 2
  done
}
check "the Linux bundle holds its files, in order, dated by the last commit, owned by root" \
  diff <(listing "$dist/$linux_name.tar.gz") \
  <(expected_listing 0 "$epoch" "$linux_name" README.txt 644 libunrar.so 755 \
    unrar-license.txt 644 updater 755 updater-kit 755)
# Zip counts time in steps of two seconds.
check "the Windows bundle holds its files, in order, dated by the last commit" \
  diff <(listing "$dist/$windows_name.zip") \
  <(expected_listing - $((epoch - epoch % 2)) "$windows_name" README.txt 644 \
    unrar-license.txt 644 unrar.dll 755 updater-kit.exe 755 updater.exe 755)

mkdir -p "$work/linux" "$work/windows" "$work/unsigned-windows"
tar -C "$work/linux" -xzf "$dist/$linux_name.tar.gz"
python3 -m zipfile -e "$dist/$windows_name.zip" "$work/windows"
python3 -m zipfile -e "$work/unsigned/$windows_name.zip" "$work/unsigned-windows"
linux=$work/linux/$linux_name
windows=$work/windows/$windows_name
unsigned=$work/unsigned-windows/$windows_name

# --- The signatures: each Windows binary's holds for the test's certificate; one byte changed
# in the signed part breaks it; the unsigned bundle's binaries carry none.
verify() {  # verify FILE: osslsigncode's verdict, with the test's certificate as the authority
  osslsigncode verify -CAfile "$keys/cert.pem" -in "$1" >"$work/verify.log" 2>&1
}
refused_by_verify() { ! verify "$1"; }
for f in updater.exe updater-kit.exe unrar.dll; do
  before=$failures
  check "$f: the signature holds (osslsigncode verify)" verify "$windows/$f"
  check "$f: signed with SHA-256" grep -qx 'Message digest algorithm  : SHA256' "$work/verify.log"
  [ "$failures" -eq "$before" ] || cat "$work/verify.log"
  python3 -c 'import sys; b = bytearray(open(sys.argv[1], "rb").read()); b[4096] ^= 1
open(sys.argv[2], "wb").write(b)' "$windows/$f" "$work/changed-$f"
  check "$f: a changed byte breaks the signature" refused_by_verify "$work/changed-$f"
  check "$f: unsigned without the signing options" refused_by_verify "$unsigned/$f"
done
echo "--- osslsigncode verify of the signed bundle's updater.exe"
osslsigncode verify -CAfile "$keys/cert.pem" -in "$windows/updater.exe" 2>&1 | sed 's/^/  /' || true

# --- The names in the Windows binaries' version information and updater.exe's icon: the
# release's own in the signed bundle, the defaults (no company, no copyright, the product 游戏更新,
# the neutral icon) in the unsigned one.
dll_text() {  # dll_text FOLDER NAME: a text of the folder's unrar.dll
  "$root/tests/windows/binary_resources.py" "$1/unrar.dll" --show | sed -n "s/^$2=//p"
}
rar_version=$(dll_text "$windows" FileVersion)
resources_hold() {  # resources_hold FOLDER COMPANY PRODUCT COPYRIGHT ICON
  local folder=$1 company=$2 product=$3 copyright=$4 description f icon
  for f in updater updater-kit; do
    description=游戏更新
    icon=(--icon "$5")
    [ $f = updater ] || { description="Update set tool for the game updater"; icon=(); }
    "$root/tests/windows/binary_resources.py" "$folder/$f.exe" --version "$version" --manifest \
      "${icon[@]}" \
      --text "CompanyName=$company" --text "ProductName=$product" \
      --text "LegalCopyright=$copyright" --text "FileDescription=$description" \
      --text "FileVersion=$version" --text "ProductVersion=$version" --text "InternalName=$f" \
      --text "OriginalFilename=$f.exe" --text Comments= >"$work/resources.log" ||
      { cat "$work/resources.log"; return 1; }
  done
  "$root/tests/windows/binary_resources.py" "$folder/unrar.dll" --version "$rar_version" \
    --language 0409 --text "CompanyName=$company" --text "ProductName=$product" \
    --text "FileDescription=RAR decompression library" --text "FileVersion=$rar_version" \
    --text "ProductVersion=$rar_version" --text InternalName=unrar \
    --text OriginalFilename=unrar.dll --text "LegalCopyright=$(dll_text "$folder" LegalCopyright)" \
    --text "Comments=$(dll_text "$folder" Comments)" >"$work/resources.log" ||
    { cat "$work/resources.log"; return 1; }
  grep -q "Alexander Roshal" <<<"$(dll_text "$folder" LegalCopyright)" &&
    grep -qF "Built for $product from the unrar library's source" <<<"$(dll_text "$folder" Comments)"
}
check "the signed bundle's binaries carry the release's names" \
  resources_hold "$windows" "$company" "$product" "$copyright" "$work/operator.ico"
check "the unsigned bundle's binaries carry the default names" \
  resources_hold "$unsigned" "" 游戏更新 "" "$work/neutral.ico"

# --- The hardening of what is shipped, read from the files' headers.
check "the shipped Linux and Windows binaries are hardened" \
  "$root/tests/hardening/binary_hardening.sh" --tools i686-w64-mingw32- \
  "$linux/updater" "$linux/updater-kit" "$linux/libunrar.so" \
  "$windows/updater.exe" "$windows/updater-kit.exe" "$windows/unrar.dll"

readme_names_both() { grep -q "updater $version\$" "$1" && grep -qxF "    $base" "$1"; }
check "the README names the version and the update address" readme_names_both "$linux/README.txt"
readme_names_mirrors() {
  grep -A3 'and the mirrors it is built with' "$1" | grep -qxF '    https://mirror-one.example.com/game/' &&
    grep -A3 'and the mirrors it is built with' "$1" | grep -qxF '    http://mirror-two.example.com/'
}
check "the README names the mirrors, in order" readme_names_mirrors "$linux/README.txt"
check "the programs carry them" \
  sh -c "grep -qaF mirror-two.example.com '$linux/updater' && grep -qaF mirror-two.example.com '$windows/updater.exe'"
check "the Windows README is the same text with CR LF" \
  cmp <(sed 's/$/\r/' "$linux/README.txt") "$windows/README.txt"
check "the license is the unrar library's" grep -q 'UnRAR - free utility for RAR archives' \
  "$linux/unrar-license.txt"
kit_version() { "$linux/updater-kit" --version | grep -qF "$version"; }
check "the kit states the bundle's version" kit_version

# What the programs need of a player's system: the C and C++ runtimes, X11 and its kin and
# fontconfig, which every desktop has; OpenSSL, which every current distribution has. Never
# FLTK, Boost or the unrar library of the build machine.
system_libraries='^(libc|libm|libdl|libpthread|librt|libgcc_s|libstdc\+\+|libX[a-z0-9]*|libxcb|'
system_libraries+='libfontconfig|libfreetype|libssl|libcrypto)\.so\.[0-9.]+$'
unusual_needs() {  # unusual_needs FILE: prints what it needs beyond the system's libraries
  [ -f "$1" ] || { echo "no such file"; return; }
  objdump -p "$1" | awk '$1 == "NEEDED" { print $2 }' | grep -Ev "$system_libraries" || true
}
listed() { [ -z "$1" ] || echo " [$(echo $1)]"; }  # listed WORDS: " [WORDS]" on one line
for f in updater updater-kit libunrar.so; do
  extra=$(unusual_needs "$linux/$f")
  check "$f needs nothing but the system's libraries$(listed "$extra")" test -z "$extra"
done
no_search_path() { ! objdump -p "$linux/updater" | grep -qE 'RPATH|RUNPATH'; }
check "the updater has no search path for libraries built in" no_search_path
unrar_interface() { nm -D --defined-only "$linux/libunrar.so" | grep -qw RARProcessFile; }
check "libunrar.so gives the unrar interface" unrar_interface
no_build_paths() { ! grep -rqaF "$root" "$linux" "$windows"; }
check "no file names the build machine's checkout" no_build_paths
prefix=$root/build/windows/wine-prefix
wine_run() { (cd "$1" && shift && LC_ALL=en_US.UTF-8 WINEDEBUG=-all timeout 120 \
  "$root/tests/windows/wine-run" "$prefix" "$@"); }
windows_imports() {  # windows_imports FILE: the DLLs it imports that Windows does not provide
  [ -f "$1" ] || { echo "no such file"; return; }
  i686-w64-mingw32-objdump -p "$1" | awk '/DLL Name:/ { print $3 }' | while read -r dll; do
    [ -n "$(find "$prefix/drive_c/windows/system32" -maxdepth 1 -iname "$dll")" ] || echo "$dll"
  done
}
wine_run "$windows" cmd /c exit 0 >/dev/null 2>&1 || true  # the prefix, made on first use
for f in updater.exe updater-kit.exe unrar.dll; do
  extra=$(windows_imports "$windows/$f")
  check "$f needs no DLL beyond Windows' own$(listed "$extra")" test -z "$extra"
done

# --- The update server and its files: one plain file and one archive.
served=$work/server/update
mkdir -p "$served/patch" "$work/archive/maps"
printf 'news of the day\r\n' >"$served/news.txt"
printf 'town map v3\n' >"$work/archive/maps/town.map"
(cd "$work/archive" && rar a -idq -r "$served/patch/maps.rar" maps)
source "$root/tests/support/update_server.sh"
start_update_server "$root/scripts/demo-files/update_server.py" "$port" "$work" --rate 100000000

make_game_folder() {  # make_game_folder DIR: the update list and a stand-in game
  mkdir -p "$1/Didazuz"
  printf '1,news.txt,news.txt\r\n2,patch/maps.rar,maps.rar\r\n' >"$1/Didazuz/UpFileList.txt"
  printf '#!/bin/sh\necho started >>"$(dirname "$0")/started.txt"\n' >"$1/Tarvelin.exe"
  chmod +x "$1/Tarvelin.exe"
}
check_updated() {  # check_updated DIR WHICH
  check "$2: the plain file fetched" cmp -s "$served/news.txt" "$1/news.txt"
  check "$2: the archive unpacked with the bundle's unrar library" \
    cmp -s "$work/archive/maps/town.map" "$1/maps/town.map"
  check "$2: the archive deleted" test ! -e "$1/maps.rar"
  check "$2: ver.dat holds the last version" cmp -s <(printf '2\r\n') "$1/Didazuz/ver.dat"
}

# --- The Linux bundle, with every copy of the system's libunrar covered by an empty file in a
# mount namespace of its own, so that only the bundle's library can be loaded.
make_game_folder "$linux"
system_unrar=$(for f in /usr/lib/*/libunrar.so* /usr/lib/libunrar.so* /usr/local/lib/libunrar.so* \
  /lib/*/libunrar.so*; do [ -e "$f" ] && readlink -f "$f"; done | sort -u | tr '\n' ' ')
: >"$work/empty"
hidden_run() {  # hidden_run DIR COMMAND...: runs COMMAND in DIR with the system's libunrar hidden
  local dir=$1
  shift
  unshare --mount --propagation private sh -c '
    empty=$1 dir=$2 libs=$3
    shift 3
    for lib in $libs; do mount --bind "$empty" "$lib" || exit 97; done
    # The system library must now fail to load, whatever name it is asked for by.
    python3 -c "import ctypes; ctypes.CDLL(\"libunrar.so.5\")" 2>/dev/null && exit 98
    cd "$dir" && exec "$@"' sh "$work/empty" "$dir" "$system_unrar" "$@"
}
if [ "$(id -u)" -ne 0 ] || ! unshare --mount true 2>/dev/null; then
  echo "SKIPPED: the Linux bundle's update run needs root and mount namespaces (unshare --mount)"
else
  status=0
  hidden_run "$linux" timeout 60 ./updater || status=$?
  check "Linux: the updater ended by itself with the system's libunrar hidden (status $status)" \
    test "$status" -eq 0
  check_updated "$linux" Linux
  for _ in $(seq 50); do [ -s "$linux/started.txt" ] && break; sleep 0.1; done
  check "Linux: the game started" test -s "$linux/started.txt"
  status=0
  hidden_run "$linux" ./updater-kit check --list Didazuz/UpFileList.txt --base "$base" \
    >"$work/kit.log" 2>&1 || status=$?
  check "Linux: the kit finds nothing wrong with the list (status $status)" test "$status" -eq 0
  # Without a library the kit only warns that it could not test the archive.
  check "Linux: the kit tests the archive with the bundle's library" \
    grep -qE '^OK +maps\.rar:' "$work/kit.log"
fi

# --- The Windows bundle under Wine, where no unrar.dll is found but the bundle's.
make_game_folder "$windows"
rm "$windows/Tarvelin.exe"
status=0
wine_run "$windows" updater.exe || status=$?
check "Windows: the updater ended by itself (status $status)" test "$status" -eq 0
check_updated "$windows" Windows
status=0
wine_run "$windows" updater-kit.exe check --list 'Didazuz\UpFileList.txt' --base "$base" \
  >"$work/kit-windows.log" 2>&1 || status=$?
check "Windows: the kit finds nothing wrong with the list (status $status)" test "$status" -eq 0
check "Windows: the kit tests the archive with the bundle's unrar.dll" \
  grep -qE '^OK +maps\.rar:' "$work/kit-windows.log"
windows_kit_version() {
  wine_run "$windows" updater-kit.exe --version 2>/dev/null | grep -qF "$version"
}
check "Windows: the kit states the bundle's version" windows_kit_version

checks_end "server log" "$work/server.log" kit "$work/kit.log" kit-windows "$work/kit-windows.log"
echo "release bundles: all checks passed"
