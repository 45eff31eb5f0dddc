#!/usr/bin/env python3
"""Draws the program's 16-colour icons as indexed PNG files.

The window icon is a moor under an evening sun; the application icon is the
same moor with a slider across it, for the setup program. Both are designed
on a 32x32 grid; the application icon is also drawn at the larger sizes that
menus and docks show (48 to 256 pixels), from the same shapes and colours.
Run from the repository's root: python3 scripts/make-icons.py
"""
import math
import struct
import zlib

PALETTE = [
    (0, 0, 0), (40, 52, 92), (62, 88, 140), (104, 136, 188),   # night to sky
    (168, 196, 224), (240, 200, 96), (232, 140, 56), (60, 92, 52),  # light sky, sun, glow, moor
    (40, 64, 36), (96, 128, 72), (140, 112, 72), (200, 200, 200),  # dark moor, heather, earth, grey
    (255, 255, 255), (128, 128, 128), (180, 60, 60), (24, 24, 32),  # white, mid grey, red, outline
]

GRID = 32
LARGER_SIZES = (48, 64, 128, 256)


# The shapes take a point of the 32x32 design grid, (x, y), where whole
# numbers are the centres of the design's pixels.

def cell(coordinate):
    return math.floor(coordinate + 0.5)


def moor(x, y):
    if y < 5.5:
        colour = 1
    elif y < 10.5:
        colour = 2
    elif y < 14.5:
        colour = 3
    else:
        colour = 4
    if (x - 21) ** 2 + (y - 15) ** 2 <= 20:
        colour = 5
    elif (x - 21) ** 2 + (y - 15) ** 2 <= 34:
        colour = 6
    column = cell(x)
    hill = 18 + (3 if column < 12 else 1) - ((column * 7) % 5 == 0)
    if y >= hill - 0.5:
        colour = 7
    if y >= 23.5:
        colour = 8
    if y >= 23.5 and (column + cell(y)) % 6 == 0:
        colour = 9
    return colour


def setup(x, y):
    colour = moor(x, y)
    if 25.5 <= y < 27.5 and 2.5 <= x < 28.5:
        colour = 11
    if 22.5 <= y < 30.5 and 16.5 <= x < 20.5:
        edge = y < 23.5 or y >= 29.5 or x < 17.5 or x >= 19.5
        colour = 15 if edge else 12
    return colour


def frame(draw):
    def pixel(x, y):
        if x < 0.5 or x >= GRID - 1.5 or y < 0.5 or y >= GRID - 1.5:
            return 15
        return draw(x, y)
    return pixel


def write_png(path, pixel, size=GRID):
    def design(coordinate):
        return (coordinate + 0.5) * GRID / size - 0.5

    rows = b""
    for y in range(size):
        row = bytearray([0])
        for x in range(0, size, 2):
            row.append(pixel(design(x), design(y)) << 4 | pixel(design(x + 1), design(y)))
        rows += bytes(row)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 4, 3, 0, 0, 0))
    png += chunk(b"PLTE", b"".join(bytes(c) for c in PALETTE))
    png += chunk(b"IDAT", zlib.compress(rows, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as out:
        out.write(png)


write_png("setup_dialog/FormSetup.png", frame(moor))
write_png("app/Setup.png", frame(setup))
for size in LARGER_SIZES:
    write_png(f"app/icons/Setup-{size}.png", frame(setup), size)
