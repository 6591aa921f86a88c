#pragma once
// What the wide tree's builder and its searches (one per instruction set)
// share: the encoding of leaves in a child reference, rounding to single
// precision, and the searches each instruction set provides.
#include <cfloat>
#include <cstdint>
#include <cstring>

#include "core/intersection.h"
#include "core/object.h"
#include "core/ray.h"
#include "core/trace_context.h"
#include "core/vector.h"
#include "render/wide_bvh.h"

namespace orv {

struct BoundingSlabs;

namespace wide_detail {

inline double component(const Vector3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

// Boxes reaching beyond this in any direction are not put in the tree (an
// unbounded object has 5e29), and rays starting beyond it are handed to the
// slab search: single precision could not follow them.
constexpr double BOX_LIMIT = 1e18;

// A leaf in a child reference: ~(index << 4 | (count - 1) << 2 | static_cast<uint32_t>(kind)),
// where the index is that of a sphere or triangle block, or the first of
// `count` consecutive leaf slots of objects tested through their records.
enum class LeafKind : uint8_t { spheres = 0, triangles = 1, objects = 2 };
inline int32_t leaf_child(LeafKind kind, uint32_t index, uint32_t count) {
    return ~static_cast<int32_t>(index << 4 | (count - 1) << 2 | static_cast<uint32_t>(kind));
}
inline LeafKind leaf_kind(int32_t child) { return static_cast<LeafKind>(static_cast<uint32_t>(~child) & 3u); }
inline uint32_t leaf_index(int32_t child) { return static_cast<uint32_t>(~child) >> 4; }
inline uint32_t leaf_count(int32_t child) { return (static_cast<uint32_t>(~child) >> 2 & 3u) + 1; }

// The next float towards +infinity and towards -infinity (finite input).
inline float next_up(float f) {
    if (f == 0.0f) return FLT_TRUE_MIN;
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    bits += f > 0.0f ? 1 : -1;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
inline float next_down(float f) { return -next_up(-f); }

// The float nearest below (above) a double, or equal to it.
inline float round_down(double v) {
    float f = static_cast<float>(v);
    if (static_cast<double>(f) > v) f = next_down(f);
    return f;
}
inline float round_up(double v) {
    float f = static_cast<float>(v);
    if (static_cast<double>(f) < v) f = next_up(f);
    return f;
}

// The slab tree over the wide tree's objects, built the first time a search
// hands a ray over to it.
const BoundingSlabs& slabs_for_handover(const WideBvh& tree);

// What the shadow query of an opaque tree found (render/wide_search.inc).
enum class Blocker { none, found, unsure };

// The searches, once per instruction set.
namespace sse {
bool nearest_hit(const WideBvh& tree, const Ray& ray, Intersection& best, const SceneObject** object,
                 TraceContext& ctx);
Blocker opaque_blocker(const WideBvh& tree, const Ray& light_ray, double distance, uint32_t& slot,
                       TraceContext& ctx);
}  // namespace sse
namespace avx2 {
bool nearest_hit(const WideBvh& tree, const Ray& ray, Intersection& best, const SceneObject** object,
                 TraceContext& ctx);
Blocker opaque_blocker(const WideBvh& tree, const Ray& light_ray, double distance, uint32_t& slot,
                       TraceContext& ctx);
}  // namespace avx2

}  // namespace wide_detail
}  // namespace orv
