#include "shapes/bicubic_patch.h"

#include <algorithm>
#include <new>

#include "core/record_allocation.h"
#include "core/run_exit.h"
#include "core/trace_context.h"
#include "platform/host.h"

namespace orv {

namespace {

// Sub-patch ranges, corners included, as the tree and the per-ray walk pass them.
struct ParamRange {
    // The ranges serve only to find normals at the corners; the corner positions come from the cut
    // nets.
    double ua, ub, va, vb;
};

// De Casteljau at 0.5 along one direction of four points.
void split_four(const Vector3& a0, const Vector3& a1, const Vector3& a2, const Vector3& a3, Vector3 first[4],
                Vector3 second[4]) {
    // Repeated midpoints give both halves. For the values 0, 0, 8, 8 they are a = 0, d = 4, g = 8,
    // then b = 2, e = 6, then m = 4, so the halves are 0, 0, 2, 4 and 4, 6, 8, 8. m lies on the
    // curve and ends one half and starts the other, so the halves meet exactly.
    const Vector3 a = (a0 + a1) * 0.5;
    const Vector3 d = (a1 + a2) * 0.5;
    const Vector3 g = (a2 + a3) * 0.5;
    const Vector3 b = (a + d) * 0.5;
    const Vector3 e = (d + g) * 0.5;
    const Vector3 m = (b + e) * 0.5;
    first[0] = a0, first[1] = a, first[2] = b, first[3] = m;
    second[0] = m, second[1] = e, second[2] = g, second[3] = a3;
}

// Halves along u: each column j (points P[0..3][j]).
void split_u(const ControlNet& net, ControlNet& low, ControlNet& high) {
    for (int j = 0; j < 4; ++j) {
        // The points of a column are not adjacent in the net, so the halves are collected here and
        // then spread over the rows.
        Vector3 f[4], s[4];
        split_four(net[0][j], net[1][j], net[2][j], net[3][j], f, s);
        for (int i = 0; i < 4; ++i) low[i][j] = f[i], high[i][j] = s[i];
    }
}

// Halves along v: each row i (points P[i][0..3]).
void split_v(const ControlNet& net, ControlNet& low, ControlNet& high) {
    // The rows are written in place, so low and high must not be the net itself: the last point of
    // a row would be overwritten before it is copied.
    for (int i = 0; i < 4; ++i) split_four(net[i][0], net[i][1], net[i][2], net[i][3], low[i], high[i]);
}

// The center is the mean of the 16 points (1/16 = 0.0625), and the radius reaches the farthest
// one. A Bezier surface stays within the convex hull of its control points, so the sphere holds
// the piece and its triangles, though it need not be the smallest such sphere.
void bounding_sphere(const ControlNet& net, Vector3& center, double& radius_squared) {
    Vector3 sum;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) sum += net[i][j];
    center = sum * 0.0625;
    radius_squared = 0.0;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            const Vector3 d = net[i][j] - center;
            radius_squared = std::max(radius_squared, dot(d, d));
        }
}

// The line through the sphere, not only the ray: a sphere behind the origin
// counts as touched when the line passes through it.
bool ray_touches_sphere(const Ray& ray, const Vector3& center, double radius_squared) {
    const Vector3 v = center - ray.origin;
    const double distance_squared = dot(v, v);
    // An origin inside the sphere touches it whatever the direction.
    if (distance_squared < radius_squared) return true;
    const double s = dot(v, ray.direction);
    const double s2 = s * s;
    // The origin is then the point of the line nearest to the center, and it was just found to be
    // outside.
    if (s2 == 0.0) return false;
    // Pythagoras gives the squared distance from the center to the line, for a direction of unit
    // length. With v = (3, 4, 0) and direction (1, 0, 0) it is 25 - 9 = 16, so a squared radius of
    // 17 is touched and one of 16 is not.
    return distance_squared - s2 < radius_squared;
}

double flatness_measure(const ControlNet& net, Host* debug) {
    const Vector3 a = net[0][0];
    Vector3 b = net[0][3];
    if (length(a - b) < 1e-5) b = net[3][3];
    const Vector3 c = net[3][0];
    if (length(a - b) < 1e-5 || length(b - c) < 1e-5) return -1.0;

    Vector3 n = cross(a - b, c - b);
    const double len = length(n);
    if (len < 1e-10) {
        if (debug) {
            debug->write_stdout("Subpatch normal failed in determine_subpatch_flatness\n");
            debug->flush_stdout();
        }
        return -1.0;
    }
    n = n / len;
    const double d = -dot(n, a);
    double largest = 0.0;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) largest = std::max(largest, std::fabs(dot(n, net[i][j]) + d));
    return largest;
}

bool net_is_flat(const ControlNet& net, double flatness, Host* debug) {
    const double f = flatness_measure(net, debug);
    return f >= 0.0 && f < flatness;
}

// A net is cut no further when it is flat or the depth limits are reached.
// Flatness comes first, so with debugging on a net without a flatness plane
// is reported at the depth limit too; without debugging the measure is not
// needed there.
bool ends_here(const ControlNet& net, double flatness, bool may_cut, Host* debug) {
    if (!may_cut && !debug) return true;
    return net_is_flat(net, flatness, debug) || !may_cut;
}

// Bernstein weights and their derivatives at s.
void bernstein(double s, double w[4], double dw[4]) {
    // At s = 0.5 the weights are 0.125, 0.375, 0.375, 0.125, with sum 1, and the derivatives are
    // -0.75, -0.75, 0.75, 0.75, with sum 0.
    const double t = 1.0 - s;
    w[0] = t * t * t;
    w[1] = 3.0 * s * t * t;
    w[2] = 3.0 * s * s * t;
    w[3] = s * s * s;
    dw[0] = -3.0 * t * t;
    dw[1] = 3.0 * t * t - 6.0 * s * t;
    dw[2] = 6.0 * s * t - 3.0 * s * s;
    dw[3] = 3.0 * s * s;
}

// Ray against one triangle with parameter pairs at its corners; pushes the
// hit with its interpolated normal when it lies inside the patch's clip list.
bool triangle_hit(const Ray& ray, const BicubicPatch& patch, const Vector3& v0, const Vector3& v1,
                  const Vector3& v2, const double uv[3][2], IStack& stack, TraceContext& ctx) {
    const Vector3 e1 = v1 - v0;
    const Vector3 e2 = v2 - v0;
    Vector3 n = cross(e1, e2);
    const double nn = dot(n, n);
    // nn is the square of twice the triangle's area. Triangles that have shrunk to a line or a
    // point, as at a collapsed patch edge, are dropped before the division.
    if (nn < 1e-10) return false;
    n = n / std::sqrt(nn);

    // Inverse of the matrix with rows e1, e2, n; its columns k0, k1, k2 give
    // the coordinates of a point along e1, e2 and n.
    const double det = dot(e1, cross(e2, n));
    if (det > -1e-10 && det < 1e-10) return false;
    const Vector3 k0 = cross(e2, n) / det;
    const Vector3 k1 = cross(n, e1) / det;
    const Vector3 k2 = cross(e1, e2) / det;

    const double q = dot(ray.direction, k2);
    // The ray runs parallel to the triangle's plane.
    if (std::fabs(q) < 1e-10) return false;
    const double t = dot(v0 - ray.origin, k2) / q;
    // Drops hits behind the origin and those practically at it, such as the surface a ray has just
    // left.
    if (t < 1e-5) return false;

    const Vector3 p = ray.origin + ray.direction * t;
    // The hit is v0 + a * e1 + b * e2, so the corners have weights 1 - a - b, a and b; at the
    // centroid each is 1/3. Points on an edge count as inside, so a ray through the shared
    // diagonal can hit both triangles.
    const double a = dot(p - v0, k0);
    const double b = dot(p - v0, k1);
    if (a < 0.0 || b < 0.0 || a + b > 1.0) return false;
    if (!point_in_clips(p, patch.clip.get(), ctx)) return false;

    // The normals come from the whole patch at its own u and v, not from the cut net, so
    // neighbouring pieces agree at a shared corner and the shading stays smooth across the flat
    // triangles. uv must list its pairs in the order v0, v1, v2.
    const Vector3 n0 = bezier_normal(patch.control_points, uv[0][0], uv[0][1]);
    const Vector3 n1 = bezier_normal(patch.control_points, uv[1][0], uv[1][1]);
    const Vector3 n2 = bezier_normal(patch.control_points, uv[2][0], uv[2][1]);
    Vector3 normal = n0 * (1.0 - a - b) + n1 * a + n2 * b;
    const double len2 = dot(normal, normal);
    // Corner normals can cancel out when blended; a fixed direction then avoids a division by
    // almost zero.
    normal = len2 > 1e-10 ? normal / std::sqrt(len2) : Vector3(1, 0, 0);

    Intersection& hit = stack.next();
    hit.depth = t;
    hit.point = p;
    hit.stored_normal = normal;
    hit.normal_valid = 1;
    hit.object = &patch;
    stack.push_intersection();
    return true;
}

// The two triangles of a sub-patch, pushed as they are found.
int sub_patch_hits(const Ray& ray, const BicubicPatch& patch, const Vector3 corners[4], const ParamRange& r,
                   IStack& stack, TraceContext& ctx) {
    // The pairs follow net_corners: corner 0 is (ua, va), 1 is (ua, vb), 2 is (ub, vb), 3 is (ub,
    // va). Both triangles share the diagonal from 0 to 2. A change to the order there must be made
    // here as well.
    const double first[3][2] = {{r.ua, r.va}, {r.ua, r.vb}, {r.ub, r.vb}};
    const double second[3][2] = {{r.ua, r.va}, {r.ub, r.vb}, {r.ub, r.va}};
    int count = 0;
    if (triangle_hit(ray, patch, corners[0], corners[1], corners[2], first, stack, ctx)) ++count;
    if (triangle_hit(ray, patch, corners[0], corners[2], corners[3], second, stack, ctx)) ++count;
    return count;
}

// The corners run around the edge of the piece. These four control points lie on the surface
// itself, unlike most of the others.
void net_corners(const ControlNet& net, Vector3 corners[4]) {
    corners[0] = net[0][0];
    corners[1] = net[0][3];
    corners[2] = net[3][3];
    corners[3] = net[3][0];
}

// The pieces a net is cut into at one depth, in the order they are visited.
struct Pieces {
    // Only the first count entries of the arrays are filled.
    int count = 0;
    ControlNet nets[4];
    ParamRange ranges[4];
};

// Callers ask for at least one direction, since ends_here stops a net that may not be cut; the
// last branch relies on this and cuts along v. Each range must stay paired with its net: cutting
// 0..1 both ways gives piece 1 the low half of u and the high half of v.
void cut_net(const ControlNet& net, const ParamRange& r, bool along_u, bool along_v, Pieces& out) {
    const double um = (r.ua + r.ub) * 0.5;
    const double vm = (r.va + r.vb) * 0.5;
    if (along_u && along_v) {
        ControlNet low, high;
        split_u(net, low, high);
        split_v(low, out.nets[0], out.nets[1]);
        split_v(high, out.nets[2], out.nets[3]);
        out.ranges[0] = {r.ua, um, r.va, vm};
        out.ranges[1] = {r.ua, um, vm, r.vb};
        out.ranges[2] = {um, r.ub, r.va, vm};
        out.ranges[3] = {um, r.ub, vm, r.vb};
        out.count = 4;
    } else if (along_u) {
        split_u(net, out.nets[0], out.nets[1]);
        out.ranges[0] = {r.ua, um, r.va, r.vb};
        out.ranges[1] = {um, r.ub, r.va, r.vb};
        out.count = 2;
    } else {
        split_v(net, out.nets[0], out.nets[1]);
        out.ranges[0] = {r.ua, r.ub, r.va, vm};
        out.ranges[1] = {r.ua, r.ub, vm, r.vb};
        out.count = 2;
    }
}

// A negative step count becomes 0, which leaves the patch whole as two triangles. The upper limit
// bounds the recursion depth and, for type 1, the size of the tree.
int clamp_steps(int steps) { return std::clamp(steps, 0, MAX_PATCH_STEPS); }

// The deepest cut the flatness rule makes anywhere below the net, at most
// `limit` (where it stops looking).
int deepest_cut(const ControlNet& net, const ParamRange& r, int depth, int u_steps, int v_steps, double flatness,
                Host* debug, int limit) {
    const bool more_u = depth < u_steps;
    const bool more_v = depth < v_steps;
    if (ends_here(net, flatness, more_u || more_v, debug)) return depth;
    Pieces pieces;
    cut_net(net, r, more_u, more_v, pieces);
    int deepest = depth + 1;
    for (int k = 0; k < pieces.count && (deepest < limit || debug); ++k)
        deepest = std::max(deepest,
                           deepest_cut(pieces.nets[k], pieces.ranges[k], depth + 1, u_steps, v_steps, flatness, debug,
                                       limit));
    return deepest;
}

// Type 1 tree

class TreeBuilder {
public:
    TreeBuilder(const BicubicPatch& patch, BezierTree& tree)
        : u_steps_(clamp_steps(patch.u_steps)), v_steps_(clamp_steps(patch.v_steps)), cut_depth_(patch.cut_depth),
          tree_(tree) {}

    // Fills node `index` (already allocated) for the net.
    void build(uint32_t index, const ControlNet& net, const ParamRange& r, int depth) {
        BezierNode node;
        bounding_sphere(net, node.center, node.radius_squared);
        const bool more_u = depth < u_steps_;
        const bool more_v = depth < v_steps_;
        if (depth >= cut_depth_ || !(more_u || more_v)) {
            BezierVertices leaf;
            leaf.ua = static_cast<float>(r.ua);
            leaf.ub = static_cast<float>(r.ub);
            leaf.va = static_cast<float>(r.va);
            leaf.vb = static_cast<float>(r.vb);
            net_corners(net, leaf.corners);
            node.kind = BezierNode::LEAF;
            node.first = static_cast<uint32_t>(tree_.leaves.size());
            tree_.leaves.push_back(leaf);
            tree_.nodes[index] = node;
            return;
        }
        Pieces pieces;
        cut_net(net, r, more_u, more_v, pieces);
        node.kind = BezierNode::INTERIOR;
        node.child_count = static_cast<uint32_t>(pieces.count);
        node.first = static_cast<uint32_t>(tree_.nodes.size());
        tree_.nodes[index] = node;
        tree_.nodes.resize(tree_.nodes.size() + pieces.count);
        for (int k = 0; k < pieces.count; ++k) build(node.first + k, pieces.nets[k], pieces.ranges[k], depth + 1);
    }

private:
    int u_steps_, v_steps_, cut_depth_;
    BezierTree& tree_;
};

int tree_hits(const Ray& ray, const BicubicPatch& patch, const BezierTree& tree, uint32_t index, IStack& stack,
              TraceContext& ctx) {
    const BezierNode& node = tree.nodes[index];
    if (!ray_touches_sphere(ray, node.center, node.radius_squared)) return 0;
    if (node.kind == BezierNode::LEAF) {
        const BezierVertices& leaf = tree.leaves[node.first];
        return sub_patch_hits(ray, patch, leaf.corners, {leaf.ua, leaf.ub, leaf.va, leaf.vb}, stack, ctx);
    }
    if (node.kind != BezierNode::INTERIOR) {
        if (ctx.host) ctx.host->write_stdout("Bad Node type\n");
        return 0;
    }
    int count = 0;
    for (uint32_t k = 0; k < node.child_count; ++k) count += tree_hits(ray, patch, tree, node.first + k, stack, ctx);
    return count;
}

// Type 0: the same cuts, made afresh for the ray; the nets live on the stack.
struct PerRayWalk {
    const Ray& ray;
    const BicubicPatch& patch;
    IStack& stack;
    TraceContext& ctx;
    int u_steps, v_steps;

    int run(const ControlNet& net, const ParamRange& r, int depth) const {
        Vector3 center;
        double radius_squared;
        bounding_sphere(net, center, radius_squared);
        if (!ray_touches_sphere(ray, center, radius_squared)) return 0;
        const bool more_u = depth < u_steps;
        const bool more_v = depth < v_steps;
        if (depth >= patch.cut_depth || !(more_u || more_v)) {
            Vector3 corners[4];
            net_corners(net, corners);
            return sub_patch_hits(ray, patch, corners, r, stack, ctx);
        }
        Pieces pieces;
        cut_net(net, r, more_u, more_v, pieces);
        int count = 0;
        for (int k = 0; k < pieces.count; ++k) count += run(pieces.nets[k], pieces.ranges[k], depth + 1);
        return count;
    }
};

}  // namespace

// BicubicPatch Public Methods

BicubicPatch::BicubicPatch() : SceneObject(ObjectFlag::patch | ObjectFlag::unculled_lights) {}

std::unique_ptr<BicubicPatch> create_bicubic_patch() { return allocate_record<BicubicPatch>("bicubic patch"); }

double determine_subpatch_flatness(const ControlNet& net, Host* debug) { return flatness_measure(net, debug); }

Vector3 bezier_point(const ControlNet& net, double u, double v) {
    double wu[4], dwu[4], wv[4], dwv[4];
    bernstein(u, wu, dwu);
    bernstein(v, wv, dwv);
    Vector3 p;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) p += net[i][j] * (wu[i] * wv[j]);
    return p;
}

Vector3 bezier_normal(const ControlNet& net, double u, double v) {
    double wu[4], dwu[4], wv[4], dwv[4];
    bernstein(u, wu, dwu);
    bernstein(v, wv, dwv);
    // tu and tv are the surface's tangents along u and v; their cross product is the normal.
    Vector3 tu, tv;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            tu += net[i][j] * (dwu[i] * wv[j]);
            tv += net[i][j] * (wu[i] * dwv[j]);
        }
    const Vector3 n = cross(tu, tv);
    const double len2 = dot(n, n);
    // A tangent vanishes where an edge has shrunk to a point, and the normal is then undefined; a
    // fixed unit vector stands in for it.
    return len2 > 1e-10 ? n / std::sqrt(len2) : Vector3(1, 0, 0);
}

void setup_bicubic_patch(BicubicPatch& patch) {
    patch.patch_tree.reset();
    const int u_steps = clamp_steps(patch.u_steps), v_steps = clamp_steps(patch.v_steps);
    const int limit = std::max(u_steps, v_steps);
    Host* const debug = patch.debug_host;
    // With flatness 0 or less no net is flat: the cut runs to the steps.
    patch.cut_depth = patch.flatness <= 0.0 && !debug
                          ? limit
                          : deepest_cut(patch.control_points, {0.0, 1.0, 0.0, 1.0}, 0, u_steps, v_steps,
                                        patch.flatness, debug, limit);
    if (patch.patch_type != 1) return;
    try {
        auto tree = std::make_unique<BezierTree>();
        tree->nodes.resize(1);
        TreeBuilder(patch, *tree).build(0, patch.control_points, {0.0, 1.0, 0.0, 1.0}, 0);
        tree->nodes.shrink_to_fit();
        tree->leaves.shrink_to_fit();
        patch.patch_tree = std::move(tree);
    } catch (const std::bad_alloc&) {
        out_of_memory("bezier node");
    }
}

bool BicubicPatch::all_intersections(const Ray& ray, IStack& stack, TraceContext& ctx) const {
    ++ctx.stats.bicubic_patch.tests;
    int count = 0;
    switch (patch_type) {
    case 0: {
        const PerRayWalk walk{ray, *this, stack, ctx, clamp_steps(u_steps), clamp_steps(v_steps)};
        count = walk.run(control_points, {0.0, 1.0, 0.0, 1.0}, 0);
        break;
    }
    case 1:
        if (patch_tree) count = tree_hits(ray, *this, *patch_tree, 0, stack, ctx);
        break;
    default:
        end_run_with_message("Bad patch type\n");
    }
    if (count == 0) return false;
    ++ctx.stats.bicubic_patch.succeeded;
    return true;
}

// No point counts as inside a patch, which is treated as a bare surface.
bool BicubicPatch::inside(const Vector3&, TraceContext&) const { return false; }

// The useful normal travels with each hit in stored_normal, marked by normal_valid, since a point
// alone does not tell its u and v here.
Vector3 BicubicPatch::normal(const Vector3&, TraceContext&) const { return {1, 0, 0}; }

ObjectPtr BicubicPatch::copy() const {
    std::unique_ptr<BicubicPatch> p = create_bicubic_patch();
    p->patch_type = patch_type;
    p->u_steps = u_steps;
    p->v_steps = v_steps;
    std::copy(&control_points[0][0], &control_points[0][0] + 16, &p->control_points[0][0]);
    p->flatness = flatness;
    p->debug_host = debug_host;
    setup_bicubic_patch(*p);
    return p;
}

// The control points move as they are for a translation and a scaling, and
// through the matrix for any other transform.
void BicubicPatch::transform(const Transform& t) {
    for (auto& row : control_points)
        for (Vector3& p : row) {
            switch (t.kind) {
                case TransformKind::translation: p += t.amount; break;
                case TransformKind::scaling: p = multiply(p, t.amount); break;
                case TransformKind::rotation:
                case TransformKind::general: p = transform_point(p, t); break;
            }
        }
    setup_bicubic_patch(*this);
}

// There are no sides to swap, as inside answers false for every point.
void BicubicPatch::invert() {}

}  // namespace orv
