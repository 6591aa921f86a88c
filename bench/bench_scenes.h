#pragma once
// Generated benchmark scenes: many spheres, a triangle mesh, and gears whose
// faces are fans of long thin triangles. Deterministic; the sphere field and
// the mesh are those of the reference scene generator (same seeds and
// formulas apart from the random generator behind the sphere positions),
// the gears those of scripts/make_gears.py.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace orv::bench {

// N spheres filling the view of the default camera between z = 8 and
// z = 40 (radius 0.3 of the mean spacing), each with its own colour; two
// lights.
inline void write_spheres(const std::filesystem::path& file, int n) {
    std::mt19937_64 random(12345);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double volume = 32 * (1.33 * 24) * (1.0 * 24);
    const double r = 0.5 * std::cbrt(volume / n) * 0.6;
    std::ofstream out(file);
    out << "light_source { <-20, 30, -20> color red 1 green 1 blue 1 }\n"
           "light_source { <30, 10, -5> color red 0.5 green 0.5 blue 0.5 }\n";
    char line[256];
    for (int i = 0; i < n; ++i) {
        const double z = 8 + 32 * unit(random);
        const double x = (unit(random) * 1.32 - 0.66) * z;
        const double y = (unit(random) - 0.5) * z;
        std::snprintf(line, sizeof line,
                      "sphere { <%.6f, %.6f, %.6f>, %.6f pigment { color red %.2f green %.2f blue %.2f } }\n", x, y,
                      z, r, (i * 37) % 100 / 100.0, (i * 61) % 100 / 100.0, (i * 83) % 100 / 100.0);
        out << line;
    }
}

inline void write_triangle(std::ofstream& out, const std::array<double, 3>& a, const std::array<double, 3>& b,
                           const std::array<double, 3>& c, const char* texture) {
    char line[512];
    std::snprintf(line, sizeof line,
                  "triangle { <%.6f, %.6f, %.6f>, <%.6f, %.6f, %.6f>, <%.6f, %.6f, %.6f> texture { %s } }\n", a[0],
                  a[1], a[2], b[0], b[1], b[2], c[0], c[1], c[2], texture);
    out << line;
}

// A sphere of radius 3 at z = 10 with a bumpy radius, in latitude and
// longitude bands of two triangles each (one at the poles); one light.
inline void write_mesh(const std::filesystem::path& file, int n) {
    const int m = std::max(4, static_cast<int>(std::sqrt(n / 2.0)));
    auto point = [m](int i, int j) {
        const double pi = 3.14159265358979323846;
        const double th = pi * i / m, ph = 2 * pi * j / m;
        const double rr = 3 * (1 + 0.08 * std::sin(7 * th) * std::cos(9 * ph));
        return std::array<double, 3>{rr * std::sin(th) * std::cos(ph), rr * std::cos(th),
                                     10 + rr * std::sin(th) * std::sin(ph)};
    };
    std::ofstream out(file);
    out << "light_source { <-20, 30, -20> color red 1 green 1 blue 1 }\n"
           "#declare Skin = texture { pigment { color red 0.9 green 0.7 blue 0.5 } }\n";
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < m; ++j) {
            const auto a = point(i, j), b = point(i + 1, j), c = point(i + 1, j + 1), d = point(i, j + 1);
            if (i > 0) write_triangle(out, a, b, d, "Skin");
            if (i < m - 1) write_triangle(out, b, c, d, "Skin");
        }
}

// The outline of a gear of `teeth` teeth in its own plane (x, y), counter-
// clockwise: four corners per tooth.
inline std::vector<std::array<double, 2>> gear_outline(int teeth, double root, double tip) {
    const double pi = 3.14159265358979323846;
    std::vector<std::array<double, 2>> outline;
    for (int k = 0; k < teeth; ++k) {
        const double a = 2 * pi * k / teeth, step = 2 * pi / teeth;
        const double corners[4][2] = {{a, root}, {a + 0.2 * step, tip}, {a + 0.5 * step, tip}, {a + 0.7 * step, root}};
        for (const auto& c : corners) outline.push_back({c[1] * std::cos(c[0]), c[1] * std::sin(c[0])});
    }
    return outline;
}

// A rows x columns train of gears, each a concave outline extruded to a
// thickness, as a new user would write one: each face a fan of triangles
// from the outline's first corner (long, thin and overlapping, since the
// outline is concave), each side a strip of two triangles per edge. The
// gears face the camera turned by `tilt` degrees about x and y (0 puts
// every face in a plane z = constant); two lights.
inline void write_gears(const std::filesystem::path& file, int rows, int columns, int teeth, double tilt) {
    const double pi = 3.14159265358979323846;
    std::ofstream out(file);
    out << "light_source { <-20, 30, -20> color red 1 green 1 blue 1 }\n"
           "light_source { <30, 10, -5> color red 0.5 green 0.5 blue 0.5 }\n"
           "#declare Steel = texture { pigment { color red 0.7 green 0.72 blue 0.75 } }\n"
           "#declare Brass = texture { pigment { color red 0.8 green 0.6 blue 0.2 } }\n";
    const auto outline = gear_outline(teeth, 1.0, 1.18);
    const double ax = tilt * pi / 180, ay = 0.8 * tilt * pi / 180;
    auto place = [&](double x, double y, double z, double cx, double cy) {
        // Turn about x, then about y, then move behind the image plane.
        const double y1 = y * std::cos(ax) - z * std::sin(ax), z1 = y * std::sin(ax) + z * std::cos(ax);
        const double x2 = x * std::cos(ay) + z1 * std::sin(ay), z2 = -x * std::sin(ay) + z1 * std::cos(ay);
        return std::array<double, 3>{x2 + cx, y1 + cy, z2 + 14.0};
    };
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const double cx = (c - (columns - 1) / 2.0) * 2.3, cy = (r - (rows - 1) / 2.0) * 2.3;
            const double phase = (r * columns + c) * 0.37;
            const char* texture = (r + c) % 2 ? "Brass" : "Steel";
            std::vector<std::array<double, 3>> front, back;
            for (const auto& p : outline) {
                const double x = p[0] * std::cos(phase) - p[1] * std::sin(phase);
                const double y = p[0] * std::sin(phase) + p[1] * std::cos(phase);
                front.push_back(place(x, y, -0.15, cx, cy));
                back.push_back(place(x, y, 0.15, cx, cy));
            }
            const size_t n = outline.size();
            for (size_t i = 1; i + 1 < n; ++i) {
                write_triangle(out, front[0], front[i], front[i + 1], texture);
                write_triangle(out, back[0], back[i + 1], back[i], texture);
            }
            for (size_t i = 0; i < n; ++i) {
                const size_t j = (i + 1) % n;
                write_triangle(out, front[i], back[i], back[j], texture);
                write_triangle(out, front[i], back[j], front[j], texture);
            }
        }
}

}  // namespace orv::bench
