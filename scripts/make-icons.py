#!/usr/bin/env python3
"""Draws the program's two 32x32, 16-colour icons as indexed PNG files.

The window icon is a moor under an evening sun; the application icon is the
same moor with a slider across it, for the setup program. Run from the
repository's root: python3 scripts/make-icons.py
"""
import struct
import zlib

PALETTE = [
    (0, 0, 0), (40, 52, 92), (62, 88, 140), (104, 136, 188),   # night to sky
    (168, 196, 224), (240, 200, 96), (232, 140, 56), (60, 92, 52),  # light sky, sun, glow, moor
    (40, 64, 36), (96, 128, 72), (140, 112, 72), (200, 200, 200),  # dark moor, heather, earth, grey
    (255, 255, 255), (128, 128, 128), (180, 60, 60), (24, 24, 32),  # white, mid grey, red, outline
]


def moor(x, y):
    if y < 6:
        colour = 1
    elif y < 11:
        colour = 2
    elif y < 15:
        colour = 3
    else:
        colour = 4
    if (x - 21) ** 2 + (y - 15) ** 2 <= 20:
        colour = 5
    elif (x - 21) ** 2 + (y - 15) ** 2 <= 34:
        colour = 6
    hill = 18 + (3 if x < 12 else 1) - ((x * 7) % 5 == 0)
    if y >= hill:
        colour = 7
    if y >= 24:
        colour = 8
    if y >= 24 and (x + y) % 6 == 0:
        colour = 9
    return colour


def setup(x, y):
    colour = moor(x, y)
    if 26 <= y <= 27 and 3 <= x <= 28:
        colour = 11
    if 23 <= y <= 30 and 17 <= x <= 20:
        colour = 12 if y not in (23, 30) and x not in (17, 20) else 15
    return colour


def frame(draw):
    def pixel(x, y):
        if x in (0, 31) or y in (0, 31):
            return 15
        return draw(x, y)
    return pixel


def write_png(path, pixel):
    rows = b""
    for y in range(32):
        row = bytearray([0])
        for x in range(0, 32, 2):
            row.append(pixel(x, y) << 4 | pixel(x + 1, y))
        rows += bytes(row)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", 32, 32, 4, 3, 0, 0, 0))
    png += chunk(b"PLTE", b"".join(bytes(c) for c in PALETTE))
    png += chunk(b"IDAT", zlib.compress(rows, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as out:
        out.write(png)


write_png("setup_dialog/FormSetup.png", frame(moor))
write_png("app/Setup.png", frame(setup))
