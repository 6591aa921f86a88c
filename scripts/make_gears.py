#!/usr/bin/env python3
"""A train of gears as a new user would model one: each gear a concave outline
(four corners per tooth) extruded to a thickness, each face a fan of triangles
from the outline's first corner (long, thin and overlapping, since the outline
is concave), each side a strip of two triangles per edge.

  make_gears.py OUT [ROWS COLUMNS TEETH TILT]

Writes OUT.orv (the same scene as bench/bench_scenes.h, write_gears) and
OUT.geo ("t x y z x y z x y z" lines, as the reference tools read them).
TILT (degrees, default 35) turns the gears about x and y; 0 puts every face in
a plane z = constant. Defaults: 5 rows, 7 columns, 60 teeth (about 40,000
triangles).
"""
import math
import sys


def outline(teeth, root, tip):
    pts = []
    for k in range(teeth):
        a, step = 2 * math.pi * k / teeth, 2 * math.pi / teeth
        for ang, r in ((a, root), (a + 0.2 * step, tip), (a + 0.5 * step, tip), (a + 0.7 * step, root)):
            pts.append((r * math.cos(ang), r * math.sin(ang)))
    return pts


def gears(out, rows=5, columns=7, teeth=60, tilt=35.0):
    ax, ay = tilt * math.pi / 180, 0.8 * tilt * math.pi / 180

    def place(x, y, z, cx, cy):
        y1, z1 = y * math.cos(ax) - z * math.sin(ax), y * math.sin(ax) + z * math.cos(ax)
        x2, z2 = x * math.cos(ay) + z1 * math.sin(ay), -x * math.sin(ay) + z1 * math.cos(ay)
        return (x2 + cx, y1 + cy, z2 + 14.0)

    shape = outline(teeth, 1.0, 1.18)
    tris = []
    for r in range(rows):
        for c in range(columns):
            cx, cy = (c - (columns - 1) / 2.0) * 2.3, (r - (rows - 1) / 2.0) * 2.3
            phase = (r * columns + c) * 0.37
            tex = "Brass" if (r + c) % 2 else "Steel"
            front, back = [], []
            for px, py in shape:
                x = px * math.cos(phase) - py * math.sin(phase)
                y = px * math.sin(phase) + py * math.cos(phase)
                front.append(place(x, y, -0.15, cx, cy))
                back.append(place(x, y, 0.15, cx, cy))
            n = len(shape)
            for i in range(1, n - 1):
                tris.append((front[0], front[i], front[i + 1], tex))
                tris.append((back[0], back[i + 1], back[i], tex))
            for i in range(n):
                j = (i + 1) % n
                tris.append((front[i], back[i], back[j], tex))
                tris.append((front[i], back[j], front[j], tex))
    with open(out + ".orv", "w") as f:
        f.write("light_source { <-20, 30, -20> color red 1 green 1 blue 1 }\n"
                "light_source { <30, 10, -5> color red 0.5 green 0.5 blue 0.5 }\n"
                "#declare Steel = texture { pigment { color red 0.7 green 0.72 blue 0.75 } }\n"
                "#declare Brass = texture { pigment { color red 0.8 green 0.6 blue 0.2 } }\n")
        for a, b, c, tex in tris:
            f.write("triangle { " + ", ".join("<%.6f, %.6f, %.6f>" % p for p in (a, b, c)) +
                    " texture { %s } }\n" % tex)
    with open(out + ".geo", "w") as g:
        for a, b, c, _ in tris:
            g.write("t " + " ".join("%.6f" % v for p in (a, b, c) for v in p) + "\n")


if __name__ == "__main__":
    args = sys.argv[1:]
    if not args:
        sys.exit(__doc__)
    rest = [float(a) for a in args[1:]]
    gears(args[0], *([int(v) for v in rest[:3]] + rest[3:4]))
