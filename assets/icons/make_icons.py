#!/usr/bin/env python3
"""Draws the window and tray icons (RGBA PNG) next to this script.

window.png: 256 px; tray.png and tray-unread.png: 32 px. The picture is the
logo: a green rounded square with a white V; the unread variant adds a red dot.
"""
import math
import struct
import zlib
from pathlib import Path

GREEN = (0x66, 0xB7, 0x4A)
EDGE = (0x4F, 0x9A, 0x37)
WHITE = (0xFF, 0xFF, 0xFF)
RED = (0xE0, 0x3B, 0x2E)


def rounded_square(x, y, lo, hi, r):
    cx = min(max(x, lo + r), hi - r)
    cy = min(max(y, lo + r), hi - r)
    return math.hypot(x - cx, y - cy) <= r


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def sample(x, y, unread):
    """Colour at (x, y) in the 64-unit design square, or None (transparent)."""
    if unread and math.hypot(x - 50, y - 14) <= 11:
        return RED
    if not rounded_square(x, y, 5, 59, 14):
        return None
    if not rounded_square(x, y, 7, 57, 12):
        return EDGE
    stroke = min(segment_distance(x, y, 17, 20, 32, 46), segment_distance(x, y, 32, 46, 47, 20))
    return WHITE if stroke <= 3.5 else GREEN


def render(size, unread, ss=4):
    rows = []
    for py in range(size):
        row = bytearray([0])
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(ss):
                for sx in range(ss):
                    x = (px + (sx + 0.5) / ss) * 64 / size
                    y = (py + (sy + 0.5) / ss) * 64 / size
                    c = sample(x, y, unread)
                    if c is not None:
                        acc[0] += c[0]
                        acc[1] += c[1]
                        acc[2] += c[2]
                        acc[3] += 1
            n = acc[3]
            if n == 0:
                row += bytes(4)
            else:
                row += bytes([acc[0] // n, acc[1] // n, acc[2] // n, 255 * n // (ss * ss)])
        rows.append(bytes(row))
    return b"".join(rows)


def png(size, pixels):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(pixels, 9)) + chunk(b"IEND", b""))


def main():
    here = Path(__file__).resolve().parent
    for name, size, unread in (("window.png", 256, False), ("tray.png", 32, False),
                               ("tray-unread.png", 32, True)):
        (here / name).write_bytes(png(size, render(size, unread)))


if __name__ == "__main__":
    main()
