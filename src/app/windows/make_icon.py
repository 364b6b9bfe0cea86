#!/usr/bin/python3
"""Draws the updater's own neutral icon, the one a release carries unless the operator gives
theirs: a white arrow down onto a bar, on a slate-blue rounded square, at the sizes Explorer
asks for, as a Windows icon file of 32-bit images with their alpha. The same bytes every time.

Usage: make_icon.py OUT.ico
"""
import struct
import sys

SIZES = (16, 24, 32, 48)
SAMPLES = 4  # per pixel and axis, for smooth edges
BACKGROUND = (0x3A, 0x6E, 0xA5)
FOREGROUND = (0xFF, 0xFF, 0xFF)


def inside_square(x, y):
    """In the rounded square of the unit square's inner 15/16, corners of radius 0.18."""
    margin, radius = 1 / 32, 0.18
    lo, hi = margin + radius, 1 - margin - radius
    cx, cy = min(max(x, lo), hi), min(max(y, lo), hi)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2 and margin <= x <= 1 - margin and \
        margin <= y <= 1 - margin


def inside_arrow(x, y):
    """The arrow (y grows downwards): a shaft, a head pointing down, a bar below."""
    shaft = 0.43 <= x <= 0.57 and 0.18 <= y <= 0.50
    head = 0.46 <= y <= 0.72 and abs(x - 0.5) <= (0.72 - y) * 1.05
    bar = 0.22 <= x <= 0.78 and 0.77 <= y <= 0.85
    return shaft or head or bar


def image(size):
    """The BMP form of one icon image: header, bottom-up BGRA rows, an all-clear AND mask."""
    rows = []
    for row in range(size):
        pixels = b""
        for column in range(size):
            square = arrow = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (column + (sx + 0.5) / SAMPLES) / size
                    y = (row + (sy + 0.5) / SAMPLES) / size
                    if inside_square(x, y):
                        square += 1
                        arrow += inside_arrow(x, y)
            alpha = round(255 * square / SAMPLES ** 2)
            share = arrow / square if square else 0
            colour = [round(b + (f - b) * share) for b, f in zip(BACKGROUND, FOREGROUND)]
            pixels += bytes((colour[2], colour[1], colour[0], alpha))
        rows.append(pixels)
    mask_row = ((size + 31) // 32) * 4
    body = b"".join(reversed(rows)) + bytes(mask_row * size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(body), 0, 0, 0, 0)
    return header + body


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    images = [image(size) for size in SIZES]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = len(out) + 16 * len(images)
    for size, data in zip(SIZES, images):
        out += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += b"".join(images)
    with open(sys.argv[1], "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
