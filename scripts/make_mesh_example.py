#!/usr/bin/env python3
"""Writes examples/mesh.orv: a vase as a mesh of smooth triangles.

The vase is a surface of revolution r(t) around the y axis, closed by a
bottom and a rim. Each vertex carries the exact surface normal, so the
smooth triangles shade as a curved surface.  Usage:
    scripts/make_mesh_example.py [segments] [rings] > examples/mesh.orv
"""
import math
import sys

SEGMENTS = int(sys.argv[1]) if len(sys.argv) > 1 else 48
RINGS = int(sys.argv[2]) if len(sys.argv) > 2 else 32
HEIGHT = 3.0


def radius(t):
    # A bulging body, a narrow neck and a flared lip; t from 0 (base) to 1.
    return 0.55 + 0.55 * math.sin(math.pi * t * 1.15) ** 2 * (1 - t) + 0.35 * t ** 6


def dradius(t, h=1e-5):
    return (radius(t + h) - radius(t - h)) / (2 * h)


def point(t, a):
    r = radius(t)
    return (r * math.cos(a), HEIGHT * t, r * math.sin(a))


def normal(t, a):
    # The profile (r(t), HEIGHT t) has tangent (r', HEIGHT): the outward
    # normal in the profile plane is (HEIGHT, -r').
    nr, ny = HEIGHT, -dradius(t)
    length = math.hypot(nr, ny)
    return (nr / length * math.cos(a), ny / length, nr / length * math.sin(a))


def vec(v):
    return "<%.6f, %.6f, %.6f>" % v


def smooth(p, out):
    out.append("  smooth_triangle { %s, %s, %s, %s, %s, %s }" % (vec(p[0][0]), vec(p[0][1]), vec(p[1][0]),
                                                               vec(p[1][1]), vec(p[2][0]), vec(p[2][1])))


def main():
    lines = []
    for i in range(RINGS):
        t0, t1 = i / RINGS, (i + 1) / RINGS
        for j in range(SEGMENTS):
            a0, a1 = 2 * math.pi * j / SEGMENTS, 2 * math.pi * (j + 1) / SEGMENTS
            v00 = (point(t0, a0), normal(t0, a0))
            v01 = (point(t0, a1), normal(t0, a1))
            v10 = (point(t1, a0), normal(t1, a0))
            v11 = (point(t1, a1), normal(t1, a1))
            smooth([v00, v01, v11], lines)
            smooth([v00, v11, v10], lines)
    # The bottom: a fan of flat-normal smooth triangles closes the mesh.
    down = (0.0, -1.0, 0.0)
    centre = ((0.0, 0.0, 0.0), down)
    for j in range(SEGMENTS):
        a0, a1 = 2 * math.pi * j / SEGMENTS, 2 * math.pi * (j + 1) / SEGMENTS
        smooth([centre, (point(0, a0), down), (point(0, a1), down)], lines)
    count = len(lines)
    print("// A vase: a mesh of %d smooth triangles, open at the rim, written by" % count)
    print("// scripts/make_mesh_example.py. Each vertex has the exact normal of the")
    print("// surface of revolution, so the facets shade as one curved glaze.")
    print()
    print("camera { location <0, 4.8, -6.2> look_at <0, 1.2, 0> }")
    print("light_source { <-6, 10, -8> colour rgb <1, 0.96, 0.9> }")
    print("light_source { <8, 4, -3> colour rgb <0.25, 0.3, 0.4> }")
    print("background { colour rgb <0.18, 0.2, 0.24> }")
    print()
    print("plane { y, 0 pigment { colour rgb <0.5, 0.42, 0.34> } finish { ambient 0.2 diffuse 0.6 } }")
    print()
    print("union {")
    print("\n".join(lines))
    print("  bounded_by { box { <-1.5, -0.01, -1.5>, <1.5, %.2f, 1.5> } }" % (HEIGHT + 0.01))
    print("  pigment { colour rgb <0.12, 0.32, 0.55> }")
    print("  finish { ambient 0.15 diffuse 0.7 phong 0.8 phong_size 60 }")
    print("  rotate <0, 20, 0>")
    print("}")


main()
