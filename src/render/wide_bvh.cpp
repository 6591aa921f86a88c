#include "render/wide_bvh.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <typeinfo>

#include <emmintrin.h>
#include <xmmintrin.h>

#include "core/run_exit.h"
#include "render/bounding_slabs.h"
#include "render/light_source.h"
#include "render/shading.h"
#include "render/shadow_walk.h"
#include "render/trace.h"
#include "render/wide_bvh_detail.h"
#include "shapes/sphere.h"
#include "shapes/triangle.h"
#include "texture/pigment.h"
#include "texture/texture.h"

namespace orv {

WideBvh::~WideBvh() = default;

using namespace wide_detail;

namespace {

// Texture that lets no light through anywhere, under every quality: the
// first layer decides (its filter ends the layer walk of the shadow test),
// and a pigment of one of these kinds gives only the colours it holds.
bool filters_nothing(const Texture* texture) {
    if (!texture) return true;  // a surface without a texture blocks light
    if (texture->kind != TextureKind::plain) return false;
    const Pigment* pigment = texture->pigment.get();
    if (!pigment) return true;
    const auto opaque = [](const Colour& c) { return std::fabs(c.filter) < LIGHT_THRESHOLD; };
    if (!opaque(pigment->quick_colour)) return false;
    switch (pigment->type) {
        case PigmentType::none:
            return true;
        case PigmentType::colour:
            return !pigment->colour || opaque(*pigment->colour);
        case PigmentType::checker:
        case PigmentType::hexagon:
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
    return !(leaf.type & ObjectFlag::compound) && leaf.no_shadow == 0 && filters_nothing(leaf.texture.get());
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

// A box in single precision, lower and upper corner in SIMD registers (the
// fourth lane unused).
struct BuildBox {
    __m128 lo = _mm_set1_ps(FLT_MAX);
    __m128 hi = _mm_set1_ps(-FLT_MAX);

    void grow(const BuildBox& b) {
        lo = _mm_min_ps(lo, b.lo);
        hi = _mm_max_ps(hi, b.hi);
    }
    void grow(__m128 point) {
        lo = _mm_min_ps(lo, point);
        hi = _mm_max_ps(hi, point);
    }
    float low(int axis) const { return lane(lo, axis); }
    float high(int axis) const { return lane(hi, axis); }
    // Half the surface area (0 for an empty box), in single precision: it
    // only weighs one split against another.
    double half_area() const {
        const __m128 d = _mm_sub_ps(hi, lo);
        if (!(_mm_cvtss_f32(d) >= 0.0f)) return 0.0;
        const __m128 p = _mm_mul_ps(d, _mm_shuffle_ps(d, d, _MM_SHUFFLE(3, 0, 2, 1)));  // xy, yz, zx
        const __m128 sum = _mm_add_ss(_mm_add_ss(p, _mm_shuffle_ps(p, p, 1)), _mm_movehl_ps(p, p));
        return _mm_cvtss_f32(sum);
    }
    static float lane(__m128 v, int axis) {
        alignas(16) float f[4];
        _mm_store_ps(f, v);
        return f[axis];
    }
};

// Packed (the builder holds one per object at its peak): lower corner,
// upper corner and centre as nine floats. Each is read into a register
// whose fourth lane holds a neighbouring coordinate, a finite value no
// result reads.
struct BuildItem {
    float f[9];
    uint32_t leaf;    // index into the builder's leaves
    LeafKind kind;    // how a leaf tests it

    BuildBox box() const {
        BuildBox b;
        b.lo = _mm_loadu_ps(f);
        b.hi = _mm_loadu_ps(f + 3);
        return b;
    }
    __m128 centre() const {
        const __m128 v = _mm_loadu_ps(f + 5);  // upper z, then the centre
        return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 3, 2, 1));
    }
};

// Packed, like BuildItem. An inner node's first child is the node after
// it (the split writes it next).
struct BinaryNode {
    float f[6];         // lower and upper corner
    uint32_t link = 0;  // an inner node's second child, or a leaf's first item
    uint16_t count = 0;                 // a leaf's items; 0 for an inner node
    LeafKind kind = LeafKind::objects;  // how the leaf's items are tested

    void set_box(const BuildBox& b) {
        alignas(16) float lo[4], hi[4];
        _mm_store_ps(lo, b.lo);
        _mm_store_ps(hi, b.hi);
        for (int a = 0; a < 3; ++a) f[a] = lo[a], f[3 + a] = hi[a];
    }
    BuildBox box() const {
        BuildBox b;
        b.lo = _mm_loadu_ps(f);
        const __m128 v = _mm_loadu_ps(f + 2);  // lower z, then the upper corner
        b.hi = _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 3, 2, 1));
        return b;
    }
};

// Binned surface-area heuristic, top down into a binary tree, then the
// binary tree gathered into nodes of up to eight children the way the same
// cost finds cheapest (collapse).
class WideBuilder {
public:
    WideBuilder(WideBvh& tree, size_t objects) : tree_(tree) {
        leaves_.reserve(objects);
        items_.reserve(objects);
        tree_.leaf_objects.reserve(objects);
    }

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
            item.f[6 + a] = static_cast<float>(0.5 * (l + u));
        }
        // The box is set once the extent is known (pad_boxes).
        item.leaf = index;
        item.kind = plain_sphere(leaf) ? LeafKind::spheres : flat_triangle(leaf) ? LeafKind::triangles : LeafKind::objects;
        items_.push_back(item);
    }

    void build() {
        pad_boxes();
        tree_.all_opaque = true;
        for (const SceneObject* leaf : leaves_)
            if (!opaque_caster(*leaf)) tree_.all_opaque = false;
        for (uint32_t index : unbounded_) tree_.unbounded.push_back(emit_slot(index));
        if (items_.empty()) return;
        binary_.reserve(2 * items_.size());
        const int32_t root = build_binary(0, static_cast<uint32_t>(items_.size()), 0);
        // From here on an item is only its object: the boxes and centres go
        // before the wide tree is written, which is the build's peak.
        order_.reserve(items_.size());
        for (const BuildItem& item : items_) order_.push_back(item.leaf);
        std::vector<BuildItem>().swap(items_);
        places_.assign(WIDE_CHILDREN * binary_.size(), 0);
        own_places_.assign(binary_.size(), 0);
        collapse(root);
        tree_.nodes.reserve(wide_nodes(root));
        tree_.has_root = true;
        tree_.nodes.emplace_back();
        // The nodes first, each leaf only planned; the binary tree goes
        // before the leaves are written, so the two are never held at once.
        next_slot_ = tree_.leaf_objects.size();
        fill_wide(0, root);
        std::vector<BinaryNode>().swap(binary_);
        std::vector<uint8_t>().swap(places_);
        std::vector<uint8_t>().swap(own_places_);
        write_leaves();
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
                item.f[a] = next_down(round_down(l - margin - std::fabs(l) * 1e-15));
                item.f[3 + a] = next_up(round_up(u + margin + std::fabs(u) * 1e-15));
            }
        }
    }

    // A leaf slot for an object.
    uint32_t emit_slot(uint32_t index) {
        const uint32_t slot = static_cast<uint32_t>(tree_.leaf_objects.size());
        // Leaf references keep 26 bits of index (the top bit of a reference
        // tells a leaf from a node).
        if (slot >= (1u << 26)) throw std::bad_alloc();
        tree_.leaf_objects.push_back(leaves_[index]);
        return slot;
    }

    // The leaf reference of a binary leaf's items (all of one kind), its
    // slots and blocks numbered in the order leaves are planned; the items
    // are written by write_leaves.
    int32_t plan_leaf(const BinaryNode& leaf) {
        const uint32_t count = leaf.count;
        const size_t slot = next_slot_;
        // Leaf references keep 26 bits of index (the top bit of a reference
        // tells a leaf from a node).
        if (slot + count > (size_t{1} << 26)) throw std::bad_alloc();
        next_slot_ += count;
        runs_.push_back({leaf.link, leaf.count, leaf.kind});
        if (leaf.kind == LeafKind::spheres) {
            const auto index = static_cast<uint32_t>(sphere_blocks_);
            sphere_blocks_ += leaf_blocks(count);
            return leaf_child(LeafKind::spheres, index, count);
        }
        if (leaf.kind == LeafKind::triangles) {
            const auto index = static_cast<uint32_t>(triangle_blocks_);
            triangle_blocks_ += leaf_blocks(count);
            return leaf_child(LeafKind::triangles, index, count);
        }
        return leaf_child(LeafKind::objects, static_cast<uint32_t>(slot), count);
    }

    // The planned leaves: first their slots (after which the builder's own
    // lists go), then the blocks, read through the slots and sized exactly
    // (growing them would hold two copies at once).
    void write_leaves() {
        const size_t first_slot = tree_.leaf_objects.size();
        for (const LeafRun& run : runs_)
            for (uint32_t k = 0; k < run.count; ++k) tree_.leaf_objects.push_back(leaves_[order_[run.first + k]]);
        std::vector<const SceneObject*>().swap(leaves_);
        std::vector<uint32_t>().swap(order_);
        tree_.spheres.reserve(sphere_blocks_);
        tree_.triangles.reserve(triangle_blocks_);
        size_t slot = first_slot;
        for (const LeafRun& run : runs_) {
            const uint32_t count = run.count;
            if (run.kind == LeafKind::spheres) {
                for (uint32_t at = 0; at < count; at += WIDE_BLOCK) {
                    SphereBlock block;
                    for (int i = 0; i < WIDE_BLOCK; ++i) {
                        // A lane no ray meets: a negative squared radius.
                        block.center_x[i] = block.center_y[i] = block.center_z[i] = 0.0;
                        block.radius_squared[i] = -1.0;
                        block.slot[i] = 0;
                    }
                    for (uint32_t k = 0; k < WIDE_BLOCK && at + k < count; ++k, ++slot) {
                        const auto& sphere = static_cast<const Sphere&>(*tree_.leaf_objects[slot]);
                        block.center_x[k] = sphere.center.x;
                        block.center_y[k] = sphere.center.y;
                        block.center_z[k] = sphere.center.z;
                        block.radius_squared[k] = sphere.radius_squared();
                        block.slot[k] = static_cast<uint32_t>(slot);
                    }
                    tree_.spheres.push_back(block);
                }
            } else if (run.kind == LeafKind::triangles) {
                for (uint32_t at = 0; at < count; at += WIDE_BLOCK) {
                    TriangleBlock block;
                    for (int i = 0; i < WIDE_BLOCK; ++i) {
                        // A lane no ray meets: a normal of 0, parallel to every ray.
                        block.normal_x[i] = block.normal_y[i] = block.normal_z[i] = block.plane_offset[i] = 0.0;
                        for (int c = 0; c < 3; ++c) block.corner_u[c][i] = block.corner_v[c][i] = 0.0;
                        block.u_is_y[i] = block.v_is_z[i] = 0;
                        block.slot[i] = 0;
                    }
                    for (uint32_t k = 0; k < WIDE_BLOCK && at + k < count; ++k, ++slot) {
                        const auto& t = static_cast<const Triangle&>(*tree_.leaf_objects[slot]);
                        block.normal_x[k] = t.normal_vector.x;
                        block.normal_y[k] = t.normal_vector.y;
                        block.normal_z[k] = t.normal_vector.z;
                        block.plane_offset[k] = t.plane_offset;
                        const int dominant = t.dominant_axis();
                        const int u = dominant == 0 ? 1 : 0;
                        const int v = dominant == 2 ? 1 : 2;
                        block.u_is_y[k] = u == 1;
                        block.v_is_z[k] = v == 2;
                        const Vector3* corners[3] = {&t.vertex1, &t.vertex2, &t.vertex3};
                        for (int c = 0; c < 3; ++c) {
                            block.corner_u[c][k] = component(*corners[c], u);
                            block.corner_v[c][k] = component(*corners[c], v);
                        }
                        block.slot[k] = static_cast<uint32_t>(slot);
                    }
                    tree_.triangles.push_back(block);
                }
            } else {
                slot += count;
            }
        }
        std::vector<LeafRun>().swap(runs_);
    }

    static constexpr int BINS = 16;
    static constexpr int MAX_DEPTH = 48;
    static constexpr uint32_t LARGE_RANGE = 4096;

    int32_t build_binary(uint32_t first, uint32_t end, int depth) {
        const int32_t index = static_cast<int32_t>(binary_.size());
        binary_.emplace_back();
        BuildBox box, centres;
        for (uint32_t i = first; i < end; ++i) {
            box.grow(items_[i].box());
            centres.grow(items_[i].centre());
        }
        binary_[static_cast<size_t>(index)].set_box(box);
        const uint32_t n = end - first;
        if (n == 1) {
            make_leaf(index, first, end);
            return index;
        }

        // Every item into its bin on each axis, in one pass.
        const __m128 origin = centres.lo;
        alignas(16) float extent[4];
        _mm_store_ps(extent, _mm_sub_ps(centres.hi, centres.lo));
        // As many bins as items, up to BINS: a small range has few ways to
        // split anyway.
        const int bins = static_cast<int>(std::min<uint32_t>(n, BINS));
        alignas(16) float scale[4] = {0, 0, 0, 0};
        for (int a = 0; a < 3; ++a)
            if (extent[a] > 0.0f) scale[a] = static_cast<float>(bins / static_cast<double>(extent[a]));
        // A large range is binned along its widest spread of centres alone:
        // the other axes rarely split it better, and every item costs.
        if (n >= LARGE_RANGE) {
            const int a = widest(centres);
            for (int other = 0; other < 3; ++other)
                if (other != a) scale[other] = 0.0f, extent[other] = 0.0f;
        }
        const __m128 scales = _mm_load_ps(scale);
        const auto bins_of = [&](const BuildItem& item, int32_t* bin) {
            _mm_store_si128(reinterpret_cast<__m128i*>(bin),
                            _mm_cvttps_epi32(_mm_mul_ps(_mm_sub_ps(item.centre(), origin), scales)));
            for (int a = 0; a < 3; ++a) bin[a] = std::clamp(bin[a], 0, bins - 1);
        };
        // Bin boxes without constructors: only the bins in use are set.
        struct BinBox {
            __m128 lo, hi;
            void grow(const BuildBox& b) {
                lo = _mm_min_ps(lo, b.lo);
                hi = _mm_max_ps(hi, b.hi);
            }
        };
        BinBox bin_box[3][BINS];
        uint32_t bin_count[3][BINS];
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < bins; ++b) {
                bin_box[a][b].lo = _mm_set1_ps(FLT_MAX);
                bin_box[a][b].hi = _mm_set1_ps(-FLT_MAX);
                bin_count[a][b] = 0;
            }
        if (n >= LARGE_RANGE) {
            const int a = widest(centres);
            for (uint32_t i = first; i < end; ++i) {
                alignas(16) int32_t bin[4];
                bins_of(items_[i], bin);
                bin_box[a][bin[a]].grow(items_[i].box());
                ++bin_count[a][bin[a]];
            }
        } else {
            for (uint32_t i = first; i < end; ++i) {
                alignas(16) int32_t bin[4];
                bins_of(items_[i], bin);
                for (int b = 0; b < 3; ++b) {
                    bin_box[b][bin[b]].grow(items_[i].box());
                    ++bin_count[b][bin[b]];
                }
            }
        }

        // The best split of every axis's bins.
        double best_cost = std::numeric_limits<double>::infinity();
        int best_axis = -1, best_bin = 0;
        for (int a = 0; a < 3; ++a) {
            if (!(extent[a] > 0.0f)) continue;
            double right_area[BINS];
            uint32_t right_count[BINS];
            BuildBox acc;
            uint32_t count = 0;
            for (int b = bins - 1; b > 0; --b) {
                acc.lo = _mm_min_ps(acc.lo, bin_box[a][b].lo);
                acc.hi = _mm_max_ps(acc.hi, bin_box[a][b].hi);
                count += bin_count[a][b];
                right_area[b] = acc.half_area();
                right_count[b] = count;
            }
            acc = BuildBox();
            count = 0;
            for (int b = 0; b < bins - 1; ++b) {
                acc.lo = _mm_min_ps(acc.lo, bin_box[a][b].lo);
                acc.hi = _mm_max_ps(acc.hi, bin_box[a][b].hi);
                count += bin_count[a][b];
                if (count == 0 || right_count[b + 1] == 0) continue;
                const double cost = acc.half_area() * blocks(count) + right_area[b + 1] * blocks(right_count[b + 1]);
                if (cost < best_cost) {
                    best_cost = cost;
                    best_axis = a;
                    best_bin = b;
                }
            }
        }

        // A leaf when that is no dearer than the best split. Up to a block
        // of objects is always a leaf. The two parts of a split become
        // children of one wide node, whose visit stands for about three
        // binary levels: half a block test per binary node. So up to two
        // blocks make a leaf (which tests both) only where the best split
        // separates them badly, as the overlapping boxes of long thin
        // triangles do.
        const double area = box.half_area();
        if (n <= static_cast<uint32_t>(WIDE_BLOCK) ||
            (n <= static_cast<uint32_t>(WIDE_LEAF_MAX) && (best_axis < 0 || area * blocks(n) <= best_cost + 0.5 * area))) {
            make_leaf(index, first, end);
            return index;
        }

        uint32_t mid;
        if (best_axis < 0 || depth >= MAX_DEPTH) {
            // No spread to split by (or a tree grown too deep): halves.
            mid = first + n / 2;
            const int a = widest(centres);
            std::nth_element(items_.begin() + first, items_.begin() + mid, items_.begin() + end,
                             [a](const BuildItem& x, const BuildItem& y) {
                                 return x.f[6 + a] < y.f[6 + a];
                             });
        } else {
            const int a = best_axis;
            const auto it = std::partition(items_.begin() + first, items_.begin() + end, [&](const BuildItem& x) {
                alignas(16) int32_t bin[4];
                bins_of(x, bin);
                return bin[a] <= best_bin;
            });
            mid = static_cast<uint32_t>(it - items_.begin());
            if (mid == first || mid == end) mid = first + n / 2;
        }
        build_binary(first, mid, depth + 1);
        const int32_t right = build_binary(mid, end, depth + 1);
        binary_[static_cast<size_t>(index)].link = static_cast<uint32_t>(right);
        return index;
    }

    // Objects cost by the blocks they fill: a block's objects are tested
    // together, at about the price of one.
    static double blocks(uint32_t count) { return static_cast<double>(leaf_blocks(count)); }

    static int widest(const BuildBox& b) {
        int a = 0;
        for (int i = 1; i < 3; ++i)
            if (static_cast<double>(b.high(i)) - b.low(i) > static_cast<double>(b.high(a)) - b.low(a)) a = i;
        return a;
    }

    // A leaf holds objects of one kind: a mixed range becomes a node over
    // the first kind's objects and the rest.
    void make_leaf(int32_t index, uint32_t first, uint32_t end) {
        const LeafKind kind = items_[first].kind;
        const auto it = std::partition(items_.begin() + first, items_.begin() + end,
                                       [kind](const BuildItem& x) { return x.kind == kind; });
        uint32_t mid = static_cast<uint32_t>(it - items_.begin());
        // More than a leaf holds (only halving makes such a range) is halved.
        if (mid == end && end - first > static_cast<uint32_t>(WIDE_LEAF_MAX)) mid = first + (end - first) / 2;
        if (mid == end) {
            BinaryNode& node = binary_[static_cast<size_t>(index)];
            node.link = first;
            node.count = static_cast<uint16_t>(end - first);
            node.kind = kind;
            return;
        }
        build_binary(first, mid, MAX_DEPTH);
        const int32_t right = build_binary(mid, end, MAX_DEPTH);
        binary_[static_cast<size_t>(index)].link = static_cast<uint32_t>(right);
    }

    bool is_leaf(int32_t b) const { return binary_[static_cast<size_t>(b)].count > 0; }
    static int32_t left_of(int32_t b) { return b + 1; }
    int32_t right_of(int32_t b) const { return static_cast<int32_t>(binary_[static_cast<size_t>(b)].link); }

    // The binary tree becomes wide nodes the cheapest way by the surface
    // area cost (a search enters a box about as often as its area says):
    // for every binary node, the least cost at which it stands as up to j
    // children of a wide node, j = 1 to 8: whole (a leaf, or a wide node of
    // its own, whose eight places its two halves share), or as its two
    // halves sharing the j places. A wide node's visit costs as much as a
    // block's test. Returns the costs for j = 1 to 8 and keeps, per node
    // and j, how the places are shared (left | right << 4, 0 for whole),
    // and how a wide node of its own shares its eight.
    using PlaceCosts = std::array<double, WIDE_CHILDREN>;
    PlaceCosts collapse(int32_t b) {
        const BinaryNode& node = binary_[static_cast<size_t>(b)];
        const double area = node.box().half_area();
        uint8_t* places = &places_[WIDE_CHILDREN * static_cast<size_t>(b)];
        PlaceCosts cost;
        if (is_leaf(b)) {
            cost.fill(area * blocks(node.count));
            return cost;
        }
        const PlaceCosts left = collapse(left_of(b)), right = collapse(right_of(b));
        double inner = std::numeric_limits<double>::infinity();
        for (int k = 1; k < WIDE_CHILDREN; ++k) {
            const double c = left[k - 1] + right[WIDE_CHILDREN - k - 1];
            if (c < inner) {
                inner = c;
                own_places_[static_cast<size_t>(b)] = static_cast<uint8_t>(k | (WIDE_CHILDREN - k) << 4);
            }
        }
        cost[0] = area + inner;
        places[0] = 0;
        for (int j = 2; j <= WIDE_CHILDREN; ++j) {
            cost[j - 1] = cost[j - 2];
            places[j - 1] = places[j - 2];
            for (int k = 1; k < j; ++k) {
                const double c = left[k - 1] + right[j - k - 1];
                if (c < cost[j - 1]) {
                    cost[j - 1] = c;
                    places[j - 1] = static_cast<uint8_t>(k | (j - k) << 4);
                }
            }
        }
        return cost;
    }

    // The children of the wide node made from binary node b.
    int wide_children(int32_t b, int32_t* children) const {
        int count = 0;
        if (is_leaf(b)) {
            children[count++] = b;
            return count;
        }
        const uint8_t own = own_places_[static_cast<size_t>(b)];
        gather(left_of(b), own & 15, children, count);
        gather(right_of(b), own >> 4, children, count);
        return count;
    }
    void gather(int32_t b, int j, int32_t* children, int& count) const {
        const uint8_t share = places_[WIDE_CHILDREN * static_cast<size_t>(b) + static_cast<size_t>(j - 1)];
        if (share == 0) {
            children[count++] = b;
            return;
        }
        gather(left_of(b), share & 15, children, count);
        gather(right_of(b), share >> 4, children, count);
    }
    size_t wide_nodes(int32_t b) const {
        int32_t children[WIDE_CHILDREN];
        const int count = wide_children(b, children);
        size_t n = 1;
        for (int i = 0; i < count; ++i)
            if (!is_leaf(children[i])) n += wide_nodes(children[i]);
        return n;
    }

    // The wide node at `at` from binary node b.
    void fill_wide(size_t at, int32_t b) {
        int32_t children[WIDE_CHILDREN];
        const int count = wide_children(b, children);

        WideNode wide;
        for (int i = 0; i < WIDE_CHILDREN; ++i) {
            for (int a = 0; a < 3; ++a) {
                wide.bounds[a][i] = std::numeric_limits<float>::infinity();
                wide.bounds[3 + a][i] = -std::numeric_limits<float>::infinity();
            }
            wide.child[i] = leaf_child(LeafKind::objects, 0, 1);
        }
        // Leaves first, so that their slots are numbered in the order a
        // search reaches them; then the inner nodes, depth first.
        size_t inner_at[WIDE_CHILDREN];
        for (int i = 0; i < count; ++i) {
            const BinaryNode& c = binary_[static_cast<size_t>(children[i])];
            for (int a = 0; a < 3; ++a) {
                wide.bounds[a][i] = c.f[a];
                wide.bounds[3 + a][i] = c.f[3 + a];
            }
            if (is_leaf(children[i])) {
                wide.child[i] = plan_leaf(c);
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
    std::vector<uint32_t> order_;  // the items' leaves, once the split is done
    std::vector<BinaryNode> binary_;
    std::vector<uint8_t> places_, own_places_;  // see collapse
    // A planned leaf: its items in order_, of one kind.
    struct LeafRun {
        uint32_t first;
        uint16_t count;
        LeafKind kind;
    };
    std::vector<LeafRun> runs_;
    size_t next_slot_ = 0, sphere_blocks_ = 0, triangle_blocks_ = 0;
    double extent_ = 0.0;
};

}  // namespace

namespace wide_detail {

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

namespace {

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool same_bits(const Vector3& a, const Vector3& b) {
    return same_bits(a.x, b.x) && same_bits(a.y, b.y) && same_bits(a.z, b.z);
}

}  // namespace

// Shading reads of a hit its point, its depth and its object, and of the
// object only its texture, its type bits, its no_shadow flag and its normal
// at the point (render/shading.cpp, render/optics.cpp), so two objects that
// agree on all of these give the same colour at the same point, with the
// same statistics. Proven here for the two kinds the tree tests itself:
//
// - plain spheres with the same texture, type bits and no_shadow, and the
//   same centre and radius to the bit (the same sphere twice): the normal is
//   (P - centre) / radius.
// - flat triangles with the same texture, type bits and no_shadow, whose
//   flat normals N (the same at every point) are alike in one of three ways:
//   1. the same bits;
//   2. with a plain texture that modifies no normal: the same bits once
//      turned to face the ray. Shading does that first (N becomes -N where
//      N . D > 0) and reads nothing else of N;
//   3. with a plain texture that modifies no normal and whose layers neither
//      reflect nor have highlights, and which does not refract: the same
//      values once turned (zeros of either sign alike, as a flat normal made
//      by a cross product has them). Such a normal is read only by the
//      products N . L with the light directions, which are compared with 0
//      and taken absolute: the same value either way, whatever the signs of
//      its zero terms.
//   The sign of N . D that turns the normal is the same in shading (the same
//   product), and it is never 0 on a hit (a ray that parallel to a triangle
//   does not hit it).
bool shade_alike(const WideBvh& tree, const uint32_t* slots, int count, const Vector3& direction) {
    const SceneObject& first = *tree.leaf_objects[slots[0]];
    const Texture* texture = first.texture.get();
    const auto faced = [&direction](const Vector3& n) { return dot(n, direction) > 0.0 ? -n : n; };
    // 2. and 3.: what shading may do with a normal of this texture.
    const bool unbumped = !texture || (texture->kind == TextureKind::plain && !texture->normal);
    const auto dot_products_only = [texture] {
        if (!texture) return true;
        const Finish* top = texture->finish.get();
        if (top && top->refraction > 0.0) return false;
        for (const Texture* layer = texture; layer; layer = layer->next_layer.get()) {
            const Finish* f = layer->finish.get();
            if (f && (f->reflection != 0.0 || f->phong > 0.0 || f->specular > 0.0)) return false;
        }
        return true;
    };
    int level = 1;
    for (int i = 1; i < count; ++i) {
        const SceneObject& other = *tree.leaf_objects[slots[i]];
        if (other.texture.get() != texture || other.type != first.type || other.no_shadow != first.no_shadow)
            return false;
        if (typeid(other) != typeid(first)) return false;
        if (typeid(first) == typeid(Triangle)) {
            const Vector3& a = static_cast<const Triangle&>(first).normal_vector;
            const Vector3& b = static_cast<const Triangle&>(other).normal_vector;
            if (same_bits(a, b)) continue;
            if (!unbumped) return false;
            const Vector3 fa = faced(a), fb = faced(b);
            if (same_bits(fa, fb)) {
                level = std::max(level, 2);
                continue;
            }
            if (!(fa.x == fb.x && fa.y == fb.y && fa.z == fb.z)) return false;
            level = 3;
        } else if (typeid(first) == typeid(Sphere)) {
            const auto& a = static_cast<const Sphere&>(first);
            const auto& b = static_cast<const Sphere&>(other);
            if (a.trans || b.trans || !same_bits(a.center, b.center) || !same_bits(a.radius, b.radius)) return false;
        } else {
            return false;
        }
    }
    return level < 3 || dot_products_only();
}

namespace sse {
#include "render/wide_search.inc"
}  // namespace sse

}  // namespace wide_detail

std::unique_ptr<WideBvh> build_wide_bvh(const ObjectList& objects) {
    auto tree = std::make_unique<WideBvh>();
    tree->objects = &objects;
    WideBuilder builder(*tree, objects.size());
    for (const ObjectPtr& object : objects)
        if (const SceneObject* leaf = slab_leaf_of(*object)) builder.add(*leaf);
    builder.build();
    return tree;
}

namespace {

// The searches of the instruction set the processor has, chosen once.
bool use_avx2() {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}

}  // namespace

bool wide_intersect(const WideBvh& tree, const Ray& ray, Intersection& best, const SceneObject** object,
                    TraceContext& ctx) {
    return use_avx2() ? wide_detail::avx2::nearest_hit(tree, ray, best, object, ctx)
                      : wide_detail::sse::nearest_hit(tree, ray, best, object, ctx);
}

// Shadows

void wide_shadow_test(const WideBvh& tree, int light_index, double distance, const Ray& light_ray,
                      Colour& light_colour, TraceContext& ctx) {
    if (tree.all_opaque) {
        using wide_detail::Blocker;
        uint32_t slot = 0;
        {
            const Blocker blocker = use_avx2()
                                        ? wide_detail::avx2::opaque_blocker(tree, light_ray, distance, slot, ctx)
                                        : wide_detail::sse::opaque_blocker(tree, light_ray, distance, slot, ctx);
            switch (blocker) {
                case Blocker::none:
                    ++ctx.stats.shadow_ray_tests;
                    return;
                case Blocker::found:
                    // As the filter of an opaque surface leaves it; the
                    // blocker met is the one to try first next time.
                    ++ctx.stats.shadow_ray_tests;
                    ++ctx.stats.blocking_objects_found;
                    light_colour = Colour();
                    if (ctx.shadow_cache.size() <= static_cast<size_t>(light_index))
                        ctx.shadow_cache.resize(static_cast<size_t>(light_index) + 1, nullptr);
                    ctx.shadow_cache[static_cast<size_t>(light_index)] = tree.leaf_objects[slot];
                    return;
                case Blocker::unsure:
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
