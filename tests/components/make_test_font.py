#!/usr/bin/env python3
"""Makes the tests' TrueType font from a DejaVu Sans file: the same outlines
under a family name of its own, so that finding the family in the system's
font enumeration shows that the installation registered it.

    make_test_font.py SOURCE.ttf OUT.ttf

The names are replaced in place by names of the same length, so no table
moves; the name table's checksum is made again."""
import struct
import sys

RENAMES = [("DejaVu Sans", "TessTestFnt"), ("DejaVuSans", "TessTestFn")]


def checksum(data):
    data += b"\0" * (-len(data) % 4)
    return sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF


def main(source, out):
    font = bytearray(open(source, "rb").read())
    tables = struct.unpack(">H", font[4:6])[0]
    for i in range(tables):
        entry = 12 + 16 * i
        tag, _, offset, length = struct.unpack(">4sIII", font[entry:entry + 16])
        if tag != b"name":
            continue
        table = bytes(font[offset:offset + length])
        for old, new in RENAMES:
            table = table.replace(old.encode("utf-16-be"), new.encode("utf-16-be"))
            table = table.replace(old.encode("ascii"), new.encode("ascii"))
        font[offset:offset + length] = table
        struct.pack_into(">I", font, entry + 4, checksum(table))
        break
    else:
        sys.exit("no name table in " + source)
    open(out, "wb").write(font)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
