#!/usr/bin/env python3
"""Draws the client's icons and writes them under assets/images (standard library only):

    icon.png        the brand's icon (title bar, window), 256 x 256
    icon_red.ico    the tray icon while the proxy runs (16 to 256 px)
    icon_black.ico  the tray icon while it is stopped

The mark is a disc with a "V" of two rounded strokes. The tray icons keep a light rim around the disc
and a white mark, so that both read on light and on dark taskbars.

    python3 scripts/icons/make_icons.py [--out assets/images]
"""

import argparse
import math
import os
import struct
import zlib

SAMPLES = 4  # supersampling per axis


def seg_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    cx, cy = ax + t * dx, ay + t * dy
    return math.hypot(px - cx, py - cy)


def coverage(size, inside):
    """Fraction of each pixel for which inside(x, y) holds, x and y in 0..1."""
    out = []
    step = 1.0 / (size * SAMPLES)
    for j in range(size):
        row = []
        for i in range(size):
            hits = 0
            for sj in range(SAMPLES):
                y = (j * SAMPLES + sj + 0.5) * step
                for si in range(SAMPLES):
                    x = (i * SAMPLES + si + 0.5) * step
                    if inside(x, y):
                        hits += 1
            row.append(hits / (SAMPLES * SAMPLES))
        out.append(row)
    return out


def mark(x, y, stroke):
    # A "V": from the upper corners down to a point below the middle.
    left = seg_distance(x, y, 0.31, 0.32, 0.5, 0.70)
    right = seg_distance(x, y, 0.69, 0.32, 0.5, 0.70)
    return min(left, right) <= stroke


def draw(size, disc, ring, mark_colour, rim):
    """RGBA rows: a disc (with an optional rim of another colour) and the mark on it."""
    radius = 0.5 - (0.02 if rim else 0.0)
    disc_cov = coverage(size, lambda x, y: math.hypot(x - 0.5, y - 0.5) <= radius)
    rim_cov = coverage(size, lambda x, y: math.hypot(x - 0.5, y - 0.5) <= 0.5) if rim else None
    stroke = 0.085 if size >= 32 else 0.1
    mark_cov = coverage(size, lambda x, y: mark(x, y, stroke))
    rows = []
    for j in range(size):
        row = []
        for i in range(size):
            r, g, b, a = 0.0, 0.0, 0.0, 0.0
            if rim:
                ca = rim_cov[j][i]
                r, g, b, a = ring[0], ring[1], ring[2], ca
            cd = disc_cov[j][i]
            if cd > 0:
                # The disc over the rim.
                na = cd + a * (1 - cd)
                r = (disc[0] * cd + r * a * (1 - cd)) / na
                g = (disc[1] * cd + g * a * (1 - cd)) / na
                b = (disc[2] * cd + b * a * (1 - cd)) / na
                a = na
            cm = mark_cov[j][i] * disc_cov[j][i]
            if cm > 0:
                r = mark_colour[0] * cm + r * (1 - cm)
                g = mark_colour[1] * cm + g * (1 - cm)
                b = mark_colour[2] * cm + b * (1 - cm)
            row.append((round(r), round(g), round(b), round(a * 255)))
        rows.append(row)
    return rows


def png(rows):
    height, width = len(rows), len(rows[0])
    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def bmp_entry(rows):
    """An icon image in the classic form: BITMAPINFOHEADER, BGRA rows bottom up, the AND mask."""
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    mask_row = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_row)
        for i, px in enumerate(row):
            if px[3] == 0:
                bits[i // 8] |= 0x80 >> (i % 8)
        mask += bits
    return header + pixels + bytes(mask)


def ico(images):
    """images: list of (size, data, is_png)."""
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, blobs = b"", b""
    for size, data, _ in images:
        dim = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
        blobs += data
    return out + entries + blobs


def tray_icon(disc):
    images = []
    for size in (16, 20, 24, 32, 48, 64):
        images.append((size, bmp_entry(draw(size, disc, (245, 245, 245), (255, 255, 255), rim=True)), False))
    images.append((256, png(draw(256, disc, (245, 245, 245), (255, 255, 255), rim=True)), True))
    return ico(images)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", default=os.path.join(os.path.dirname(__file__), "..", "..", "assets", "images"))
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    brand = (103, 80, 164)  # the brand's violet
    with open(os.path.join(args.out, "icon.png"), "wb") as f:
        f.write(png(draw(256, brand, (0, 0, 0), (255, 255, 255), rim=False)))
    with open(os.path.join(args.out, "icon_red.ico"), "wb") as f:
        f.write(tray_icon((211, 47, 47)))
    with open(os.path.join(args.out, "icon_black.ico"), "wb") as f:
        f.write(tray_icon((33, 33, 33)))


if __name__ == "__main__":
    main()
