#!/usr/bin/env python3
"""Makes the benchmark's game files, the same bytes on every run: a pak (half bytes that do not
compress, half text, in blocks of 1 MiB) and a text file, each in three versions, every version
with 10 scattered edits of 64 KiB and 1 MiB inserted.

Usage: make-files.py DIR [PAK_MIB] [TEXT_MIB]     (defaults 256 and 64)
Writes DIR/{pak,text}.v{1,2,3}. The text is the system's C headers (/usr/include), which
compress about as game scripts and configuration do."""
import hashlib
import os
import sys


def noise(size, seed):
    out = bytearray()
    counter = 0
    while len(out) < size:
        out += hashlib.shake_256(b"%d:%d" % (seed, counter)).digest(1 << 20)
        counter += 1
    return bytes(out[:size])


def text_source():
    parts = []
    for top, dirs, files in os.walk("/usr/include"):
        dirs.sort()
        for name in sorted(files):
            if name.endswith(".h"):
                try:
                    with open(os.path.join(top, name), "rb") as f:
                        parts.append(f.read())
                except OSError:
                    pass
    return b"".join(parts)


def text(size, offset):
    source = text_source()
    out = bytearray()
    at = offset % len(source)
    while len(out) < size:
        out += source[at:at + size - len(out)]
        at = 0
    return bytes(out)


def edited(data, seed):
    data = bytearray(data)
    for i in range(10):
        at = (i + 1) * len(data) // 12 + i * 4099
        data[at:at + 65536] = noise(65536, seed * 100 + i)
    at = len(data) // 2 + 12345
    data[at:at] = noise(1 << 20, seed * 100 + 99)
    return bytes(data)


def main():
    out = sys.argv[1]
    pak_mib = int(sys.argv[2]) if len(sys.argv) > 2 else 256
    text_mib = int(sys.argv[3]) if len(sys.argv) > 3 else 64
    os.makedirs(out, exist_ok=True)
    blocks = []
    for i in range(pak_mib):
        blocks.append(noise(1 << 20, 1000 + i) if i % 2 == 0 else text(1 << 20, i * 7919 * 1024))
    versions = {"pak": b"".join(blocks), "text": text(text_mib << 20, 0)}
    for name, data in versions.items():
        for v in (1, 2, 3):
            with open(os.path.join(out, "%s.v%d" % (name, v)), "wb") as f:
                f.write(data)
            data = edited(data, v * 10 + len(name))


main()
