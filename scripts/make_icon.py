#!/usr/bin/env python3
"""Writes a small .ico (16x16 and 32x32, 32-bit colour): a tile with a diagonal
gradient and a lighter square. Used for the engine's own icon resource."""
import struct
import sys


def image(size, top, bottom):
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            t = (x + y) / (2 * size - 2)
            r, g, b = (int(top[i] + (bottom[i] - top[i]) * t) for i in range(3))
            inner = size // 4 <= x < size - size // 4 and size // 4 <= y < size - size // 4
            if inner:
                r, g, b = (min(255, c + 90) for c in (r, g, b))
            row += bytes((b, g, r, 255))
        rows.append(bytes(row))
    pixels = b"".join(reversed(rows))  # bottom-up
    mask_row = ((size + 31) // 32) * 4
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0,
                         len(pixels) + mask_row * size, 0, 0, 0, 0)
    return header + pixels + bytes(mask_row * size)


def main(path):
    images = [image(s, (20, 60, 140), (40, 170, 160)) for s in (16, 32)]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in zip((16, 32), images):
        out += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(path, "wb") as f:
        f.write(out + b"".join(images))


if __name__ == "__main__":
    main(sys.argv[1])
