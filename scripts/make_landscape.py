#!/usr/bin/env python3
"""Writes examples/landscape.tga: a 256 x 256 true-colour Targa picture of
a terrain for examples/landscape.orv.

A height field reads a true-colour Targa pixel as red x 256 + green, so each
height is stored with 16 bits: the high byte in red, the low byte in green.
The terrain is a sum of smoothly interpolated random lattices (value noise)
at halving sizes, lifted into a ridge towards the back and pressed into a
bay in front, and let down to the sea all round its edges: an island.
"""
import math
import os
import random
import struct

SIZE = 256


def lattice_noise(rng, cells):
    grid = [[rng.random() for _ in range(cells + 1)] for _ in range(cells + 1)]

    def at(x, z):
        gx, gz = x * cells, z * cells
        i, j = min(int(gx), cells - 1), min(int(gz), cells - 1)
        fx, fz = gx - i, gz - j
        sx, sz = fx * fx * (3 - 2 * fx), fz * fz * (3 - 2 * fz)
        a = grid[j][i] + (grid[j][i + 1] - grid[j][i]) * sx
        b = grid[j + 1][i] + (grid[j + 1][i + 1] - grid[j + 1][i]) * sx
        return a + (b - a) * sz

    return at


def main():
    rng = random.Random(1994)
    octaves = [(lattice_noise(rng, 4 << k), 0.5 ** k) for k in range(6)]
    total = sum(w for _, w in octaves)
    rows = []
    for row in range(SIZE):  # row 0 is the picture's top row: the far edge of the field
        z = 1.0 - row / (SIZE - 1)
        line = bytearray()
        for col in range(SIZE):
            x = col / (SIZE - 1)
            h = sum(n(x, z) * w for n, w in octaves) / total
            h = 0.15 + 0.7 * h
            h += 0.35 * max(0.0, z - 0.45) ** 1.5          # the ridge at the back
            h -= 0.3 * math.exp(-((x - 0.45) ** 2 + (z - 0.15) ** 2) / 0.06)  # the bay
            edge = min(x, 1 - x, z, 1 - z) / 0.15                         # an island:
            if edge < 1:                                                 # the shore
                h = 0.1 + (h - 0.1) * edge * edge * (3 - 2 * edge)       # runs into the sea
            v = int(max(0.0, min(1.0, h)) * 65535)
            red, green = v >> 8, v & 0xFF
            line += bytes((0, green, red))  # Targa stores blue, green, red
        rows.append(bytes(line))
    # Image descriptor 0x20: rows stored from the top down.
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, SIZE, SIZE, 24, 0x20)
    path = os.path.join(os.path.dirname(__file__), "..", "examples", "landscape.tga")
    with open(path, "wb") as f:
        f.write(header)
        for line in rows:
            f.write(line)


if __name__ == "__main__":
    main()
