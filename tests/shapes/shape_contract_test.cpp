// The contract every shape keeps, over one table of every shape kind, each
// read from scene text under a few placements and shot at by many
// pseudo-random rays (a fixed seed, so every run shoots the same rays):
//
// - every reported hit lies on the surface, within a tolerance fitted to
//   the shape (tessellated shapes within their tessellation);
// - the normal has unit length and faces where the shape says: away from
//   the inside for solids, along the surface normal for open surfaces;
// - a ray started just beyond a hit, in the same direction, does not find
//   that hit again;
// - for solids, the inside test agrees with the parity of the crossings
//   on the way from a far point (whose own state the test asks for, so
//   that unbounded solids take part);
// - the nearest hit through the bounding-slab tree equals the nearest hit
//   along the plain object list;
// - the scene moved by a rigid transform gives the moved hit.
//
// The bicubic patch's sub-patches are checked apart: across every edge
// between neighbouring sub-patches, the depth and the normal of the hit
// change continuously.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <tuple>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/trace_context.h"
#include "render/bounding_slabs.h"
#include "render/trace.h"
#include "scene/object_parser.h"
#include "shape_test_support.h"
#include "shapes/bicubic_patch.h"
#include "shapes/csg.h"

namespace orv {
namespace {

// A small deterministic generator (the same numbers on every platform).
class Random {
public:
    double next() {  // in [0, 1)
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state_ >> 11) * (1.0 / 9007199254740992.0);
    }
    double in(double lo, double hi) { return lo + (hi - lo) * next(); }
    Vector3 in_box(const Vector3& lo, const Vector3& hi) { return {in(lo.x, hi.x), in(lo.y, hi.y), in(lo.z, hi.z)}; }
    Vector3 on_sphere() {
        const double z = in(-1, 1), a = in(0, 2 * M_PI), r = std::sqrt(1 - z * z);
        return {r * std::cos(a), r * std::sin(a), z};
    }

private:
    uint64_t state_ = 0x9E3779B97F4A7C15ULL;
};

using Surface = std::function<double(const Vector3&)>;  // distance from the surface, in shape space

// |g| / |grad g|: the distance of a point near the zero set of g.
Surface implicit(std::function<double(const Vector3&)> g) {
    return [g](const Vector3& p) {
        const double h = 1e-6;
        const Vector3 grad((g(p + Vector3(h, 0, 0)) - g(p - Vector3(h, 0, 0))) / (2 * h),
                           (g(p + Vector3(0, h, 0)) - g(p - Vector3(0, h, 0))) / (2 * h),
                           (g(p + Vector3(0, 0, h)) - g(p - Vector3(0, 0, h))) / (2 * h));
        return std::fabs(g(p)) / std::max(length(grad), 1e-12);
    };
}

double sphere_g(const Vector3& p, const Vector3& c, double r) { return length(p - c) - r; }

// The distance to a solid of revolution about y: a side of radius r(y) for
// y0 <= y <= y1, closed by two caps.
double revolution_distance(const Vector3& p, double y0, double r0, double y1, double r1) {
    const double rho = std::hypot(p.x, p.z);
    double d = 1e30;
    if (p.y >= y0 - 1e-9 && p.y <= y1 + 1e-9) {
        const double slope = (r1 - r0) / (y1 - y0);
        d = std::fabs(rho - (r0 + slope * (p.y - y0))) / std::sqrt(1 + slope * slope);
    }
    if (rho <= r0 + 1e-9) d = std::min(d, std::fabs(p.y - y0));
    if (rho <= r1 + 1e-9) d = std::min(d, std::fabs(p.y - y1));
    return d;
}

double box_distance(const Vector3& p, const Vector3& lo, const Vector3& hi) {
    const Vector3 c = (lo + hi) * 0.5, h = (hi - lo) * 0.5;
    const double g = std::max({std::fabs(p.x - c.x) - h.x, std::fabs(p.y - c.y) - h.y, std::fabs(p.z - c.z) - h.z});
    return std::fabs(g);
}

// The distance to the plane of a triangle, plus how far outside its edges
// the point's barycentric coordinates lie.
double triangle_distance(const Vector3& p, const Vector3& a, const Vector3& b, const Vector3& c) {
    const Vector3 n = normalize(cross(b - a, c - a));
    const double plane = dot(p - a, n);
    const Vector3 q = p - n * plane;
    const double area = dot(cross(b - a, c - a), n);
    const double wa = dot(cross(c - b, q - b), n) / area, wb = dot(cross(a - c, q - c), n) / area;
    const double wc = 1 - wa - wb;
    return std::fabs(plane) + std::max({0.0, -wa, -wb, -wc});
}

// Scene text of a polynomial of the given order from its terms x^i y^j z^k.
struct Term {
    int i, j, k;
    double c;
};
std::string coefficient_list(int order, const std::vector<Term>& terms) {
    std::string s = "<";
    bool first = true;
    for (int i = order; i >= 0; --i)
        for (int j = order - i; j >= 0; --j)
            for (int k = order - i - j; k >= 0; --k) {
                double c = 0;
                for (const Term& t : terms)
                    if (t.i == i && t.j == j && t.k == k) c += t.c;
                s += (first ? "" : ", ") + std::to_string(c);
                first = false;
            }
    return s + ">";
}
std::string poly_text(int order, const std::vector<Term>& terms) {
    return "poly { " + std::to_string(order) + ", " + coefficient_list(order, terms) + " sturm }";
}

// A patch over the square 0..1 in x and z: the x and z of the control
// points are evenly spaced, so a point's x and z are its u and v.
const double PATCH_Y[4][4] = {{0, 0.1, 0.2, 0.1}, {0, 0.3, 0.5, 0.4}, {0.1, 0.4, 1.2, 0.9}, {0.2, 0.5, 1.0, 1.6}};
struct PatchNet {
    ControlNet points;
};
const ControlNet& patch_net() {
    static const PatchNet net = [] {
        PatchNet n;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) n.points[i][j] = Vector3(i / 3.0, PATCH_Y[i][j], j / 3.0);
        return n;
    }();
    return net.points;
}
std::string patch_text(int type, double flatness, int steps) {
    std::string s = "bicubic_patch { type " + std::to_string(type) + " flatness " + std::to_string(flatness) +
                    " u_steps " + std::to_string(steps) + " v_steps " + std::to_string(steps);
    const ControlNet& net = patch_net();
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            s += " <" + std::to_string(net[i][j].x) + ", " + std::to_string(net[i][j].y) + ", " +
                 std::to_string(net[i][j].z) + ">";
    return s + " }";
}
double patch_distance(const Vector3& p) {
    if (p.x < -1e-9 || p.x > 1 + 1e-9 || p.z < -1e-9 || p.z > 1 + 1e-9) return 1e30;
    return std::fabs(p.y - bezier_point(patch_net(), p.x, p.z).y);
}

// The height field's picture: 17 x 17 samples of a smooth hill, written as
// a Targa picture whose red and green bytes hold each 16-bit height.
constexpr int FIELD_SIZE = 17;
double field_height(int x, int z) { return 20000 + 15000 * std::sin(x * 0.5) * std::cos(z * 0.4); }
void write_field_picture(const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    unsigned char header[18] = {0, 0, 2};
    header[12] = FIELD_SIZE, header[14] = FIELD_SIZE, header[16] = 24;
    out.write(reinterpret_cast<char*>(header), 18);
    for (int z = 0; z < FIELD_SIZE; ++z)  // bottom row first: row z of the grid
        for (int x = 0; x < FIELD_SIZE; ++x) {
            const auto h = static_cast<unsigned>(field_height(x, z));
            const unsigned char bgr[3] = {0, static_cast<unsigned char>(h & 255), static_cast<unsigned char>(h >> 8)};
            out.write(reinterpret_cast<const char*>(bgr), 3);
        }
}
// In the field's unit cube: how far the point lies outside the heights of
// the grid cell it is over.
double field_distance(const Vector3& p) {
    const double gx = p.x * FIELD_SIZE, gz = p.z * FIELD_SIZE, gy = p.y * 65536;
    const int x = static_cast<int>(std::floor(gx)), z = static_cast<int>(std::floor(gz));
    if (x < 0 || z < 0 || x >= FIELD_SIZE - 1 || z >= FIELD_SIZE - 1) return 1e30;
    double lo = 1e30, hi = -1e30;
    for (int dx = 0; dx < 2; ++dx)
        for (int dz = 0; dz < 2; ++dz) {
            const double h = std::floor(field_height(x + dx, z + dz));
            lo = std::min(lo, h), hi = std::max(hi, h);
        }
    return std::max({0.0, lo - gy, gy - hi}) / 65536;
}

enum class Facing {
    outward,      // the inside lies behind the normal
    across,       // the normal crosses the surface of the shape that was hit (CSG: a child may be inverted)
    plane_normal, // an open flat surface: the normal is the plane's
    patch_normal, // along the patch's true surface normal
    unit_only,    // an interpolated normal: only its length is checked
};

struct ShapeCase {
    const char* name;
    std::string scene;  // shape space, before the placement
    Surface distance;   // from the surface, in shape space
    double tolerance;
    Facing facing;
    bool solid;              // the inside test bounds the hit surface (parity holds)
    Vector3 lower, upper;    // region the rays aim into, shape space
    const char* exception = nullptr;  // why a clause is left out or narrowed
    // The band about the surface that the inside tests count as the surface,
    // in scene units: the facing is judged this far to either side, and a
    // merge's or an intersection's crossings are not counted where a child's
    // hit lies outside a sibling but this close to it. The polynomial shapes
    // count a point as inside while their value is below 0.001, a band
    // 0.001 / |gradient| wide.
    double skin = 3e-3;
};

// Triangle corners and the smooth triangle's normals.
const Vector3 TA{-1, 0, -1}, TB{1, 0.2, -0.5}, TC{0, 0.5, 1};

// The polynomial shapes find their roots in a polynomial in the depth,
// expanded about a point of the ray; Newton steps on it, expanded about the
// ray's point nearest the shape where its coefficients do not cancel, bring
// each root onto the surface, to within about 1e-10 here.
constexpr double POLY_TOLERANCE = 1e-8;

std::vector<ShapeCase> shape_cases() {
    const Vector3 L{-1.2, -1.2, -1.2}, U{1.2, 1.2, 1.2};
    return {
        {"sphere", "sphere { <0, 0, 0>, 1 }", [](const Vector3& p) { return std::fabs(sphere_g(p, {}, 1)); }, 1e-9,
         Facing::outward, true, L, U},
        {"ellipsoid", "sphere { <0.2, 0, 0>, 1 scale <1.5, 0.7, 1> }",
         implicit([](const Vector3& p) {
             const Vector3 q(p.x / 1.5 - 0.2, p.y / 0.7, p.z);
             return dot(q, q) - 1;
         }),
         1e-8, Facing::outward, true, Vector3(-1.6, -0.8, -1.1), Vector3(1.9, 0.8, 1.1)},
        {"plane", "plane { <0.3, 1, 0.2>, 0.2 }",
         [](const Vector3& p) { return std::fabs(dot(p, normalize(Vector3(0.3, 1, 0.2))) - 0.2); }, 1e-9,
         Facing::outward, true, L, U},
        {"box", "box { <-1, -0.5, -0.8>, <0.9, 0.6, 1> }",
         [](const Vector3& p) { return box_distance(p, {-1, -0.5, -0.8}, {0.9, 0.6, 1}); }, 1e-9, Facing::outward,
         true, L, U},
        {"disc", "disc { <0, 0.1, 0>, <0, 1, 0>, 1, 0.3 }",
         [](const Vector3& p) {
             const double r = std::hypot(p.x, p.z);
             return std::fabs(p.y - 0.1) + std::max({0.0, r - 1, 0.3 - r});
         },
         1e-9, Facing::outward, false, L, U,
         "its inside is the half-space behind its plane, not bounded by the annulus: no parity"},
        {"quadric", "quadric { <1, 0.5, 1>, <0.2, 0, 0>, <0, 0.1, 0>, -1 }",
         implicit([](const Vector3& p) {
             return p.x * p.x + 0.5 * p.y * p.y + p.z * p.z + 0.2 * p.x * p.y + 0.1 * p.y - 1;
         }),
         1e-8, Facing::outward, true, Vector3(-1.3, -1.6, -1.2), Vector3(1.3, 1.6, 1.2)},
        {"cone", "cone { <0, -1, 0>, 1, <0, 1, 0>, 0.3 }",
         [](const Vector3& p) { return revolution_distance(p, -1, 1, 1, 0.3); }, 1e-8, Facing::outward, true, L, U},
        {"cylinder", "cylinder { <0, -1, 0>, <0, 1, 0>, 0.7 }",
         [](const Vector3& p) { return revolution_distance(p, -1, 0.7, 1, 0.7); }, 1e-8, Facing::outward, true, L,
         U},
        {"triangle", "triangle { <-1, 0, -1>, <1, 0.2, -0.5>, <0, 0.5, 1> }",
         [](const Vector3& p) { return triangle_distance(p, TA, TB, TC); }, 1e-9, Facing::plane_normal, false, L, U,
         "an open surface: no inside"},
        {"smooth triangle",
         "smooth_triangle { <-1, 0, -1>, <-0.2, 1, 0>, <1, 0.2, -0.5>, <0.3, 1, 0.1>, <0, 0.5, 1>, <0, 1, 0.4> }",
         [](const Vector3& p) { return triangle_distance(p, TA, TB, TC); }, 1e-9, Facing::unit_only, false, L, U,
         "an open surface: no inside; its normal is interpolated"},
        {"poly (order 6, Sturm)", poly_text(6, {{6, 0, 0, 1}, {0, 6, 0, 1}, {0, 0, 6, 1}, {0, 0, 0, -1}}),
         implicit([](const Vector3& p) { return std::pow(p.x, 6) + std::pow(p.y, 6) + std::pow(p.z, 6) - 1; }),
         POLY_TOLERANCE,
         Facing::outward, true, L, U},
        {"cubic",
         "cubic { " + coefficient_list(3, {{3, 0, 0, 0.3}, {2, 0, 0, 1}, {0, 2, 0, 1}, {0, 0, 2, 1}, {0, 0, 0, -1}}) + " }",
         implicit([](const Vector3& p) { return 0.3 * p.x * p.x * p.x + p.x * p.x + p.y * p.y + p.z * p.z - 1; }),
         POLY_TOLERANCE, Facing::outward, true, L, U},
        {"quartic (tangle cube)",
         "quartic { <1, 0, 0, 0, 0, 0, 0, 0, 0, -5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, -5, 0, 0, 0, 0, 1, 0, "
         "-5, 0, 11.8> scale 0.4 }",
         implicit([](const Vector3& p) {
             const Vector3 q = p / 0.4;
             auto f = [](double t) { return t * t * t * t - 5 * t * t; };
             return f(q.x) + f(q.y) + f(q.z) + 11.8;
         }),
         POLY_TOLERANCE, Facing::outward, true, L, U},
        {"torus", "torus { 1, 0.3 }",
         implicit([](const Vector3& p) { return std::hypot(std::hypot(p.x, p.z) - 1, p.y) - 0.3; }), POLY_TOLERANCE,
         Facing::outward, true, Vector3(-1.4, -0.4, -1.4), Vector3(1.4, 0.4, 1.4)},
        {"blob",
         "blob { threshold 0.5 component 1, 1, <0, 0, 0> component 1, 0.8, <0.7, 0.1, 0> component -0.5, 0.5, "
         "<-0.3, 0.3, 0> }",
         implicit([](const Vector3& p) {
             auto part = [&](double s, double r, const Vector3& c) {
                 const double d2 = dot(p - c, p - c) / (r * r);
                 return d2 < 1 ? s * (1 - d2) * (1 - d2) : 0.0;
             };
             return 0.5 - part(1, 1, {0, 0, 0}) - part(1, 0.8, {0.7, 0.1, 0}) - part(-0.5, 0.5, {-0.3, 0.3, 0});
         }),
         1e-6, Facing::outward, true, Vector3(-1, -1, -1), Vector3(1.5, 1, 1)},
        {"bicubic patch (type 1)", patch_text(1, 0.01, 5), patch_distance, 0.01, Facing::patch_normal, false,
         Vector3(0, -0.2, 0), Vector3(1, 1.7, 1), "an open surface: no inside"},
        {"bicubic patch (type 0)", patch_text(0, 0.01, 5), patch_distance, 0.01, Facing::patch_normal, false,
         Vector3(0, -0.2, 0), Vector3(1, 1.7, 1), "an open surface: no inside"},
        {"height field", "height_field { tga \"field.tga\" }", field_distance, 1e-9, Facing::outward, false,
         Vector3(0, 0, 0), Vector3(1, 0.6, 1),
         "its inside is the region under the surface, which has no walls or floor: no parity"},
        {"intersection", "intersection { sphere { <0, 0, 0>, 1 } box { <-0.8, -0.8, -0.8>, <0.8, 0.8, 0.8> } }",
         [](const Vector3& p) {
             return std::min(std::fabs(sphere_g(p, {}, 1)), box_distance(p, {-0.8, -0.8, -0.8}, {0.8, 0.8, 0.8}));
         },
         1e-9, Facing::across, true, L, U},
        {"difference", "difference { box { <-1, -1, -1>, <1, 1, 1> } cylinder { <0, 0, -2>, <0, 0, 2>, 0.5 } }",
         [](const Vector3& p) {
             return std::min(box_distance(p, {-1, -1, -1}, {1, 1, 1}), std::fabs(std::hypot(p.x, p.y) - 0.5));
         },
         1e-8, Facing::across, true, L, U},
        {"merge", "merge { sphere { <-0.4, 0, 0>, 0.7 } torus { 0.8, 0.25 } }",
         [](const Vector3& p) {
             return std::min(std::fabs(sphere_g(p, {-0.4, 0, 0}, 0.7)),
                             std::fabs(std::hypot(std::hypot(p.x, p.z) - 0.8, p.y) - 0.25));
         },
         1e-7, Facing::across, true, L, U,
         "a child's hit within the torus's skin counts as inside it and is dropped, though it lies outside: no "
         "parity on rays that pass that close to where the surfaces meet"},
        {"union (apart)", "union { sphere { <-0.6, 0, 0>, 0.5 } torus { 0.35, 0.15 translate <0.6, 0, 0> } }",
         [](const Vector3& p) {
             return std::min(std::fabs(sphere_g(p, {-0.6, 0, 0}, 0.5)),
                             std::fabs(std::hypot(std::hypot(p.x - 0.6, p.z) - 0.35, p.y) - 0.15));
         },
         // A small torus has a thick skin: its gradient is some 0.08 at the
         // inner wall, so the band reaches 0.012 from the surface there.
         1e-7, Facing::across, true, L, U, nullptr, 0.025},
    };
}

struct Placement {
    const char* text;
    Transform transform;
};

std::vector<Placement> placements() {
    return {
        {"", Transform()},
        {"rotate <30, -50, 20> translate <0.4, -0.3, 0.7>",
         rotation_transform({30, -50, 20}) * translation_transform({0.4, -0.3, 0.7})},
        {"scale <1.5, 0.6, 1.1> rotate <-15, 40, 70>",
         scaling_transform({1.5, 0.6, 1.1}) * rotation_transform({-15, 40, 70})},
        {"scale 0.5 translate <2, 0, -1>", scaling_transform({0.5, 0.5, 0.5}) * translation_transform({2, 0, -1})},
    };
}

// The rigid move of the moved-scene clause.
const char* const MOVE_TEXT = " rotate <12, -25, 33> translate <1.1, -0.4, 0.6>";
Transform move_transform() { return rotation_transform({12, -25, 33}) * translation_transform({1.1, -0.4, 0.6}); }

class ShapeContract : public testing::LanguageSession {
protected:
    ObjectPtr read(const std::string& shape, const std::string& placement) {
        std::string text = shape;
        text.insert(text.rfind('}'), placement + " ");
        open(text);
        ObjectPtr object = parse_object();
        EXPECT_NE(object, nullptr) << shape;
        return object;
    }

    Vector3 normal_of(const Intersection& hit) {
        return hit.normal_valid ? hit.stored_normal : hit.object->normal(hit.point, ctx);
    }

    bool nearest(const SceneObject& object, const Ray& ray, Intersection& hit) {
        hit = Intersection();
        hit.depth = 1e30;
        return closer_object_hit(object, ray, hit, ctx);
    }

    // Whether a merge or an intersection judged a child's hit along the ray
    // inside a sibling though it lies outside, within the skin: there the
    // sibling's inside tolerance, not the geometry, decides whether the hit
    // is kept. Outside means the sibling's surface lies within the skin
    // behind the point (against the sibling's normal) and not ahead of it.
    bool near_a_seam(const SceneObject& object, const Ray& ray, double skin) {
        const auto* csg = dynamic_cast<const CSGObject*>(&object);
        if (!csg || csg->operation() == CsgOperation::Union) return false;
        auto surface_within = [&](const SceneObject& shape, const Vector3& from, const Vector3& towards) {
            for (const Intersection& h : testing::all_hits(shape, testing::make_ray(from, towards), ctx))
                if (h.depth < skin) return true;
            return false;
        };
        for (const ObjectPtr& child : csg->children)
            for (const Intersection& hit : testing::all_hits(*child, ray, ctx))
                for (const ObjectPtr& other : csg->children) {
                    if (other == child || !inside_object(hit.point, *other, ctx)) continue;
                    const Vector3 out = other->normal(hit.point, ctx);
                    if (surface_within(*other, hit.point, -out) && !surface_within(*other, hit.point, out)) return true;
                }
        return false;
    }

    void check(const ShapeCase& c, const Placement& place);

    TraceContext ctx;
    int rays_per_placement = 250;
};

std::string where(const ShapeCase& c, const Placement& p, int ray) {
    return std::string(c.name) + " [" + p.text + "] ray " + std::to_string(ray);
}

void ShapeContract::check(const ShapeCase& c, const Placement& place) {
    ObjectList scene;
    scene.push_back(read(c.scene, place.text));
    ObjectPtr moved = read(c.scene, std::string(place.text) + MOVE_TEXT);
    ASSERT_TRUE(scene.front() && moved) << host.err;
    const SceneObject& object = *scene.front();
    const BoundingSlabs slabs = build_slabs(scene);
    const Transform& T = place.transform;
    const Transform M = move_transform();
    const Vector3 centre = transform_point((c.lower + c.upper) * 0.5, T);

    Random random;
    int failures = 0, hits_seen = 0;
    auto fail = [&](const std::string& what) {
        ADD_FAILURE() << what;
        return ++failures < 8;
    };
    for (int n = 0; n < rays_per_placement && failures < 8; ++n) {
        const std::string at = where(c, place, n);
        const Vector3 aim = transform_point(random.in_box(c.lower, c.upper), T);
        const Vector3 far = centre + random.on_sphere() * 30.0;
        const Ray ray = testing::make_ray(far, aim - far);
        const std::vector<Intersection> hits = testing::all_hits(object, ray, ctx);
        hits_seen += static_cast<int>(hits.size());

        for (const Intersection& hit : hits) {
            // On the surface.
            const Vector3 local = inverse_transform_point(hit.point, T);
            const double off = c.distance(local);
            if (!(off <= c.tolerance) &&
                !fail(at + ": hit " + std::to_string(off) + " off the surface at depth " + std::to_string(hit.depth)))
                return;
            if (std::fabs(length(ray.origin + ray.direction * hit.depth - hit.point)) > 1e-7 * (1 + hit.depth) &&
                !fail(at + ": the depth does not lead to the point"))
                return;
            // A unit normal, facing as the shape says.
            const Vector3 nrm = normal_of(hit);
            if (std::fabs(length(nrm) - 1) > 1e-9 && !fail(at + ": normal of length " + std::to_string(length(nrm))))
                return;
            // Beyond the skin of the inside tests.
            const double eps = c.skin;
            // Near an edge a point eps off the surface may lie on another
            // face or beyond it; the facing is judged only where both points
            // lie clear of every surface.
            const double local_eps = length(inverse_transform_point(hit.point + nrm * eps, T) - local);
            const bool clear = c.distance(inverse_transform_point(hit.point - nrm * eps, T)) > local_eps / 2 &&
                               c.distance(inverse_transform_point(hit.point + nrm * eps, T)) > local_eps / 2;
            switch (clear ? c.facing : Facing::unit_only) {
            case Facing::outward:
                if (!(inside_object(hit.point - nrm * eps, object, ctx) &&
                      !inside_object(hit.point + nrm * eps, object, ctx)) &&
                    !fail(at + ": the normal does not point out of the inside at " + std::to_string(local.x) + ", " +
                          std::to_string(local.y) + ", " + std::to_string(local.z)))
                    return;
                break;
            case Facing::across:
                if (inside_object(hit.point - nrm * eps, *hit.object, ctx) ==
                        inside_object(hit.point + nrm * eps, *hit.object, ctx) &&
                    !fail(at + ": the normal does not cross the surface of the child hit at " + std::to_string(local.x) + ", " +
                          std::to_string(local.y) + ", " + std::to_string(local.z)))
                    return;
                break;
            case Facing::plane_normal: {
                const Vector3 plane = normalize(transform_normal_vector(cross(TB - TA, TC - TA), T));
                if (std::fabs(std::fabs(dot(plane, nrm)) - 1) > 1e-9 && !fail(at + ": not the plane's normal"))
                    return;
                break;
            }
            case Facing::patch_normal: {
                const Vector3 truth =
                    normalize(transform_normal_vector(bezier_normal(patch_net(), local.x, local.z), T));
                if (std::fabs(dot(truth, nrm)) < 0.98 && !fail(at + ": not the patch's surface normal"))
                    return;
                break;
            }
            case Facing::unit_only:
                break;
            }
            // Started just beyond the hit, the ray does not find it again.
            const Ray beyond = testing::make_ray(hit.point + ray.direction * 1e-6, ray.direction);
            for (const Intersection& again : testing::all_hits(object, beyond, ctx))
                if (length(again.point - hit.point) < std::max(1e-6, std::min(1e-4, c.tolerance / 100)) &&
                    !fail(at + ": found again from just beyond, at depth " + std::to_string(again.depth)))
                    return;
        }

        // Inside test against the parity of the crossings from the far point.
        if (c.solid && c.distance(inverse_transform_point(aim, T)) > 1e-3 && !near_a_seam(object, ray, c.skin)) {
            const double to_aim = length(aim - far);
            int crossings = 0;
            bool on_the_way = false;
            for (const Intersection& hit : hits) {
                if (hit.depth < to_aim) ++crossings;
                on_the_way = on_the_way || std::fabs(hit.depth - to_aim) < 1e-6;
            }
            const bool expected = inside_object(far, object, ctx) != (crossings % 2 == 1);
            if (!on_the_way && inside_object(aim, object, ctx) != expected &&
                !fail(at + ": inside test disagrees with " + std::to_string(crossings) + " crossings" + [&] {
                    std::string d;
                    for (const Intersection& h : hits)
                        d += " " + std::to_string(h.depth) + "/" + std::to_string(c.distance(inverse_transform_point(h.point, T)));
                    return d + " aim " + std::to_string(to_aim);
                }()))
                return;
        }

        // The slab tree finds the hit the plain list finds.
        Intersection plain, tree;
        const bool plain_found = nearest(object, ray, plain);
        tree.depth = 1e30;
        const SceneObject* tree_object = nullptr;
        const bool tree_found = slab_intersect(slabs, ray, tree, &tree_object, ctx);
        if ((plain_found != tree_found || (plain_found && (plain.depth != tree.depth || plain.point != tree.point))) &&
            !fail(at + ": the slab tree and the plain list disagree"))
            return;

        // The moved scene gives the moved hit.
        const Ray moved_ray = testing::make_ray(transform_point(far, M), transform_direction(ray.direction, M));
        Intersection moved_hit;
        const bool moved_found = nearest(*moved, moved_ray, moved_hit);
        const double tol = std::max(1e-7, c.tolerance) * 10;
        if (moved_found != plain_found) {
            if (!fail(at + ": the moved scene " + (moved_found ? "is hit" : "is missed"))) return;
        } else if (plain_found && (std::fabs(moved_hit.depth - plain.depth) > tol ||
                                   length(moved_hit.point - transform_point(plain.point, M)) > tol)) {
            if (!fail(at + ": the moved scene's hit lies elsewhere, depth " + std::to_string(moved_hit.depth) +
                      " for " + std::to_string(plain.depth)))
                return;
        }
    }
    EXPECT_GT(hits_seen, rays_per_placement / 8) << c.name << " [" << place.text << "]: too few hits to judge";
}

class EveryShape : public ShapeContract, public ::testing::WithParamInterface<ShapeCase> {};

void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

TEST_P(EveryShape, KeepsTheContractUnderEveryPlacement) {
    write_field_picture(dir.file("field.tga"));
    const std::string here = std::filesystem::current_path().string();
    std::filesystem::current_path(dir.path());
    for (const Placement& p : placements()) check(GetParam(), p);
    std::filesystem::current_path(here);
}

INSTANTIATE_TEST_SUITE_P(Shapes, EveryShape, ::testing::ValuesIn(shape_cases()),
                         [](const ::testing::TestParamInfo<ShapeCase>& info) {
                             std::string s;
                             for (const char ch : std::string(info.param.name))
                                 if (std::isalnum(static_cast<unsigned char>(ch))) s += ch;
                             return s;
                         });

// Neighbouring sub-patches meet without a crack and without a jump in the
// normal, at every flatness: rays straight down just either side of every
// edge between sub-patches see nearly the same depth and normal.
class PatchSeams : public ShapeContract, public ::testing::WithParamInterface<std::tuple<int, double>> {};

TEST_P(PatchSeams, NeighbouringSubPatchesMeet) {
    const auto [type, flatness] = GetParam();
    const int steps = 5;
    ObjectPtr patch = read(patch_text(type, flatness, steps), "");
    ASSERT_TRUE(patch);
    const double h = 1e-7;
    int worst_line = 0;
    double worst_depth = 0, worst_normal = 0;
    for (int k = 1; k < (1 << steps); ++k) {
        const double edge = static_cast<double>(k) / (1 << steps);
        for (int s = 1; s < 40; ++s) {
            const double along = (s + 0.37) / 40.0;
            for (int axis = 0; axis < 2; ++axis) {
                auto at = [&](double e) {
                    const Vector3 top = axis == 0 ? Vector3(e, 5, along) : Vector3(along, 5, e);
                    Intersection hit;
                    EXPECT_TRUE(nearest(*patch, testing::make_ray(top, {0, -1, 0}), hit))
                        << "a crack at " << top.x << ", " << top.z;
                    return hit;
                };
                const Intersection a = at(edge - h), b = at(edge + h);
                const double dd = std::fabs(a.depth - b.depth), dn = length(normal_of(a) - normal_of(b));
                if (dd > worst_depth) worst_depth = dd, worst_line = k;
                worst_normal = std::max(worst_normal, dn);
            }
        }
    }
    EXPECT_LT(worst_depth, 1e-5) << "a step in the surface at the edge " << worst_line << "/" << (1 << steps);
    EXPECT_LT(worst_normal, 1e-4) << "a jump in the normal";
}

INSTANTIATE_TEST_SUITE_P(EveryFlatness, PatchSeams,
                         ::testing::Combine(::testing::Values(0, 1), ::testing::Values(0.0, 0.001, 0.01, 0.05, 0.2)));

}  // namespace
}  // namespace orv
