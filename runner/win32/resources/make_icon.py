#!/usr/bin/env python3
"""Writes kelmar.ico: one 48 x 48 image with 32-bit colour (alpha), a white K on a violet
rounded square. Run it again only to change the picture; the build uses the committed file."""
import struct
import sys

SIZE = 48
SAMPLES = 4  # per axis, for smooth edges
BACKGROUND = (0x7C, 0x3A, 0xED)  # the console accent
FOREGROUND = (0xFF, 0xFF, 0xFF)


def in_rounded_square(x, y):
    margin, radius = 2.0, 9.0
    lo, hi = margin + radius, SIZE - margin - radius
    cx = min(max(x, lo), hi)
    cy = min(max(y, lo), hi)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2 and margin <= x <= SIZE - margin \
        and margin <= y <= SIZE - margin


def near_segment(x, y, ax, ay, bx, by, half_width):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    px, py = ax + t * dx, ay + t * dy
    return (x - px) ** 2 + (y - py) ** 2 <= half_width ** 2


def in_letter(x, y):
    stroke = 3.2
    return (near_segment(x, y, 16, 12, 16, 36, stroke)
            or near_segment(x, y, 17, 25, 32, 12, stroke)
            or near_segment(x, y, 21, 22, 33, 36, stroke))


def pixel(px, py):
    square = letter = 0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            x = px + (sx + 0.5) / SAMPLES
            y = py + (sy + 0.5) / SAMPLES
            if in_rounded_square(x, y):
                square += 1
                if in_letter(x, y):
                    letter += 1
    total = SAMPLES * SAMPLES
    if square == 0:
        return (0, 0, 0, 0)
    mix = letter / square
    rgb = [round(b + (f - b) * mix) for b, f in zip(BACKGROUND, FOREGROUND)]
    return (rgb[0], rgb[1], rgb[2], round(255 * square / total))


def main(path):
    rows = []
    for py in reversed(range(SIZE)):  # bottom-up, as bitmaps are stored
        row = b"".join(struct.pack("<4B", b, g, r, a) for r, g, b, a in
                       (pixel(px, py) for px in range(SIZE)))
        rows.append(row)
    colour = b"".join(rows)
    mask_row = (SIZE + 31) // 32 * 4
    mask = bytes(mask_row * SIZE)  # all zero: alpha decides
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0, len(colour) + len(mask),
                         0, 0, 0, 0)
    image = header + colour + mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(image), 6 + 16)
    with open(path, "wb") as out:
        out.write(directory + entry + image)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "kelmar.ico")
