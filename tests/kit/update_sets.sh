# Sourced by the kit's tests: the files of broken and sound update sets, made at test time
# (archives with Debian's rar), below the folder the server publishes as its update address.
#   make_update_files SERVED WORK   WORK is a scratch folder for the archives' sources
# The nginx lines that add a redirect and odd answers: redirect_lines

make_update_files() {
  local served=$1 work=$2
  mkdir -p "$served" "$work/src/地图" "$work/big"
  printf 'hello' >"$served/good.txt"
  printf 'town map v3\n' >"$work/src/地图/town.map"
  printf '说明\n' >"$work/src/说明.txt"
  (cd "$work/src" && LC_ALL=C.UTF-8 rar a -idq -r "$served/maps.rar" 地图 说明.txt)
  cp "$served/maps.rar" "$served/MAPS.RAR"
  head -c 60000 /dev/urandom >"$work/big/big.dat"
  (cd "$work/big" && rar a -idq -m0 "$served/damaged.rar" big.dat)
  # Bytes in the middle of the stored data change, so the entry fails its checksum.
  printf 'XXXXXXXXXXXXXXXX' | dd of="$served/damaged.rar" bs=1 seek=30000 conv=notrunc status=none
  (cd "$work/big" && rar a -idq -psecret "$served/encrypted.rar" big.dat)
  (cd "$work/big" && rar a -idq -hpsecret "$served/hidden.rar" big.dat)
  (cd "$work/big" && rar a -idq -m0 -v20k "$work/vol.rar" big.dat)
  cp "$work/vol.part1.rar" "$served/vol.part1.rar"  # the later volumes are not published
  (cd "$work/big" && rar a -idq -ap../../outside "$served/escaping.rar" big.dat)
  # An archive that carries the update list, as Windows takes the name.
  mkdir -p "$work/own/didazuz"
  printf '1,evil.txt,evil.txt\r\n' >"$work/own/didazuz/upfilelist.txt"
  (cd "$work/own" && rar a -idq -r "$served/own.rar" didazuz)
  printf 'not an archive\n' >"$served/notarchive.rar"
  # Cut before its end block: the library would read it as whole.
  head -c $(($(stat -c %s "$served/maps.rar") - 8)) "$served/maps.rar" >"$served/cut.rar"
  printf 'zipped' >"$served/zipped.txt"
  # What edges and servers do to files: a gzip copy served whatever the client asks for, a
  # folder with its listing on, an archive packed one folder too high.
  mkdir -p "$served/gz" "$served/dir/patch" "$work/nested/game/地图"
  printf '[game]\nlanguage=zh\n' >"$work/config.ini"
  gzip -c "$work/config.ini" >"$served/gz/config.ini.gz"
  printf 'x' >"$served/dir/patch/a.dat"
  printf 'town map v4\n' >"$work/nested/game/地图/town.map"
  (cd "$work/nested" && LC_ALL=C.UTF-8 rar a -idq -r "$served/nested.rar" game)
  mkdir -p "$work/links/data"
  ln -s ../../../outside "$work/links/data/link"
  (cd "$work/links" && rar a -idq -ol "$served/linked.rar" data)
}

redirect_lines() {
  echo 'location = /update/moved.dat { return 302 https://updates.example.invalid/moved.dat; }'
  # Answers the updater takes, or refuses, for what they are rather than for the file.
  echo 'location = /update/partial.dat { add_header Content-Range "bytes 0-4/100000" always;'
  echo '  return 206 "hello"; }'
  echo 'location = /update/nothing.dat { return 204; }'
  echo 'location = /update/created.dat { return 201 "made"; }'
  echo 'location = /update/zipped.txt { add_header Content-Encoding gzip; }'
  echo 'location /update/gz/ { gzip_static always; }'
  echo 'location /update/dir/ { autoindex on; }'
  echo 'location = /update/soft.dat { default_type text/html; return 200 "<html>Not here</html>"; }'
  # A body whose length is not declared: nginx sends what SSI passes through chunked.
  echo 'location /update/chunked/ { ssi on; ssi_types *; }'
}
