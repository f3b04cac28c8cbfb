#!/usr/bin/env python3
"""Writes Pause.bmp, the picture painted in place of every vector drawing: a pause sign (two
light bars on a round badge) on a dark slate ground, 128 x 72 pixels (16:9), 24-bit BMP.
Flat colours only, so that the picture stays sharp when scaled and keeps the tile codec's
palette tiles. Run it from this folder after changing the picture."""
import struct

WIDTH, HEIGHT = 128, 72
GROUND = (0x2A, 0x33, 0x3F)
BADGE = (0x4A, 0x58, 0x6A)
BARS = (0xF2, 0xF4, 0xF7)


def colour(x, y):
    cx, cy = x + 0.5 - WIDTH / 2, y + 0.5 - HEIGHT / 2
    if 22 <= y < 50 and (52 <= x < 60 or 68 <= x < 76):
        return BARS
    if cx * cx + cy * cy <= 26 * 26:
        return BADGE
    return GROUND


def bmp():
    stride = (WIDTH * 3 + 3) & ~3
    rows = []
    for y in reversed(range(HEIGHT)):  # bottom-up
        row = b"".join(bytes((b, g, r)) for r, g, b in (colour(x, y) for x in range(WIDTH)))
        rows.append(row + b"\0" * (stride - len(row)))
    pixels = b"".join(rows)
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    head = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    return head + info + pixels


if __name__ == "__main__":
    with open("Pause.bmp", "wb") as out:
        out.write(bmp())
