#include "render/wide_bvh.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <typeinfo>

#include <emmintrin.h>
#include <xmmintrin.h>

#include "core/run_exit.h"
#include "render/bounding_slabs.h"
#include "render/light_source.h"
#include "render/shading.h"
#include "render/shadow_walk.h"
#include "render/trace.h"
#include "shapes/sphere.h"
#include "shapes/triangle.h"
#include "texture/pigment.h"
#include "texture/texture.h"

namespace orv {

WideBvh::~WideBvh() = default;

namespace {

double component(const Vector3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

// Boxes reaching beyond this in any direction are not put in the tree (an
// unbounded object has 5e29): single precision could not follow them.
constexpr double BOX_LIMIT = 1e18;

// Leaf slot encoding in a child reference.
constexpr int LEAF_COUNT_BITS = 3;
int32_t leaf_child(uint32_t first, uint32_t count) {
    return ~static_cast<int32_t>(first << LEAF_COUNT_BITS | (count - 1));
}
uint32_t leaf_first(int32_t child) { return static_cast<uint32_t>(~child) >> LEAF_COUNT_BITS; }
uint32_t leaf_count(int32_t child) { return (static_cast<uint32_t>(~child) & ((1u << LEAF_COUNT_BITS) - 1)) + 1; }

// Texture that lets no light through anywhere, under every quality: the
// first layer decides (its filter ends the layer walk of the shadow test),
// and a pigment of one of these kinds gives only the colours it holds.
bool filters_nothing(const Texture* texture) {
    if (!texture) return true;  // a surface without a texture blocks light
    if (texture->kind != PLAIN_TEXTURE) return false;
    const Pigment* pigment = texture->pigment.get();
    if (!pigment) return true;
    const auto opaque = [](const Colour& c) { return std::fabs(c.filter) < LIGHT_THRESHOLD; };
    if (!opaque(pigment->quick_colour)) return false;
    switch (pigment->type) {
        case NO_PATTERN:
            return true;
        case COLOUR_PATTERN:
            return !pigment->colour || opaque(*pigment->colour);
        case CHECKER_PATTERN:
        case HEXAGON_PATTERN:
            if (!pigment->colour_map) return true;
            for (const ColourMapEntry& e : pigment->colour_map->entries)
                if (!opaque(e.colour)) return false;
            return true;
        default:
            return false;
    }
}

// The leaf is the object every hit on it names (no children) and it blocks
// every shadow ray it meets.
bool opaque_caster(const SceneObject& leaf) {
    return !(leaf.type & OBJ_COMPOUND) && leaf.no_shadow == 0 && filters_nothing(leaf.texture.get());
}

bool plain_sphere(const SceneObject& object) {
    const auto* sphere = dynamic_cast<const Sphere*>(&object);
    return sphere && !sphere->trans && !sphere->bound && !sphere->clip;
}

bool flat_triangle(const SceneObject& object) {
    if (typeid(object) != typeid(Triangle)) return false;
    const auto& t = static_cast<const Triangle&>(object);
    return !t.degenerate && !t.bound && !t.clip;
}

// Building

// The next float towards +infinity and towards -infinity (finite input).
float next_up(float f) {
    if (f == 0.0f) return FLT_TRUE_MIN;
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    bits += f > 0.0f ? 1 : -1;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
float next_down(float f) { return -next_up(-f); }

float round_down(double v) {
    float f = static_cast<float>(v);
    if (static_cast<double>(f) > v) f = next_down(f);
    return f;
}
float round_up(double v) {
    float f = static_cast<float>(v);
    if (static_cast<double>(f) < v) f = next_up(f);
    return f;
}

struct BuildBox {
    float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
    float hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};

    void grow(const BuildBox& b) {
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], b.lo[a]);
            hi[a] = std::max(hi[a], b.hi[a]);
        }
    }
    double half_area() const {
        const double dx = static_cast<double>(hi[0]) - lo[0], dy = static_cast<double>(hi[1]) - lo[1],
                     dz = static_cast<double>(hi[2]) - lo[2];
        if (!(dx >= 0.0)) return 0.0;
        return dx * dy + dy * dz + dz * dx;
    }
};

struct BuildItem {
    BuildBox box;
    float centre[3];
    uint32_t leaf;  // index into the builder's leaves
};

struct BinaryNode {
    BuildBox box;
    int32_t left = -1, right = -1;  // children, or -1 for a leaf
    uint32_t first = 0, count = 0;  // a leaf's items
};

// Binned surface-area heuristic, top down into a binary tree, then every
// node takes the grandchildren with the largest areas until it has four
// children.
class WideBuilder {
public:
    explicit WideBuilder(WideBvh& tree) : tree_(tree) {}

    void add(const SceneObject& leaf) {
        const Vector3 lower = leaf.bbox_lower;
        const Vector3 upper = leaf.bbox_lower + leaf.bbox_lengths;
        bool bounded = true;
        for (int a = 0; a < 3; ++a) {
            const double l = component(lower, a), u = component(upper, a);
            if (!(std::fabs(l) <= BOX_LIMIT) || !(std::fabs(u) <= BOX_LIMIT) || !(l <= u)) bounded = false;
        }
        const uint32_t index = static_cast<uint32_t>(leaves_.size());
        leaves_.push_back(&leaf);
        if (!bounded) {
            unbounded_.push_back(index);
            return;
        }
        BuildItem item;
        for (int a = 0; a < 3; ++a) {
            const double l = component(lower, a), u = component(upper, a);
            extent_ = std::max({extent_, std::fabs(l), std::fabs(u)});
            item.box.lo[a] = static_cast<float>(l);  // padded below, once the extent is known
            item.box.hi[a] = static_cast<float>(u);
            item.centre[a] = static_cast<float>(0.5 * (l + u));
        }
        item.leaf = index;
        items_.push_back(item);
    }

    void build() {
        pad_boxes();
        tree_.all_opaque = true;
        for (const SceneObject* leaf : leaves_)
            if (!opaque_caster(*leaf)) tree_.all_opaque = false;
        for (uint32_t index : unbounded_) tree_.unbounded.push_back(emit_leaf_object(index));
        if (items_.empty()) return;
        binary_.reserve(2 * items_.size() / 2 + 1);
        const int32_t root = build_binary(0, static_cast<uint32_t>(items_.size()), 0);
        tree_.nodes.reserve(binary_.size() / 3 + 1);
        tree_.has_root = true;
        tree_.nodes.emplace_back();
        fill_wide(0, root);
    }

private:
    // The single-precision box of an object encloses its double box with
    // room to spare: rounded outward, then moved out by a margin of the
    // scene's size, so that the rounding of the slab search's own box test
    // (whose far end may lie a little beyond the exact box) stays inside.
    void pad_boxes() {
        const double margin = 1e-9 * extent_ + 1e-30;
        for (BuildItem& item : items_) {
            const SceneObject& leaf = *leaves_[item.leaf];
            const Vector3 lower = leaf.bbox_lower;
            const Vector3 upper = leaf.bbox_lower + leaf.bbox_lengths;
            for (int a = 0; a < 3; ++a) {
                const double l = component(lower, a), u = component(upper, a);
                item.box.lo[a] = next_down(round_down(l - margin - std::fabs(l) * 1e-15));
                item.box.hi[a] = next_up(round_up(u + margin + std::fabs(u) * 1e-15));
            }
        }
    }

    uint32_t emit_leaf_object(uint32_t index) {
        const SceneObject& leaf = *leaves_[index];
        const uint32_t slot = static_cast<uint32_t>(tree_.leaf_refs.size());
        tree_.leaf_objects.push_back(&leaf);
        if (plain_sphere(leaf)) {
            const auto& sphere = static_cast<const Sphere&>(leaf);
            tree_.leaf_refs.push_back(static_cast<uint32_t>(tree_.spheres.size()) << 2 | WIDE_SPHERE);
            tree_.spheres.push_back({sphere.center, sphere.radius_squared});
        } else if (flat_triangle(leaf)) {
            const auto& t = static_cast<const Triangle&>(leaf);
            WideTriangle w;
            w.normal = t.normal_vector;
            w.plane_offset = t.plane_offset;
            const int dominant = t.dominant_axis();
            const int u = dominant == 0 ? 1 : 0;
            const int v = dominant == 2 ? 1 : 2;
            w.u_axis = static_cast<uint8_t>(u);
            w.v_axis = static_cast<uint8_t>(v);
            const Vector3* corners[3] = {&t.vertex1, &t.vertex2, &t.vertex3};
            for (int i = 0; i < 3; ++i) {
                w.corner_u[i] = component(*corners[i], u);
                w.corner_v[i] = component(*corners[i], v);
            }
            tree_.leaf_refs.push_back(static_cast<uint32_t>(tree_.triangles.size()) << 2 | WIDE_TRIANGLE);
            tree_.triangles.push_back(w);
        } else {
            tree_.leaf_refs.push_back(slot << 2 | WIDE_OBJECT);
        }
        return slot;
    }

    static constexpr int BINS = 16;
    static constexpr int MAX_DEPTH = 48;

    int32_t build_binary(uint32_t first, uint32_t end, int depth) {
        const int32_t index = static_cast<int32_t>(binary_.size());
        binary_.emplace_back();
        BuildBox box, centres;
        for (uint32_t i = first; i < end; ++i) {
            box.grow(items_[i].box);
            for (int a = 0; a < 3; ++a) {
                centres.lo[a] = std::min(centres.lo[a], items_[i].centre[a]);
                centres.hi[a] = std::max(centres.hi[a], items_[i].centre[a]);
            }
        }
        binary_[static_cast<size_t>(index)].box = box;
        const uint32_t n = end - first;
        if (n == 1) {
            make_leaf(index, first, end);
            return index;
        }

        // The best split of every axis's bins.
        double best_cost = std::numeric_limits<double>::infinity();
        int best_axis = -1, best_bin = 0;
        for (int a = 0; a < 3; ++a) {
            const double lo = centres.lo[a], hi = centres.hi[a];
            if (!(hi > lo)) continue;
            const double scale = BINS / (hi - lo);
            BuildBox bin_box[BINS];
            uint32_t bin_count[BINS] = {};
            for (uint32_t i = first; i < end; ++i) {
                const int b = bin_of(items_[i].centre[a], lo, scale);
                bin_box[b].grow(items_[i].box);
                ++bin_count[b];
            }
            double right_area[BINS];
            uint32_t right_count[BINS];
            BuildBox acc;
            uint32_t count = 0;
            for (int b = BINS - 1; b > 0; --b) {
                acc.grow(bin_box[b]);
                count += bin_count[b];
                right_area[b] = acc.half_area();
                right_count[b] = count;
            }
            acc = BuildBox();
            count = 0;
            for (int b = 0; b < BINS - 1; ++b) {
                acc.grow(bin_box[b]);
                count += bin_count[b];
                if (count == 0 || right_count[b + 1] == 0) continue;
                const double cost = acc.half_area() * count + right_area[b + 1] * right_count[b + 1];
                if (cost < best_cost) {
                    best_cost = cost;
                    best_axis = a;
                    best_bin = b;
                }
            }
        }

        // A leaf when that is no dearer than the best split (a node visit
        // costs about one object test).
        const double area = box.half_area();
        if (n <= static_cast<uint32_t>(WIDE_LEAF_MAX) && (best_axis < 0 || area * n <= best_cost + area)) {
            make_leaf(index, first, end);
            return index;
        }

        uint32_t mid;
        if (best_axis < 0 || depth >= MAX_DEPTH) {
            // No spread to split by (or a tree grown too deep): halves.
            mid = first + n / 2;
            const int a = widest(centres);
            std::nth_element(items_.begin() + first, items_.begin() + mid, items_.begin() + end,
                             [a](const BuildItem& x, const BuildItem& y) { return x.centre[a] < y.centre[a]; });
        } else {
            const double lo = centres.lo[best_axis];
            const double scale = BINS / (centres.hi[best_axis] - lo);
            const int a = best_axis;
            const auto it = std::partition(items_.begin() + first, items_.begin() + end, [&](const BuildItem& x) {
                return bin_of(x.centre[a], lo, scale) <= best_bin;
            });
            mid = static_cast<uint32_t>(it - items_.begin());
            if (mid == first || mid == end) mid = first + n / 2;
        }
        const int32_t left = build_binary(first, mid, depth + 1);
        const int32_t right = build_binary(mid, end, depth + 1);
        binary_[static_cast<size_t>(index)].left = left;
        binary_[static_cast<size_t>(index)].right = right;
        return index;
    }

    static int bin_of(float centre, double lo, double scale) {
        const int b = static_cast<int>((centre - lo) * scale);
        return std::clamp(b, 0, BINS - 1);
    }

    static int widest(const BuildBox& b) {
        int a = 0;
        for (int i = 1; i < 3; ++i)
            if (static_cast<double>(b.hi[i]) - b.lo[i] > static_cast<double>(b.hi[a]) - b.lo[a]) a = i;
        return a;
    }

    void make_leaf(int32_t index, uint32_t first, uint32_t end) {
        BinaryNode& node = binary_[static_cast<size_t>(index)];
        node.first = first;
        node.count = end - first;
        if (node.count > static_cast<uint32_t>(WIDE_LEAF_MAX)) {
            // Only halving makes such a node; never reached with MAX_DEPTH
            // halvings of at most 2^32 objects, but kept safe.
            const uint32_t mid = first + node.count / 2;
            node.count = 0;
            const int32_t left = build_binary(first, mid, MAX_DEPTH);
            const int32_t right = build_binary(mid, end, MAX_DEPTH);
            binary_[static_cast<size_t>(index)].left = left;
            binary_[static_cast<size_t>(index)].right = right;
        }
    }

    bool is_leaf(int32_t b) const { return binary_[static_cast<size_t>(b)].left < 0; }

    // The wide node at `at` from binary node b (an inner node).
    void fill_wide(size_t at, int32_t b) {
        int32_t children[WIDE_CHILDREN];
        int count = 0;
        const BinaryNode& node = binary_[static_cast<size_t>(b)];
        if (is_leaf(b)) {
            children[count++] = b;
        } else {
            children[count++] = node.left;
            children[count++] = node.right;
        }
        while (count < WIDE_CHILDREN) {
            int pick = -1;
            double pick_area = -1.0;
            for (int i = 0; i < count; ++i) {
                if (is_leaf(children[i])) continue;
                const double area = binary_[static_cast<size_t>(children[i])].box.half_area();
                if (area > pick_area) {
                    pick_area = area;
                    pick = i;
                }
            }
            if (pick < 0) break;
            const BinaryNode& c = binary_[static_cast<size_t>(children[pick])];
            children[pick] = c.left;
            children[count++] = c.right;
        }

        WideNode wide;
        for (int i = 0; i < WIDE_CHILDREN; ++i) {
            for (int a = 0; a < 3; ++a) {
                wide.bounds[a][i] = std::numeric_limits<float>::infinity();
                wide.bounds[3 + a][i] = -std::numeric_limits<float>::infinity();
            }
            wide.child[i] = leaf_child(0, 1);
        }
        // Leaves first, so that their slots are numbered in the order a
        // search reaches them; then the inner nodes, depth first.
        size_t inner_at[WIDE_CHILDREN];
        for (int i = 0; i < count; ++i) {
            const BinaryNode& c = binary_[static_cast<size_t>(children[i])];
            for (int a = 0; a < 3; ++a) {
                wide.bounds[a][i] = c.box.lo[a];
                wide.bounds[3 + a][i] = c.box.hi[a];
            }
            if (is_leaf(children[i])) {
                const uint32_t slot = static_cast<uint32_t>(tree_.leaf_refs.size());
                for (uint32_t k = 0; k < c.count; ++k) emit_leaf_object(items_[c.first + k].leaf);
                wide.child[i] = leaf_child(slot, c.count);
            } else {
                inner_at[i] = tree_.nodes.size();
                wide.child[i] = static_cast<int32_t>(inner_at[i]);
                tree_.nodes.emplace_back();
            }
        }
        tree_.nodes[at] = wide;
        for (int i = 0; i < count; ++i)
            if (!is_leaf(children[i])) fill_wide(inner_at[i], children[i]);
    }

    WideBvh& tree_;
    std::vector<const SceneObject*> leaves_;
    std::vector<uint32_t> unbounded_;
    std::vector<BuildItem> items_;
    std::vector<BinaryNode> binary_;
    double extent_ = 0.0;
};

// Searching

// Relative rounding a single-precision box test may make: the difference
// of two floats, the product with the rounded inverse and the rounding of
// that inverse, each at most half a unit in the last place; widened to
// four units.
constexpr float BOX_SLACK = 4.0f * FLT_EPSILON;

// The ray in single precision. Per axis: the inverse of the direction
// component (infinite for 0), and the origin rounded twice, towards the
// side that makes the entry distance smaller and the exit distance larger,
// so that the rounding of the origin never shrinks the interval.
struct WideRay {
    __m128 near_origin[3], far_origin[3], near_inverse[3], far_inverse[3];
    int near_row[3], far_row[3];  // rows of WideNode::bounds

    // False when the ray does not fit single precision.
    bool set(const Ray& ray) {
        const double o[3] = {ray.origin.x, ray.origin.y, ray.origin.z};
        const double d[3] = {ray.direction.x, ray.direction.y, ray.direction.z};
        if (!(std::fabs(o[0]) <= BOX_LIMIT && std::fabs(o[1]) <= BOX_LIMIT && std::fabs(o[2]) <= BOX_LIMIT))
            return false;
        if (!(std::isfinite(d[0]) && std::isfinite(d[1]) && std::isfinite(d[2]))) return false;
        // The component rounded to single precision and inverted: two
        // roundings, within the slack (a component 0 or below the smallest
        // float gives an infinite inverse of its sign).
        alignas(16) float inv[4];
        _mm_store_ps(inv, _mm_div_ps(_mm_set1_ps(1.0f), _mm_setr_ps(static_cast<float>(d[0]), static_cast<float>(d[1]),
                                                                    static_cast<float>(d[2]), 1.0f)));
        for (int a = 0; a < 3; ++a) {
            const bool negative = std::signbit(inv[a]);
            near_row[a] = negative ? 3 + a : a;
            far_row[a] = negative ? a : 3 + a;
            const float nearest = static_cast<float>(o[a]);
            const float up = next_up(nearest), down = next_down(nearest);
            near_origin[a] = _mm_set1_ps(negative ? down : up);
            far_origin[a] = _mm_set1_ps(negative ? up : down);
            // Shrunk for the entry, grown for the exit, by the rounding the
            // box test may make: an entry distance comes out no larger and
            // an exit distance (positive wherever it matters) no smaller
            // than exactly. Where the origin lies inside the slab the entry
            // is negative either way and counts as 0.
            near_inverse[a] = _mm_set1_ps(inv[a] * (1.0f - BOX_SLACK));
            far_inverse[a] = _mm_set1_ps(inv[a] * (1.0f + BOX_SLACK));
        }
        return true;
    }
};

// The entry distances of a node's children (in `entry`), and the mask of
// those the ray enters between 0 and limit. An axis whose distance is not
// a number (an origin on the plane of a box of a direction component 0)
// sets no limit: max and min then keep their second operand.
inline unsigned enter_children(const WideNode& node, const WideRay& r, __m128 limit, float* entry) {
    unsigned mask = 0;
    for (int h = 0; h < WIDE_CHILDREN / 4; ++h) {
        const auto near_of = [&](int a) {
            return _mm_mul_ps(_mm_sub_ps(_mm_load_ps(node.bounds[r.near_row[a]] + 4 * h), r.near_origin[a]),
                              r.near_inverse[a]);
        };
        const auto far_of = [&](int a) {
            return _mm_mul_ps(_mm_sub_ps(_mm_load_ps(node.bounds[r.far_row[a]] + 4 * h), r.far_origin[a]),
                              r.far_inverse[a]);
        };
        const __m128 t_near =
            _mm_max_ps(near_of(0), _mm_max_ps(near_of(1), _mm_max_ps(near_of(2), _mm_setzero_ps())));
        const __m128 t_far = _mm_min_ps(far_of(0), _mm_min_ps(far_of(1), _mm_min_ps(far_of(2), limit)));
        _mm_store_ps(entry + 4 * h, t_near);
        mask |= static_cast<unsigned>(_mm_movemask_ps(_mm_cmple_ps(t_near, t_far))) << (4 * h);
    }
    return mask;
}

// A single-precision bound at or beyond a non-negative depth: the nearest
// float lies within half a unit, which the factor more than covers.
float float_limit(double depth) {
    if (!(depth < 3e38)) return std::numeric_limits<float>::infinity();
    return static_cast<float>(depth) * (1.0f + 4.0f * FLT_EPSILON) + FLT_TRUE_MIN;
}

// What rounding may separate the wide search's view of a depth from the
// slab search's (box entry distances of nodes that enclose a leaf's box
// against the leaf's own).
inline double depth_margin(double depth) { return 1e-9 * std::fabs(depth) + 1e-12; }

// The flat triangle test of intersect_triangle, operation for operation,
// counted alike.
inline bool triangle_depth(const Ray& ray, const WideTriangle& t, double& depth, TraceContext& ctx) {
    ++ctx.stats.triangle.tests;
    const double c = dot(t.normal, ray.direction);
    if (c > -TRIANGLE_PARALLEL_TOLERANCE && c < TRIANGLE_PARALLEL_TOLERANCE) return false;
    depth = -(dot(t.normal, ray.origin) + t.plane_offset) / c;
    if (depth < TRIANGLE_MIN_DEPTH || depth > TRIANGLE_MAX_DEPTH) return false;
    const int u = t.u_axis, v = t.v_axis;
    const double hu = component(ray.origin, u) + component(ray.direction, u) * depth;
    const double hv = component(ray.origin, v) + component(ray.direction, v) * depth;
    const auto outside = [&](int a, int b) {
        return (t.corner_v[b] - hv) * (t.corner_u[b] - t.corner_u[a]) >
               (t.corner_u[b] - hu) * (t.corner_v[b] - t.corner_v[a]);
    };
    if (outside(0, 1) || outside(1, 2) || outside(2, 0)) return false;
    ++ctx.stats.triangle.succeeded;
    return true;
}

// The nearest hit of an object as closer_object_hit finds it, whatever its
// depth: a pointer into the pooled stack, or none.
inline const Intersection* object_nearest(const SceneObject& object, const Ray& ray, IStack& stack,
                                          TraceContext& ctx) {
    if (!ray_in_bounds(ray, object.bound.get(), ctx)) return nullptr;
    if (!object.all_intersections(ray, stack, ctx)) return nullptr;
    const Intersection* nearest = nullptr;
    double depth = DBL_MAX;
    while (!stack.empty()) {
        const Intersection& hit = stack.pop();
        if (hit.depth < depth) {
            depth = hit.depth;
            nearest = &hit;
        }
    }
    return nearest;
}

// The hits a nearest-hit search has seen: the nearest depth with every leaf
// hit at exactly that depth, and the nearest depth of the other leaves.
struct NearestHits {
    static constexpr int MAX_TIED = 8;
    double limit;              // the caller's: only hits closer than this count
    double nearest;            // = limit while nothing is found
    double runner_up;          // nearest depth of a leaf not tied, or limit
    int tied = 0;              // leaves hit at `nearest`
    bool overflow = false;     // more tied leaves than kept
    uint32_t slot[MAX_TIED];
    float prune;               // nodes entered beyond this cannot matter

    // The hit records of tied objects tested through their record, kept as
    // bytes: a search that meets none of them writes none.
    Intersection record(int i) const {
        Intersection r;
        std::memcpy(&r, records_[i], sizeof r);
        return r;
    }

    explicit NearestHits(double l) : limit(l), nearest(l), runner_up(l), prune(float_limit(l + depth_margin(l))) {}

    // A leaf's hit at depth; answers whether the leaf is kept among the tied
    // ones (its record, if any, then goes into keep_record).
    bool offer(double depth, uint32_t leaf) {
        if (!(depth < limit)) return false;
        if (depth < nearest) {
            runner_up = nearest;
            nearest = depth;
            tied = 0;
            overflow = false;
            prune = float_limit(depth + 2.0 * depth_margin(depth));
        } else if (depth == nearest) {
            if (tied == MAX_TIED) {
                overflow = true;
                return false;
            }
        } else {
            if (depth < runner_up) runner_up = depth;
            return false;
        }
        slot[tied++] = leaf;
        return true;
    }
    void keep_record(const Intersection& r) { std::memcpy(records_[tied - 1], &r, sizeof r); }

private:
    alignas(Intersection) unsigned char records_[MAX_TIED][sizeof(Intersection)];
};

class WideSearch {
public:
    WideSearch(const WideBvh& tree, const Ray& ray, TraceContext& ctx) : tree_(tree), ray_(ray), ctx_(ctx) {}

    // The nearest hit of a leaf as the slab search's test of it finds it
    // (a sphere's near root, an object's nearest hit), counted alike; the
    // record of an object tested through it in *record.
    bool leaf_depth(uint32_t slot, double& depth, const Intersection** record, PooledIStack*& stack) {
        const uint32_t ref = tree_.leaf_refs[slot];
        const uint32_t index = ref >> 2;
        switch (static_cast<WideLeafKind>(ref & 3u)) {
            case WIDE_SPHERE: {
                const WideSphere& s = tree_.spheres[index];
                ++ctx_.stats.sphere.tests;
                double t1;
                if (!sphere_roots(ray_.origin, ray_.direction, s.center, s.radius_squared, t1, depth)) return false;
                ++ctx_.stats.sphere.succeeded;
                return true;
            }
            case WIDE_TRIANGLE:
                return triangle_depth(ray_, tree_.triangles[index], depth, ctx_);
            default: {
                if (!stack) stack = new (stack_space_) PooledIStack(ctx_.istacks);
                const Intersection* nearest = object_nearest(*tree_.leaf_objects[slot], ray_, **stack, ctx_);
                if (!nearest) return false;
                depth = nearest->depth;
                *record = nearest;
                return true;
            }
        }
    }

    void test_leaf(uint32_t slot, NearestHits& hits) {
        double depth;
        const Intersection* record = nullptr;
        if (!leaf_depth(slot, depth, &record, stack_)) return;
        if (hits.offer(depth, slot) && record) hits.keep_record(*record);
    }

    ~WideSearch() {
        if (stack_) stack_->~PooledIStack();
    }

    // Every leaf the ray may hit before hits.prune, nearest boxes first.
    void nearest(NearestHits& hits) {
        for (uint32_t slot : tree_.unbounded) test_leaf(slot, hits);
        traverse(hits.prune, [&](uint32_t first, uint32_t count) {
            for (uint32_t k = 0; k < count; ++k) test_leaf(first + k, hits);
            return false;
        });
    }

    // Visits the leaves whose boxes the ray enters before `prune` (which
    // the visitor may lower), nearest box first, until visit(first, count)
    // answers true.
    template <class Visit>
    void traverse(const float& prune, Visit&& visit) {
        if (!tree_.has_root) return;
        // A stack entry: the entry distance's bits above the child (entry
        // distances are never negative, so their bits order like them).
        uint64_t stack[WIDE_CHILDREN * 64];
        int top = 0;
        int32_t current = 0;
        const WideNode* nodes = tree_.nodes.data();
        const auto entry_of = [](uint64_t e) { return static_cast<uint32_t>(e >> 32); };
        for (;;) {
            while (current >= 0) {
                const WideNode& node = nodes[current];
                alignas(16) float t[WIDE_CHILDREN];
                unsigned mask = enter_children(node, ray_f_, _mm_set1_ps(prune), t);
                if (mask == 0) goto next;
                uint64_t hit[WIDE_CHILDREN];
                int n = 0;
                do {
                    const int i = __builtin_ctz(mask);
                    mask &= mask - 1;
                    uint32_t bits;
                    std::memcpy(&bits, &t[i], sizeof bits);
                    hit[n++] = static_cast<uint64_t>(bits) << 32 | static_cast<uint32_t>(node.child[i]);
                } while (mask);
                if (n == 1) {
                    current = static_cast<int32_t>(hit[0]);
                    continue;
                }
                // Nearest first: the others go on the stack farthest first.
                const auto order = [&](int a, int b) {
                    const uint64_t lo = std::min(hit[a], hit[b]), hi = std::max(hit[a], hit[b]);
                    hit[a] = lo;
                    hit[b] = hi;
                };
                if (n == 2) {
                    order(0, 1);
                } else if (n == 3) {
                    order(0, 1);
                    order(1, 2);
                    order(0, 1);
                } else if (n == 4) {
                    order(0, 1);
                    order(2, 3);
                    order(0, 2);
                    order(1, 3);
                    order(1, 2);
                } else {
                    for (int k = 1; k < n; ++k)
                        for (int j = k; j > 0 && hit[j - 1] > hit[j]; --j) std::swap(hit[j - 1], hit[j]);
                }
                for (int k = n - 1; k > 0; --k) stack[top++] = hit[k];
                current = static_cast<int32_t>(hit[0]);
            }
            if (visit(leaf_first(current), leaf_count(current))) return;
        next:
            // The next entry that still lies before the nearest hit.
            {
                uint32_t limit;
                for (;;) {
                    if (top == 0) return;
                    const uint64_t e = stack[--top];
                    std::memcpy(&limit, &prune, sizeof limit);
                    if (entry_of(e) <= limit) {
                        current = static_cast<int32_t>(e);
                        break;
                    }
                }
            }
        }
    }

    bool prepare() { return ray_f_.set(ray_); }
    // The ray as the slab test of a leaf's own box takes it, worked out the
    // first time it is needed.
    const SlabRay& slab_ray() {
        if (!slab_ready_) {
            slab_ = SlabRay(ray_);
            slab_ready_ = true;
        }
        return slab_;
    }

    enum class Blocker { none, found, unsure };
    // With every leaf opaque: whether the slab shadow test's first step
    // finds a blocker before `distance` (found, the leaf slot in `slot`:
    // some blocker, not necessarily the nearest), finds nothing that
    // changes the light (none), or might do anything else (unsure).
    Blocker opaque_blocker(double distance, uint32_t& slot);

private:
    const WideBvh& tree_;
    const Ray& ray_;
    TraceContext& ctx_;
    WideRay ray_f_;
    SlabRay slab_;
    bool slab_ready_ = false;
    // One intersection stack for every object tested through its record,
    // taken from the pool at the first of them.
    PooledIStack* stack_ = nullptr;
    alignas(PooledIStack) unsigned char stack_space_[sizeof(PooledIStack)];
};

const BoundingSlabs& slabs_for_handover(const WideBvh& tree) {
    std::call_once(tree.slabs_built, [&tree] {
        try {
            tree.slabs = std::make_unique<BoundingSlabs>(build_slabs(*tree.objects));
        } catch (const std::bad_alloc&) {
            out_of_memory("bounding slabs");
        }
    });
    return *tree.slabs;
}

// The slab rule applied to what the wide search saw (see wide_bvh.h): the
// tied leaf to report, or -1 when the slab search must answer.
int settle(const WideBvh& tree, const NearestHits& hits, const SlabRay& ray) {
    if (hits.overflow) return -1;
    int winner = -1;
    double winner_key = 0.0, other_key = std::numeric_limits<double>::infinity();
    for (int i = 0; i < hits.tied; ++i) {
        const SceneObject& leaf = *tree.leaf_objects[hits.slot[i]];
        double key;
        // A box the slab test rejects is never searched there: its hit does
        // not count.
        if (!slab_box_key(leaf.bbox_lower, leaf.bbox_lengths, ray, key)) continue;
        if (winner < 0 || key < winner_key) {
            if (winner >= 0) other_key = std::min(other_key, winner_key);
            winner = i;
            winner_key = key;
        } else {
            other_key = std::min(other_key, key);
        }
    }
    if (winner < 0) return -1;
    const double margin = depth_margin(hits.nearest);
    // Another tied box entered at (nearly) the same distance: the queue's
    // order decides.
    if (!(other_key > winner_key + margin)) return -1;
    // The winner's box entered behind its hit by more than rounding: hits
    // the wide search did not look for might end the slab search first.
    if (!(winner_key <= hits.nearest + margin)) return -1;
    // A hit before (or within rounding of) the winner's box entry ends the
    // slab search before the winner is tested.
    if (!(hits.runner_up > winner_key + margin)) return -1;
    return winner;
}

}  // namespace

std::unique_ptr<WideBvh> build_wide_bvh(const ObjectList& objects) {
    auto tree = std::make_unique<WideBvh>();
    tree->objects = &objects;
    WideBuilder builder(*tree);
    for (const ObjectPtr& object : objects)
        if (const SceneObject* leaf = slab_leaf_of(*object)) builder.add(*leaf);
    builder.build();
    return tree;
}

bool wide_intersect(const WideBvh& tree, const Ray& ray, Intersection& best, const SceneObject** object,
                    TraceContext& ctx) {
    WideSearch search(tree, ray, ctx);
    if (!search.prepare()) return slab_intersect(slabs_for_handover(tree), ray, best, object, ctx);
    NearestHits hits(best.depth);
    search.nearest(hits);
    if (hits.tied == 0 && !hits.overflow) return false;
    const int winner = settle(tree, hits, search.slab_ray());
    if (winner < 0) return slab_intersect(slabs_for_handover(tree), ray, best, object, ctx);

    const uint32_t slot = hits.slot[winner];
    const SceneObject* leaf = tree.leaf_objects[slot];
    const uint32_t ref = tree.leaf_refs[slot];
    if ((ref & 3u) == WIDE_OBJECT) {
        best = hits.record(winner);
    } else {
        // As the sphere's and the triangle's own hit records have it.
        best.depth = hits.nearest;
        best.point = ray.origin + ray.direction * hits.nearest;
        best.normal_valid = 0;
        best.object = leaf;
    }
    if (object) *object = leaf;
    return true;
}

// Shadows

namespace {

// The slab shadow test's first step is the slab search up to the light:
//
// - A surface within the shadow tolerance of the point (the one the point
//   lies on, or any other that near) is passed by and the ray moves on from
//   there, which may pass by the next one too: unsure.
// - Otherwise, with every leaf opaque, the first hit before the light's
//   tolerance blocks the light whichever leaf it is on (the cached blocker,
//   tried first and passed, has no hit there). Any hit there the slab
//   search is sure to reach proves that it finds one: a leaf whose own box
//   the slab test accepts, entered before that range ends.
// - No hit there at all: the light passes.
WideSearch::Blocker WideSearch::opaque_blocker(double distance, uint32_t& slot) {
    const double end = distance - SHADOW_TOLERANCE;
    bool unsure = false;
    const auto depth_of = [&](uint32_t s, double& depth) {
        const Intersection* record = nullptr;
        return leaf_depth(s, depth, &record, stack_);
    };
    const auto near_surface = [&](double depth) { return depth <= SHADOW_TOLERANCE && depth < distance; };

    if (!(end > SHADOW_TOLERANCE)) return Blocker::unsure;
    // Once a blocker is found only the boxes near the point are still
    // looked into, for surfaces there.
    const float near_prune = float_limit(std::min(distance, SHADOW_TOLERANCE));
    float prune = float_limit(end);
    bool found = false;
    const auto visit = [&](uint32_t s) {
        double depth;
        if (!depth_of(s, depth)) return false;
        if (near_surface(depth)) return unsure = true;
        if (found || !(depth < end)) return false;
        const SceneObject& leaf = *tree_.leaf_objects[s];
        double key;
        if (!slab_box_key(leaf.bbox_lower, leaf.bbox_lengths, slab_ray(), key) || !(key + depth_margin(key) < end))
            return unsure = true;
        slot = s;
        found = true;
        prune = near_prune;
        return false;
    };
    for (uint32_t s : tree_.unbounded)
        if (visit(s)) return Blocker::unsure;
    traverse(prune, [&](uint32_t first, uint32_t count) {
        for (uint32_t k = 0; k < count; ++k)
            if (visit(first + k)) return true;
        return false;
    });
    if (unsure) return Blocker::unsure;
    return found ? Blocker::found : Blocker::none;
}

}  // namespace

void wide_shadow_test(const WideBvh& tree, int light_index, double distance, const Ray& light_ray,
                      Colour& light_colour, TraceContext& ctx) {
    if (tree.all_opaque) {
        WideSearch search(tree, light_ray, ctx);
        uint32_t slot = 0;
        if (search.prepare()) {
            switch (search.opaque_blocker(distance, slot)) {
                case WideSearch::Blocker::none:
                    ++ctx.stats.shadow_ray_tests;
                    return;
                case WideSearch::Blocker::found:
                    // As the filter of an opaque surface leaves it; the
                    // blocker met is the one to try first next time.
                    ++ctx.stats.shadow_ray_tests;
                    ++ctx.stats.blocking_objects_found;
                    light_colour = Colour();
                    if (ctx.shadow_cache.size() <= static_cast<size_t>(light_index))
                        ctx.shadow_cache.resize(static_cast<size_t>(light_index) + 1, nullptr);
                    ctx.shadow_cache[static_cast<size_t>(light_index)] = tree.leaf_objects[slot];
                    return;
                case WideSearch::Blocker::unsure:
                    break;
            }
        }
    }
    shadow_walk(
        [&tree](const Ray& ray, Intersection& hit, const SceneObject** object, TraceContext& c) {
            return wide_intersect(tree, ray, hit, object, c);
        },
        light_index, distance, light_ray, light_colour, ctx);
}

}  // namespace orv
