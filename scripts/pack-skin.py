#!/usr/bin/python3
"""Packs the skin files into one ZIP archive: entries at the root, deflate."""
import os
import sys
import zipfile


def main():
    out, files = sys.argv[1], sorted(sys.argv[2:], key=os.path.basename)
    tmp = out + ".tmp"
    with zipfile.ZipFile(tmp, "w", compression=zipfile.ZIP_DEFLATED) as z:
        for path in files:
            info = zipfile.ZipInfo(os.path.basename(path), date_time=(2017, 4, 8, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(path, "rb") as f:
                z.writestr(info, f.read())
    os.replace(tmp, out)


if __name__ == "__main__":
    main()
