#!/usr/bin/python3
"""Writes phone screenshots for the upload benchmarks: 2400x1080 RGB PNG files
of about 3 MB each, the same bytes on every run (a fixed seed per picture).

    bench/phone_screenshots.py DIR [COUNT]

Each is drawn as a game screenshot compresses: flat interface bars and
gradients, which deflate well, around a game view of fine texture, which
deflates only in part; the sizes are printed.
"""
import os
import random
import struct
import sys
import zlib

WIDTH, HEIGHT = 2400, 1080


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def picture(seed):
    rng = random.Random(seed)
    left, right = 270, WIDTH - 270          # the game view between two interface bars
    top, bottom = 110, HEIGHT - 70
    tint = [rng.randrange(256) for _ in range(3)]
    rows = []
    for y in range(HEIGHT):
        # A horizontal gradient behind everything, shifted per row.
        base = bytearray()
        for x in range(0, WIDTH):
            v = (x * 255 // WIDTH + y // 8) & 0xFF
            base += bytes(((v + tint[0]) & 0xFF, (v // 2 + tint[1]) & 0xFF, (255 - v + tint[2]) & 0xFF))
        if top <= y < bottom:
            # Texture: a dark scene of fine detail, five bits of noise a byte.
            base[left * 3:right * 3] = bytes(0x30 | (n & 0x1F) for n in rng.randbytes((right - left) * 3))
        elif y % 40 < 18:
            # Text-like marks on the bars: short runs of a light colour.
            for _ in range(12):
                x = rng.randrange(WIDTH - 60)
                base[x * 3:(x + 40) * 3] = b"\xf0\xf0\xf0" * 40
        rows.append(b"\x00" + bytes(base))
    raw = b"".join(rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    os.makedirs(folder, exist_ok=True)
    for i in range(1, count + 1):
        path = os.path.join(folder, f"Screenshot_2026-12-16-10-0{i}-00.png")
        if not os.path.exists(path):
            data = picture(1000 + i)
            with open(path, "wb") as f:
                f.write(data)
        print(path, os.path.getsize(path))


if __name__ == "__main__":
    main()
