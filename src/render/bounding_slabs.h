#pragma once
// Bounding slabs: the scene's top-level objects grouped into a tree of
// axis-aligned boxes, searched best first. Leaves are the objects (a light
// source by its looks-like shape; a light without one stays out of the
// tree), inner nodes ("composites") hold up to four members and the box
// that encloses them.
//
// The build sorts the entries by their box centres along the axis of the
// widest spread and halves them until at most four remain, one level per
// pass, until a pass makes a single composite: the root. A search visits
// boxes in the order the ray enters them, through a min-heap on the entry
// distance, and stops at the first box that starts beyond the nearest hit
// found so far. The heap grows as a search needs (a dense field of
// overlapping objects may queue thousands of boxes on one ray); it lives in
// the trace context and is reused by every search of the thread.
//
// Layout: composites are not scene objects. Each node keeps its members'
// boxes side by side (four lower corners, four extents, per axis), so that
// testing the members of one node reads one small contiguous block; plain
// spheres (no transform, bounds or clips) keep their centre and squared
// radius in the tree itself, so their test reads 32 bytes instead of the
// object record. Nodes are stored breadth first from the root (index 0)
// and the leaves in the order their nodes name them, so the members one
// search tests together lie side by side.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/intersection.h"
#include "core/object.h"
#include "core/ray.h"
#include "core/trace_context.h"
#include "core/vector.h"

namespace orv {

struct WideBvh;

// Threshold on the entries (objects and composites together) from which
// the tree is used; the option "+MB" sets it.
constexpr int DEFAULT_SLAB_THRESHOLD = 25;

// Members per composite.
constexpr int SLAB_MEMBERS = 4;

// Boxes whose far side lies below this distance along the ray are behind it.
constexpr double SLAB_BEHIND_TOLERANCE = 0.00001;

// A reference to a member: a composite, a plain sphere or any other object,
// in the low two bits, and its index in the matching array above them.
enum class SlabRefKind : uint32_t { composite = 0, sphere = 1, object = 2 };
inline uint32_t slab_ref(SlabRefKind kind, uint32_t index) { return index << 2 | static_cast<uint32_t>(kind); }
inline SlabRefKind slab_ref_kind(uint32_t ref) { return static_cast<SlabRefKind>(ref & 3u); }
inline uint32_t slab_ref_index(uint32_t ref) { return ref >> 2; }

struct alignas(64) SlabNode {
    // Member boxes [lower, lower + lengths], per axis, member by member.
    double lower[3][SLAB_MEMBERS];
    double lengths[3][SLAB_MEMBERS];
    uint32_t member[SLAB_MEMBERS];
    uint16_t member_count = 0;
};

// A plain sphere's geometry (the object to name in a hit is kept apart, in
// BoundingSlabs::sphere_objects, as only a hit needs it).
struct alignas(32) SphereLeaf {
    Vector3 center;
    double radius_squared;
};

struct BoundingSlabs {
    std::vector<SlabNode> nodes;
    std::vector<SphereLeaf> spheres;
    std::vector<const SceneObject*> sphere_objects;  // one per sphere leaf
    std::vector<const SceneObject*> objects;  // leaves tested through intersect_object
    uint32_t root = 0;                        // a composite reference
    Vector3 root_lower = UNBOUNDED_LOWER;
    Vector3 root_lengths = UNBOUNDED_LENGTHS;
    // Objects that took part plus composites built: what the threshold is
    // compared with.
    unsigned entry_count = 0;
    unsigned composite_count = 0;
    // The wide tree (render/wide_bvh.h) when the run searches it ("+MA"):
    // the nodes above are then left empty and entry_count is what a slab
    // tree over the same objects would hold, so that the threshold means
    // the same for both.
    std::shared_ptr<const WideBvh> wide;
};

// Why a build failed; the driver reports it with the scene language's error
// ("Too many primitives\n").
struct SlabBuildFailure {
    const char* message;
};

// The tree over the objects (a light by its looks-like object, a light
// without one not at all). Throws SlabBuildFailure, or std::bad_alloc when
// memory runs out. An empty list gives a root without members.
BoundingSlabs build_slabs(const ObjectList& objects);

// The entries (objects and composites) build_slabs makes from this many
// objects taking part: the passes halve every range of more than four, so
// the count depends on the number alone.
unsigned slab_entry_count(size_t leaves);

// The accelerator of a run: the wide tree when wide_tree is set, else the
// slab tree. The same failures as build_slabs ("Too many primitives\n"
// where a slab tree over the objects would overflow its reference array).
BoundingSlabs build_accelerator(const ObjectList& objects, bool wide_tree);

// The leaf object a list entry contributes to the tree: the object itself,
// a light's looks-like object, or none for a light without one.
const SceneObject* slab_leaf_of(const SceneObject& object);

// The ray as every box test of one search needs it.
struct SlabRay {
    double origin[3];
    double inverse[3];  // 1 / component where it is not 0
    bool nonzero[3];
    bool positive[3];

    SlabRay() = default;
    explicit SlabRay(const Ray& ray);
};

// The slab test of one box as the search makes it for a member: false when
// the box is rejected, else true with the entry distance it would be queued
// by (bit for bit the search's key).
bool slab_box_key(const Vector3& lower, const Vector3& lengths, const SlabRay& ray, double& key);

// Whether the tree is worth using: at least `threshold` entries, compared
// as unsigned numbers (a negative threshold is never reached).
inline bool slabs_in_use(const BoundingSlabs& slabs, int threshold) {
    return slabs.entry_count >= static_cast<unsigned>(threshold);
}

// The nearest hit closer than best.depth (the caller's limit): copied into
// best, with the leaf object that was hit (a light's looks-like object
// stands for the light) in *object when object is given. Counts every shape
// test the search makes, in its order. The equal depth of a later leaf does
// not replace a hit.
bool slab_intersect(const BoundingSlabs& slabs, const Ray& ray, Intersection& best, const SceneObject** object,
                    TraceContext& ctx);

// The point shadow test of a light through the tree, after the light's
// cached blocker (if any) failed to block: the nearest hits between the
// point and the light one after another, each blocking object counted and
// its surface filtering the light, until the light is used up or nothing is
// left before it. Hits nearer to the point or to the light than the shadow
// tolerance are passed by, as without slabs. Updates the light's shadow
// cache when a single object blocked the light on its own.
void slab_shadow_test(const BoundingSlabs& slabs, int light_index, double distance, const Ray& light_ray,
                      Colour& light_colour, TraceContext& ctx);

}  // namespace orv
