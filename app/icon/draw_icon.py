#!/usr/bin/env python3
"""Draws arflow's 32 x 32 application icon, arflow.png: three series as nodes
joined by directed links, on a rounded square. Needs only the standard library.

    python3 app/icon/draw_icon.py app/icon/arflow.png
"""
import math
import struct
import sys
import zlib

SIZE = 32
SUB = 8  # subsamples per pixel side, for smooth edges

BACKGROUND = (31, 58, 95)
LINK = (255, 196, 61)
NODE = (250, 250, 250)
RING = (120, 170, 220)

NODES = [(16.0, 8.5), (7.5, 23.0), (24.5, 23.0)]
LINKS = [(0, 1), (0, 2), (1, 2)]
NODE_RADIUS = 4.2


def inside_rounded_square(x, y, radius=6.5, margin=0.5):
    lo, hi = margin + radius, SIZE - margin - radius
    dx = max(lo - x, 0.0, x - hi)
    dy = max(lo - y, 0.0, y - hi)
    return dx * dx + dy * dy <= radius * radius


def distance_to_segment(px, py, ax, ay, bx, by):
    vx, vy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy)))
    return math.hypot(px - (ax + t * vx), py - (ay + t * vy))


def inside_triangle(px, py, a, b, c):
    def side(p, q, r):
        return (p[0] - r[0]) * (q[1] - r[1]) - (q[0] - r[0]) * (p[1] - r[1])
    d1, d2, d3 = side((px, py), a, b), side((px, py), b, c), side((px, py), c, a)
    negative = d1 < 0 or d2 < 0 or d3 < 0
    positive = d1 > 0 or d2 > 0 or d3 > 0
    return not (negative and positive)


def arrowheads():
    heads = []
    for i, j in LINKS:
        (ax, ay), (bx, by) = NODES[i], NODES[j]
        length = math.hypot(bx - ax, by - ay)
        ux, uy = (bx - ax) / length, (by - ay) / length
        tip = (bx - ux * (NODE_RADIUS + 0.6), by - uy * (NODE_RADIUS + 0.6))
        base = (tip[0] - ux * 4.5, tip[1] - uy * 4.5)
        heads.append((tip, (base[0] - uy * 2.6, base[1] + ux * 2.6),
                      (base[0] + uy * 2.6, base[1] - ux * 2.6)))
    return heads


def colour_at(x, y, heads):
    if not inside_rounded_square(x, y):
        return None
    colour = BACKGROUND
    for i, j in LINKS:
        (ax, ay), (bx, by) = NODES[i], NODES[j]
        if distance_to_segment(x, y, ax, ay, bx, by) <= 1.0:
            colour = LINK
    for head in heads:
        if inside_triangle(x, y, *head):
            colour = LINK
    for nx, ny in NODES:
        d = math.hypot(x - nx, y - ny)
        if d <= NODE_RADIUS:
            colour = NODE if d <= NODE_RADIUS - 1.2 else RING
    return colour


def pixels():
    heads = arrowheads()
    rows = []
    for py in range(SIZE):
        row = bytearray([0])  # PNG filter type: none
        for px in range(SIZE):
            total = [0, 0, 0]
            covered = 0
            for sy in range(SUB):
                for sx in range(SUB):
                    c = colour_at(px + (sx + 0.5) / SUB, py + (sy + 0.5) / SUB, heads)
                    if c is not None:
                        covered += 1
                        total = [t + v for t, v in zip(total, c)]
            if covered:
                row += bytes(round(t / covered) for t in total)
            else:
                row += bytes(3)
            row.append(round(255 * covered / (SUB * SUB)))
        rows.append(bytes(row))
    return b"".join(rows)


def chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data
            + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))


def main(path):
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)  # 8-bit RGBA
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
           + chunk(b"IDAT", zlib.compress(pixels(), 9)) + chunk(b"IEND", b""))
    with open(path, "wb") as out:
        out.write(png)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "arflow.png")
