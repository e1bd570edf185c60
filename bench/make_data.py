#!/usr/bin/env python3
"""Makes the benchmark data under ROOT once (kept between runs):

  bench/big.bin           one 200 MB file
  bench/small/NNN.bin     300 files of 100 KB
  pkgsrc/                 300 files, about 150 MB in mixed sizes, like a client installation
  pkg/bench/              that folder as a package made by lmpack

  make_data.py ROOT
"""
import os
import random
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools", "lmpack"))
import lmpack  # noqa: E402

MIB = 1024 * 1024


def client_like_bytes(rng, size):
    """Half random, half repetitive, so the cabinets compress about as much as programs do."""
    chunk = rng.randbytes(32 * 1024) + b"Lumora client resource data. " * 1130
    data = (chunk * (size // len(chunk) + 1))[:size]
    return data


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def make_downloads(root, rng):
    big = os.path.join(root, "bench", "big.bin")
    if not os.path.exists(big):
        os.makedirs(os.path.dirname(big), exist_ok=True)
        with open(big + ".part", "wb") as f:
            for _ in range(200):
                f.write(rng.randbytes(MIB))
        os.replace(big + ".part", big)
    for i in range(300):
        small = os.path.join(root, "bench", "small", f"{i:03d}.bin")
        if not os.path.exists(small):
            write(small, rng.randbytes(100 * 1024))


def make_package(root, rng):
    if os.path.exists(os.path.join(root, "pkg", "bench", "filelist.lst")):
        return
    src = os.path.join(root, "..", "pkgsrc")
    sizes = [8 * MIB] * 10 + [MIB] * 40 + [120 * 1024] * 250  # about 150 MB
    for i, size in enumerate(sizes):
        folder = ("bin", "data", "res/web", "res/img")[i % 4]
        write(os.path.join(src, folder, f"f{i:03d}.dat"), client_like_bytes(rng, size))
    lmpack.pack(src, os.path.join(root, "pkg", "bench"))


def main(argv):
    if len(argv) != 2:
        sys.exit(__doc__)
    root = os.path.abspath(argv[1])
    rng = random.Random(2026)
    make_downloads(root, rng)
    make_package(root, rng)


if __name__ == "__main__":
    main(sys.argv)
