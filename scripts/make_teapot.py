#!/usr/bin/env python3
"""Writes examples/teapot.orv: a teapot made of bicubic patches.

The body, bottom, lid and knob are surfaces of revolution (a cubic profile
swept round in four quarter-circle patches); the spout and the handle are
tubes around cubic centre lines, four patches each.
"""
import math
import os

KAPPA = 0.5523  # quarter circle as one cubic


def quarter_arc(k):
    """Control points of the k-th quarter of the unit circle, as (cos, sin)."""
    a = math.radians(90 * k)
    b = math.radians(90 * (k + 1))
    return [
        (math.cos(a), math.sin(a)),
        (math.cos(a) - KAPPA * math.sin(a), math.sin(a) + KAPPA * math.cos(a)),
        (math.cos(b) + KAPPA * math.sin(b), math.sin(b) - KAPPA * math.cos(b)),
        (math.cos(b), math.sin(b)),
    ]


def revolve(profile):
    """Four patches sweeping a profile of four (radius, height) points round the y axis."""
    patches = []
    for k in range(4):
        arc = quarter_arc(k)
        patches.append([[(r * c, y, r * s) for (c, s) in arc] for (r, y) in profile])
    return patches


def tube(centre, radii):
    """Four patches round a centre line in the x-y plane; radii per control point."""
    frames = []
    for i, p in enumerate(centre):
        a = centre[max(i - 1, 0)]
        b = centre[min(i + 1, 3)]
        tx, ty = b[0] - a[0], b[1] - a[1]
        n = math.hypot(tx, ty)
        frames.append((-ty / n, tx / n))  # normal in the x-y plane; the other axis is z
    patches = []
    for k in range(4):
        arc = quarter_arc(k)
        net = []
        for (p, (nx, ny), r) in zip(centre, frames, radii):
            net.append([(p[0] + r * c * nx, p[1] + r * c * ny, p[2] + r * s) for (c, s) in arc])
        patches.append(net)
    return patches


def patch_text(net, flatness):
    rows = []
    for row in net:
        rows.append("    " + " ".join("<%.4f, %.4f, %.4f>" % p for p in row))
    return ("  bicubic_patch { type 1 flatness %g u_steps 4 v_steps 4\n" % flatness + "\n".join(rows) + "\n  }\n")


def main():
    parts = []
    parts += revolve([(0.0, 0.0), (0.4, 0.0), (0.8, 0.0), (1.0, 0.0)])          # bottom
    parts += revolve([(1.0, 0.0), (1.35, 0.05), (1.55, 0.6), (1.5, 1.1)])        # lower body
    parts += revolve([(1.5, 1.1), (1.45, 1.55), (1.15, 1.9), (0.9, 2.0)])        # upper body
    parts += revolve([(0.9, 2.0), (0.7, 2.1), (0.25, 2.15), (0.15, 2.3)])        # lid
    parts += revolve([(0.15, 2.3), (0.4, 2.35), (0.35, 2.6), (0.0, 2.62)])       # knob
    parts += tube([(1.2, 0.55, 0.0), (2.05, 0.6, 0.0), (2.05, 1.55, 0.0), (2.65, 1.95, 0.0)],
                  [0.32, 0.25, 0.16, 0.12])                                        # spout
    parts += tube([(-1.4, 1.65, 0.0), (-2.35, 1.8, 0.0), (-2.3, 0.55, 0.0), (-1.45, 0.55, 0.0)],
                  [0.11, 0.11, 0.11, 0.11])                                        # handle

    out = ["// A teapot of %d bicubic patches (written by scripts/make_teapot.py)." % len(parts),
           "// The body, lid and knob are cubic profiles swept round in four quarter",
           "// patches; the spout and the handle are tubes round cubic centre lines.",
           "",
           "camera {",
           "  location <0.5, 4.2, -7.5>",
           "  look_at <0.2, 1.1, 0>",
           "}",
           "",
           "light_source { <-8, 12, -9> colour rgb <1, 0.97, 0.92> }",
           "light_source { <9, 6, -4> colour rgb <0.3, 0.32, 0.4> }",
           "",
           "// The table: a sphere big enough to look flat.",
           "sphere { <0, -2000, 0>, 2000",
           "  pigment { colour rgb <0.42, 0.3, 0.22> }",
           "  finish { ambient 0.15 diffuse 0.6 }",
           "}",
           "",
           "union {"]
    out += [patch_text(p, 0) for p in parts]
    out += ["  pigment { colour rgb <0.2, 0.45, 0.75> }",
            "  finish { ambient 0.12 diffuse 0.7 phong 0.8 phong_size 80 reflection 0.1 }",
            "  rotate <0, -25, 0>",
            "}", ""]
    path = os.path.join(os.path.dirname(__file__), "..", "examples", "teapot.orv")
    with open(path, "w") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
