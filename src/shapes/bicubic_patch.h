#pragma once
// The bicubic patch: a Bezier surface over 4 x 4 control points, open (no
// inside), rendered as pairs of triangles over sub-patches that are flat
// enough. Type 0 subdivides afresh for every ray; type 1 builds a tree of
// sub-patches with bounding spheres once, when the patch is set up, and
// walks it for every ray. Either way a hit carries a normal interpolated
// from the true surface normals at the triangle's corners.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/object.h"
#include "orvane/host.h"
#include "texture/texture.h"  // SceneObject holds its Texture

namespace orv {

using orvane::Host;

// The subdivision depth a scene may ask for along u or along v. A tree at
// depth 10 in both already holds a million leaves; deeper ones would
// exhaust memory (type 1) or time (type 0) long before they looked better.
constexpr int MAX_PATCH_STEPS = 10;

using ControlNet = Vector3[4][4];  // P[i][j]: i along u, j along v

// A leaf's parameter range and the corners P[0][0], P[0][3], P[3][3],
// P[3][0] of its sub-patch.
struct BezierVertices {
    float ua, ub, va, vb;
    Vector3 corners[4];
};

// One node of the type 1 tree. The tree is stored flat: an interior node's
// children are `child_count` consecutive nodes from `first`; a leaf's
// `first` indexes the leaf table.
struct BezierNode {
    static constexpr uint32_t INTERIOR = 0;
    static constexpr uint32_t LEAF = 1;
    uint32_t kind = LEAF;
    uint32_t child_count = 0;
    uint32_t first = 0;
    Vector3 center;
    double radius_squared = 0.0;
};

struct BezierTree {
    std::vector<BezierNode> nodes;  // nodes[0] is the root
    std::vector<BezierVertices> leaves;
};

class BicubicPatch : public SceneObject {
public:
    BicubicPatch();

    bool all_intersections(const Ray& ray, IStack& stack, TraceContext& ctx) const override;
    // An open surface: nothing is inside.
    bool inside(const Vector3& point, TraceContext& ctx) const override;
    // Never used: every hit carries its own normal. (1, 0, 0).
    Vector3 normal(const Vector3& point, TraceContext& ctx) const override;
    ObjectPtr copy() const override;
    void transform(const Transform& t) override;
    // Does nothing (the parser warns).
    void invert() override;

    int patch_type = -1;  // 0 per-ray subdivision, 1 precomputed tree
    int u_steps = 0;      // greatest subdivision depth along u
    int v_steps = 0;      // greatest subdivision depth along v
    ControlNet control_points{};
    double flatness = 0.0;
    // With the debug option, the host of the run that read the patch: a
    // sub-patch whose flatness plane cannot be made is reported on its
    // standard output. Null without the option.
    Host* debug_host = nullptr;
    // The depth every net of the patch is cut to, set by setup_bicubic_patch:
    // the deepest cut the flatness rule asks for anywhere on the patch.
    // Cutting every net alike makes neighbouring sub-patches share their
    // edge points exactly, so they meet without a crack and with the same
    // normals along the edge; a patch cut deeper in one corner than beside
    // it would leave a sliver open between the finer edge and the coarser
    // one, and a jump in the interpolated normal.
    int cut_depth = 0;
    // Built by setup_bicubic_patch for type 1; read-only while rendering.
    std::unique_ptr<BezierTree> patch_tree;
};

// A patch with the creation defaults ("bicubic patch" on out of memory).
std::unique_ptr<BicubicPatch> create_bicubic_patch();

// Type 1: replaces the tree by one built over u 0..1, v 0..1. Type 0: no
// tree. Run after the points are read and after every change of them.
void setup_bicubic_patch(BicubicPatch& patch);

// The flatness measure of a net: the largest distance of its points from
// the plane through three of its corners, or -1 when no plane can be made
// (reported on the standard output with `debug`).
double determine_subpatch_flatness(const ControlNet& net, Host* debug = nullptr);

// The surface point and the unit surface normal ((1, 0, 0) where the
// tangents are parallel) of the patch at (u, v).
Vector3 bezier_point(const ControlNet& net, double u, double v);
Vector3 bezier_normal(const ControlNet& net, double u, double v);

}  // namespace orv
