#!/usr/bin/python3
"""Writes a plug-in bundle of pseudo-random bytes, which compress poorly, so that installing it
takes as long as its size says:

    large_bundle.py <bundle folder> <megabytes> <binary path inside the bundle>

A quarter of the size goes to the binary, the rest to 16 MiB data files beside it, as a
plug-in with a sample library has. The same arguments always give the same bytes.
"""

import os
import random
import shutil
import sys

CHUNK = 1 << 20
DATA_FILE = 16 << 20


def write(path, size, generator):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        for offset in range(0, size, CHUNK):
            f.write(generator.randbytes(min(CHUNK, size - offset)))


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: large_bundle.py <bundle folder> <megabytes> <binary path inside the bundle>")

    bundle, total, binary = sys.argv[1], int(sys.argv[2]) << 20, sys.argv[3]
    generator = random.Random(0x0B0E1)
    shutil.rmtree(bundle, ignore_errors=True)

    write(os.path.join(bundle, binary), total // 4, generator)

    remaining, index = total - total // 4, 0
    while remaining > 0:
        size = min(DATA_FILE, remaining)
        write(os.path.join(bundle, "Contents", "Resources", "Data", f"data-{index:03d}.bin"), size, generator)
        remaining -= size
        index += 1


if __name__ == "__main__":
    main()
