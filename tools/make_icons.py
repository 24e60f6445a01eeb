#!/usr/bin/env python3
"""Draws the desktop icons of RKT2 into dist/icons/: a bat and a ball on a
green court, as PNG at 48, 128 and 256 pixels and as SVG. Run it again after
changing the drawing; the files are committed (a few KB), so building the game
needs no image tools.

    python3 tools/make_icons.py
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, '..', 'dist', 'icons')

COURT = (0x1E, 0x6B, 0x2E)
LINE = (0xFF, 0xFF, 0xFF)
BAT = (0xF2, 0xF2, 0xF2)
BAT_EDGE = (0x1E, 0x3A, 0x1E)
BALL = (0xE6, 0xF0, 0x4A)


def inside_round_rect(x, y, left, top, right, bottom, r):
    if x < left or x > right or y < top or y > bottom:
        return False
    cx = min(max(x, left + r), right - r)
    cy = min(max(y, top + r), bottom - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def colour_at(u, v):
    """The picture on the unit square: (r, g, b, a)."""
    if not inside_round_rect(u, v, 0.03, 0.03, 0.97, 0.97, 0.18):
        return (0, 0, 0, 0)
    if (u - 0.66) ** 2 + (v - 0.34) ** 2 <= 0.13 ** 2:
        return BALL + (255,)
    if inside_round_rect(u, v, 0.18, 0.22, 0.34, 0.82, 0.07):
        inner = inside_round_rect(u, v, 0.205, 0.245, 0.315, 0.795, 0.05)
        return (BAT if inner else BAT_EDGE) + (255,)
    if abs(u - 0.5) < 0.012 or abs(v - 0.88) < 0.012:
        return LINE + (255,)
    return COURT + (255,)


def render(size, grid=4):
    rows = []
    for y in range(size):
        row = bytearray([0])  # filter: none
        for x in range(size):
            acc = [0, 0, 0, 0]
            for j in range(grid):
                for i in range(grid):
                    c = colour_at((x + (i + 0.5) / grid) / size, (y + (j + 0.5) / grid) / size)
                    for k in range(3):
                        acc[k] += c[k] * c[3]
                    acc[3] += c[3]
            a = acc[3]
            if a:
                row += bytes(round(acc[k] / a) for k in range(3)) + bytes([round(a / (grid * grid))])
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return b''.join(rows)


def png(size):
    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xFFFFFFFF)
    header = struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) +
            chunk(b'IDAT', zlib.compress(render(size), 9)) + chunk(b'IEND', b''))


SVG = '''<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 1 1">
  <rect x="0.03" y="0.03" width="0.94" height="0.94" rx="0.18" fill="#1E6B2E"/>
  <rect x="0.488" y="0.03" width="0.024" height="0.94" fill="#FFFFFF"/>
  <rect x="0.1" y="0.868" width="0.8" height="0.024" fill="#FFFFFF"/>
  <rect x="0.18" y="0.22" width="0.16" height="0.6" rx="0.07" fill="#1E3A1E"/>
  <rect x="0.205" y="0.245" width="0.11" height="0.55" rx="0.05" fill="#F2F2F2"/>
  <circle cx="0.66" cy="0.34" r="0.13" fill="#E6F04A"/>
</svg>
'''


def main():
    for size in (48, 128, 256):
        folder = os.path.join(OUT, f'{size}x{size}')
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, 'io.rkt2.rkt2.png'), 'wb') as f:
            f.write(png(size))
    folder = os.path.join(OUT, 'scalable')
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, 'io.rkt2.rkt2.svg'), 'w') as f:
        f.write(SVG)


if __name__ == '__main__':
    main()
