#!/usr/bin/python3
"""Writes a window picture as a small PNG, without losing a pixel.

    png-shrink.py IN.png OUT.png

Reads the 8-bit RGB/RGBA non-interlaced PNG files cairo writes. Drops the
alpha channel when every pixel is opaque, uses a palette when the picture has
at most 256 colours, picks each row's filter by the smallest sum of
differences and compresses at zlib's highest level.
"""
import struct
import sys
import zlib


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else b if pb <= pc else c


def read_png(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG")
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, ctype, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or ctype not in (2, 6) or interlace:
                raise ValueError(f"{path}: unsupported PNG layout")
            bpp = 3 if ctype == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * bpp
    prev = bytearray(stride)
    rows = []
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        f, cur = line[0], bytearray(line[1:])
        for i in range(stride):
            a = cur[i - bpp] if i >= bpp else 0
            b = prev[i]
            if f == 1:
                cur[i] = (cur[i] + a) & 255
            elif f == 2:
                cur[i] = (cur[i] + b) & 255
            elif f == 3:
                cur[i] = (cur[i] + (a + b) // 2) & 255
            elif f == 4:
                cur[i] = (cur[i] + paeth(a, b, prev[i - bpp] if i >= bpp else 0)) & 255
        rows.append(bytes(cur))
        prev = cur
    return width, height, bpp, rows


def filtered(rows, bpp):
    """Each row with the filter whose output has the smallest sum of bytes (as signed)."""
    out = bytearray()
    prev = bytes(len(rows[0])) if rows else b""
    for row in rows:
        n = len(row)
        left = bytes(bpp) + row[:n - bpp]
        upleft = bytes(bpp) + prev[:n - bpp]
        candidates = [
            (0, row),
            (1, bytes((row[i] - left[i]) & 255 for i in range(n))),
            (2, bytes((row[i] - prev[i]) & 255 for i in range(n))),
            (3, bytes((row[i] - (left[i] + prev[i]) // 2) & 255 for i in range(n))),
            (4, bytes((row[i] - paeth(left[i], prev[i], upleft[i])) & 255 for i in range(n))),
        ]
        kind, best = min(candidates, key=lambda c: sum(v if v < 128 else 256 - v for v in c[1]))
        out.append(kind)
        out += best
        prev = row
    return bytes(out)


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


def main():
    src, dst = sys.argv[1], sys.argv[2]
    width, height, bpp, rows = read_png(src)
    if bpp == 4 and all(row[i] == 255 for row in rows for i in range(3, len(row), 4)):
        rows = [bytes(b for i, b in enumerate(row) if i % 4 != 3) for row in rows]
        bpp = 3
    colours = {}
    if bpp == 3:
        for row in rows:
            for i in range(0, len(row), 3):
                colours.setdefault(row[i:i + 3], len(colours))
                if len(colours) > 256:
                    break
            if len(colours) > 256:
                break
    chunks = []
    if bpp == 3 and len(colours) <= 256:
        rows = [bytes(colours[row[i:i + 3]] for i in range(0, len(row), 3)) for row in rows]
        ihdr = struct.pack(">IIBBBBB", width, height, 8, 3, 0, 0, 0)
        chunks.append(chunk(b"PLTE", b"".join(colours)))
        body = b"".join(row_ for row_ in [bytes([0]) + r for r in rows])  # palettes compress best unfiltered
    else:
        ihdr = struct.pack(">IIBBBBB", width, height, 8, 2 if bpp == 3 else 6, 0, 0, 0)
        body = filtered(rows, bpp)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + b"".join(chunks)
    png += chunk(b"IDAT", zlib.compress(body, 9)) + chunk(b"IEND", b"")
    with open(dst, "wb") as f:
        f.write(png)
    return 0


if __name__ == "__main__":
    sys.exit(main())
