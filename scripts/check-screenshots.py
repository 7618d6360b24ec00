#!/usr/bin/python3
"""Fails when a window picture shows nothing: a single colour, or unreadable.

    check-screenshots.py DIR...

Reads the 8-bit RGB/RGBA non-interlaced PNG files cairo writes.
"""
import struct
import sys
import zlib
from pathlib import Path


def colours(path, cap=16):
    data = path.read_bytes()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    pos, idat, width = 8, b"", 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, ctype, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or ctype not in (2, 6) or interlace:
                raise ValueError("unsupported PNG layout")
            bpp = 3 if ctype == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * bpp
    prev = bytearray(stride)
    seen = set()
    for y in range(height):
        row = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        f, cur = row[0], bytearray(row[1:])
        for i in range(stride):
            a = cur[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1: cur[i] = (cur[i] + a) & 255
            elif f == 2: cur[i] = (cur[i] + b) & 255
            elif f == 3: cur[i] = (cur[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                cur[i] = (cur[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        for x in range(0, stride, bpp):
            seen.add(bytes(cur[x:x + 3]))
            if len(seen) >= cap:
                return len(seen)
        prev = cur
    return len(seen)


def main():
    failed = False
    for folder in sys.argv[1:]:
        for png in sorted(Path(folder).glob("*.png")):
            try:
                n = colours(png)
            except (ValueError, zlib.error, struct.error) as e:
                print(f"{png}: unreadable ({e})")
                failed = True
                continue
            if n < 2:
                print(f"{png}: the window shows nothing (one colour)")
                failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
