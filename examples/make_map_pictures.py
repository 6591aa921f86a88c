#!/usr/bin/env python3
"""Writes the pictures examples/maps.orv uses: planet.tga, a 512 x 256
true-colour map of an invented planet for a spherical image map, and
bumps.tga, a 256 x 256 grey picture of round studs for a bump map, and
spots.tga, the studs as a two-entry colour-mapped picture for a material map.
All are uncompressed Targa files, bottom row first. Deterministic: no random
numbers."""
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def targa(path, width, height, pixel, grey=False, colour_map=None):
    header = bytearray(18)
    header[2] = 1 if colour_map else 3 if grey else 2
    if colour_map:
        header[1] = 1
        header[5:7] = len(colour_map).to_bytes(2, "little")
        header[7] = 24
        grey = True  # one index byte per pixel
    header[12:14] = width.to_bytes(2, "little")
    header[14:16] = height.to_bytes(2, "little")
    header[16] = 8 if grey else 24
    data = bytearray()
    for c in colour_map or []:
        data += bytes([c[2], c[1], c[0]])
    for y in range(height - 1, -1, -1):  # bottom row first
        for x in range(width):
            p = pixel(x, y)
            data += bytes([p]) if grey else bytes([p[2], p[1], p[0]])
    with open(path, "wb") as f:
        f.write(bytes(header) + bytes(data))


def land_height(lon, lat):
    # A few overlapping waves make continents.
    h = (math.sin(3 * lon + 0.5) * math.cos(2 * lat) + 0.6 * math.sin(5 * lon - 2 * lat + 1.3)
         + 0.35 * math.cos(9 * lon + 4 * lat) + 0.2 * math.sin(17 * lon - 11 * lat))
    return h


def planet(x, y):
    lon = x / 512 * 2 * math.pi
    lat = (0.5 - (y + 0.5) / 256) * math.pi
    if abs(lat) > 1.25:  # ice caps
        return (235, 240, 250)
    h = land_height(lon, lat)
    if h < 0.25:  # sea, deeper is darker
        d = max(0.0, min(1.0, (0.25 - h) / 1.5))
        return (int(20 + 30 * (1 - d)), int(60 + 70 * (1 - d)), int(140 + 80 * (1 - d)))
    if h > 1.3:  # mountains
        return (150, 130, 110)
    dry = max(0.0, min(1.0, 1 - abs(lat) / 0.6))  # deserts near the equator
    return (int(60 + 150 * dry), int(130 + 40 * dry), int(50 + 40 * dry))


def studs(x, y):
    # Round studs on a 32-pixel grid: height falls off from each centre.
    cx, cy = (x % 32) - 15.5, (y % 32) - 15.5
    r = math.hypot(cx, cy)
    return int(255 * max(0.0, 1 - (r / 12) ** 2)) if r < 12 else 0


if __name__ == "__main__":
    targa(os.path.join(HERE, "planet.tga"), 512, 256, planet)
    targa(os.path.join(HERE, "bumps.tga"), 256, 256, studs, grey=True)
    targa(os.path.join(HERE, "spots.tga"), 256, 256, lambda x, y: 1 if studs(x, y) > 60 else 0,
          colour_map=[(0, 0, 0), (255, 255, 255)])
