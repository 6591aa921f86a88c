#pragma once
// The wide tree: the default accelerator ("+MA"). The same leaves as the
// bounding slabs (the scene's top-level objects, a light by its looks-like
// shape, a light without one left out), grouped by the binned surface-area
// heuristic into nodes of eight children whose boxes are kept in single
// precision side by side and tested together. A search walks the tree with
// a stack, nearest child first, and stops at nothing it could miss: every
// box is rounded outward and every box test widened by its rounding error,
// so a node is never rejected where the slab test of any object in it would
// accept the ray. Leaves hold up to eight objects of one kind (one or two
// blocks of four); plain spheres and flat triangles are tested from copies
// of their geometry kept in the tree, all of a leaf at once and lane by
// lane with the very arithmetic of
// their own tests, the others through the object. Shadow rays in a tree of
// opaque objects ask only whether anything lies between the point and the
// light, and stop at the first such hit.
//
// The answer is the slab search's, to the bit:
//
// - The slab search visits boxes in the order of the distance at which the
//   ray enters them and keeps the first of the nearest hits: the object hit
//   nearest wins; of two objects hit at exactly the same depth the one whose
//   own box the ray enters first wins, and of two entered at exactly the same
//   distance the one its priority queue gives first (an order fixed by the
//   whole history of the queue). Without slabs the earlier object of the
//   scene list wins such a tie.
// - The wide search finds the nearest depth and every object hit at exactly
//   that depth, then settles the winner by the slab rule where the rule is
//   plain: the one tied object whose box entry lies before every other's
//   wins, provided no other hit lies before the winner's box entry (in the
//   slab search that hit would end the search before the winner's box is
//   opened). Everything the rule leaves open (two tied objects entered at
//   the same distance, a winner whose box the ray enters behind the hit or
//   within rounding of another hit, a ray too large for single precision)
//   is answered by the slab search itself, over a slab tree built the first
//   time it is needed. Both searches count their tests.
// - Where only the hit is asked for (not the leaf, which a shadow test keeps
//   in its light's cache) and every tied leaf shades the point alike to the
//   last bit (wide_detail::shade_alike: the same sphere twice, or coplanar
//   flat triangles of one texture whose normals face the ray alike), any of
//   them gives the picture the slab search's gives: the one whose box the ray
//   enters first is reported, and only the two conditions on other hits
//   above remain.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/colour.h"
#include "core/intersection.h"
#include "core/object.h"
#include "core/ray.h"
#include "core/trace_context.h"
#include "core/vector.h"

namespace orv {

struct BoundingSlabs;

// Children per node (tested eight at a time with AVX2, four at a time
// without).
constexpr int WIDE_CHILDREN = 8;
// Plain spheres and flat triangles are kept in blocks of this many, tested
// together.
constexpr int WIDE_BLOCK = 4;
// Most objects in one leaf: up to two blocks, whose tests run side by side.
constexpr int WIDE_LEAF_MAX = 8;

// Node boxes per axis, child by child, as [lower, upper] in single
// precision. A child is another node (child >= 0) or a leaf (child < 0; see
// wide_bvh_detail.h): up to eight plain spheres, up to eight flat
// triangles, or up to eight other objects. Unused children have an empty box (lower
// above upper) that no ray enters.
struct alignas(32) WideNode {
    // Rows 0-2: lower x, y, z; rows 3-5: upper x, y, z.
    float bounds[6][WIDE_CHILDREN];
    int32_t child[WIDE_CHILDREN];
};

// Up to four plain spheres (no transform, bounds or clips), lane by lane,
// tested together; unused lanes hold a sphere no ray meets.
struct alignas(32) SphereBlock {
    double center_x[4], center_y[4], center_z[4], radius_squared[4];
    uint32_t slot[4];  // their leaf slots
};

// Up to four flat triangles without bounds or clips, lane by lane: the
// plane and the corners' coordinates on the two axes other than the
// dominant one (u is x or y, v is y or z), in the order their own test
// reads them. Unused lanes hold a triangle parallel to every ray.
struct alignas(32) TriangleBlock {
    double normal_x[4], normal_y[4], normal_z[4], plane_offset[4];
    double corner_u[3][4], corner_v[3][4];
    uint8_t u_is_y[4], v_is_z[4];
    uint32_t slot[4];
};

struct WideBvh {
    std::vector<WideNode> nodes;  // the root is node 0 (when there is a node)
    // Per leaf slot: the object a hit names (a light's looks-like object
    // stands for the light).
    std::vector<const SceneObject*> leaf_objects;
    std::vector<SphereBlock> spheres;
    std::vector<TriangleBlock> triangles;
    // Objects whose box is unbounded, or too large or not a number in some
    // direction: tested through their records by every search, in list
    // order, before the tree.
    std::vector<uint32_t> unbounded;  // leaf slots
    bool has_root = false;
    // Every leaf casts a shadow and lets no light through anywhere (a plain
    // texture whose first layer's pigment filters nothing, and which is the
    // object a hit names): a shadow ray is then blocked by any hit between
    // the point and the light, whichever is nearest.
    bool all_opaque = false;

    // The slab tree over the same objects, for what the wide search hands
    // over to the slab search; built the first time it is needed.
    const ObjectList* objects = nullptr;
    mutable std::once_flag slabs_built;
    mutable std::unique_ptr<BoundingSlabs> slabs;
    ~WideBvh();
};

// The tree over the objects as build_slabs takes them. Throws std::bad_alloc
// when memory runs out.
std::unique_ptr<WideBvh> build_wide_bvh(const ObjectList& objects);

// The slab search's answer (bounding_slabs.h, slab_intersect) through the
// wide tree: the nearest hit closer than best.depth, copied into best, the
// leaf object in *object when object is given.
bool wide_intersect(const WideBvh& tree, const Ray& ray, Intersection& best, const SceneObject** object,
                    TraceContext& ctx);

// The slab shadow test's answer (slab_shadow_test) through the wide tree,
// after the light's cached blocker failed to block. When every leaf is
// opaque, one query that stops at the first hit between the point and the
// light answers it; otherwise the nearest hits are taken one after another
// as the slab test takes them, each filtering the light.
void wide_shadow_test(const WideBvh& tree, int light_index, double distance, const Ray& light_ray,
                      Colour& light_colour, TraceContext& ctx);

}  // namespace orv
