#!/usr/bin/env python3
"""Byte-exact steps of packing a release: the operator's README filled in for one bundle, and
a zip archive whose bytes depend only on the files' names, contents and modes.

  pack.py readme SOURCE DEST VERSION BASE_URL lf|crlf LIST_KEY [MIRRORS]  (MIRRORS: ";" between)
  pack.py zip FOLDER ARCHIVE EPOCH     (FOLDER becomes the archive's one top-level folder)
"""
import os
import sys
import time
import zipfile


def readme(source, dest, version, base_url, line_end, list_key, mirrors=""):
    with open(source, encoding="utf-8") as f:
        text = f.read()
    text = text.replace("@VERSION@", version).replace("@UPDATE_BASE_URL@", base_url)
    text = text.replace("@UPDATE_LIST_KEY@", list_key or "(none: built without one, it takes the server's lists unsigned; use https)")
    shown = "\n    ".join(m for m in mirrors.split(";") if m) or "(none: every line is asked of the address above only)"
    text = text.replace("@UPDATE_MIRROR_URLS@", shown)
    if line_end == "crlf":
        text = text.replace("\r\n", "\n").replace("\n", "\r\n")
    with open(dest, "w", encoding="utf-8", newline="") as f:
        f.write(text)


def zip_folder(folder, archive, epoch):
    # Zip stores local time without a zone and nothing before 1980; the epoch is read as UTC.
    stamp = time.gmtime(max(int(epoch), 315532800))[:6]
    top = os.path.basename(os.path.normpath(folder))
    entries = []
    for parent, dirs, files in os.walk(folder):
        dirs.sort()
        rel = os.path.relpath(parent, folder)
        base = top if rel == "." else top + "/" + rel.replace(os.sep, "/")
        entries.append((base + "/", None))
        entries.extend((base + "/" + name, os.path.join(parent, name)) for name in files)
    entries.sort()
    tmp = archive + ".tmp"
    with zipfile.ZipFile(tmp, "w") as out:
        for name, path in entries:
            info = zipfile.ZipInfo(name, date_time=stamp)
            info.create_system = 3  # Unix, so that the modes below are read back
            if path is None:
                info.external_attr = (0o40755 << 16) | 0x10  # a folder, also for Windows
                out.writestr(info, b"")
                continue
            mode = 0o755 if os.stat(path).st_mode & 0o111 else 0o644
            info.external_attr = (0o100000 | mode) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(path, "rb") as f:
                out.writestr(info, f.read(), compresslevel=9)
    os.replace(tmp, archive)


def main(argv):
    if len(argv) in (8, 9) and argv[1] == "readme":
        readme(*argv[2:])
    elif len(argv) == 5 and argv[1] == "zip":
        zip_folder(*argv[2:])
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
