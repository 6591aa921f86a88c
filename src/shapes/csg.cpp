#include "shapes/csg.h"

#include <algorithm>

#include "core/record_allocation.h"
#include "core/trace_context.h"
#include "shapes/object_transform.h"
#include "texture/texture.h"

namespace orv {

CSGObject::CSGObject(CsgOperation op) : SceneObject(ObjectFlag::compound), operation_(op) {}

namespace {

// Running out of memory ends the run naming the record.
std::unique_ptr<CSGObject> allocate_csg(CsgOperation op, const char* what) {
    return allocate_record<CSGObject>(what, op);
}

}  // namespace

std::unique_ptr<CSGObject> create_csg_union() { return allocate_csg(CsgOperation::Union, "union"); }
std::unique_ptr<CSGObject> create_csg_merge() { return allocate_csg(CsgOperation::Merge, "merge"); }
std::unique_ptr<CSGObject> create_csg_intersection() {
    return allocate_csg(CsgOperation::Intersection, "intersection");
}

namespace {

// A light source without a visible shape is a point without volume: it takes
// no part in the inside tests of its siblings' hits or of the CSG itself, so
// a light placed in an intersection or difference does not empty it. Such a
// light keeps the patch bit it is created with (a "looks_like" object
// replaces it by its own, which a solid shape does not have).
bool has_volume(const SceneObject& child) {
    return (child.type & (ObjectFlag::light_source | ObjectFlag::patch)) != (ObjectFlag::light_source | ObjectFlag::patch);
}

}  // namespace

bool is_csg_union(const SceneObject* object) {
    auto* csg = dynamic_cast<const CSGObject*>(object);
    return csg != nullptr && csg->operation() == CsgOperation::Union;
}

// Hits

bool CSGObject::all_intersections(const Ray& ray, IStack& stack, TraceContext& ctx) const {
    if (operation_ == CsgOperation::Union) return union_intersections(ray, stack, ctx);
    return filtered_intersections(ray, stack, ctx);
}

bool CSGObject::union_intersections(const Ray& ray, IStack& stack, TraceContext& ctx) const {
    bool found = false;
    if (!clip) {
        // No clips: children report straight onto the caller's stack.
        for (const ObjectPtr& child : children) {
            if (!ray_in_bounds(ray, child->bound.get(), ctx)) continue;
            if (child->all_intersections(ray, stack, ctx)) found = true;
        }
        return found;
    }
    PooledIStack scratch(ctx.istacks);
    for (const ObjectPtr& child : children) {
        if (!ray_in_bounds(ray, child->bound.get(), ctx)) continue;
        if (!child->all_intersections(ray, *scratch, ctx)) continue;
        while (!scratch->empty()) {
            const Intersection& hit = scratch->pop();
            if (point_in_clips(hit.point, clip.get(), ctx)) {
                stack.next() = hit;
                stack.push_intersection();
                found = true;
            }
        }
    }
    return found;
}

// Intersection and merge: each child's hits are kept or dropped by the inside
// tests of all the other children.
bool CSGObject::filtered_intersections(const Ray& ray, IStack& stack, TraceContext& ctx) const {
    const bool is_merge = operation_ == CsgOperation::Merge;
    bool found = false;
    PooledIStack scratch(ctx.istacks);
    for (const ObjectPtr& child : children) {
        if (!ray_in_bounds(ray, child->bound.get(), ctx)) continue;
        if (!child->all_intersections(ray, *scratch, ctx)) continue;
        while (!scratch->empty()) {
            const Intersection& hit = scratch->pop();
            bool keep;
            if (is_merge) {
                keep = point_in_clips(hit.point, clip.get(), ctx);
                for (const ObjectPtr& other : children) {
                    if (!keep) break;
                    if (other != child && inside_object(hit.point, *other, ctx)) keep = false;
                }
            } else {
                keep = true;
                for (const ObjectPtr& other : children) {
                    if (other != child && has_volume(*other) && !inside_object(hit.point, *other, ctx)) {
                        keep = false;
                        break;
                    }
                }
                if (keep) keep = point_in_clips(hit.point, clip.get(), ctx);
            }
            if (keep) {
                stack.next() = hit;
                stack.push_intersection();
                found = true;
            }
        }
    }
    return found;
}

bool CSGObject::inside(const Vector3& point, TraceContext& ctx) const {
    if (operation_ == CsgOperation::Intersection) {
        for (const ObjectPtr& child : children)
            if (has_volume(*child) && !inside_object(point, *child, ctx)) return false;
        return true;
    }
    for (const ObjectPtr& child : children)
        if (inside_object(point, *child, ctx)) return true;
    return false;
}

Vector3 CSGObject::normal(const Vector3&, TraceContext&) const { return {}; }

// Copies and transformations

ObjectPtr CSGObject::copy() const {
    std::unique_ptr<CSGObject> result = allocate_csg(operation_, "CSG");
    for (const ObjectPtr& child : children) result->children.push_back(copy_object(child.get()));
    return result;
}

// Each child takes the transform as it is, of the same kind.
void CSGObject::transform(const Transform& t) {
    for (ObjectPtr& child : children) transform_object(child.get(), t);
    compute_csg_bbox(*this);
}

void CSGObject::invert() {
    operation_ = operation_ == CsgOperation::Intersection ? CsgOperation::Union : CsgOperation::Intersection;
    for (ObjectPtr& child : children) invert_object(child.get());
}

void compute_csg_bbox(CSGObject& csg) {
    Vector3 lower{1e30, 1e30, 1e30};
    Vector3 upper{-1e30, -1e30, -1e30};
    for (const ObjectPtr& child : csg.children) {
        const Vector3& lo = child->bbox_lower;
        const Vector3 hi = child->bbox_lower + child->bbox_lengths;
        lower = {std::min(lower.x, lo.x), std::min(lower.y, lo.y), std::min(lower.z, lo.z)};
        upper = {std::max(upper.x, hi.x), std::max(upper.y, hi.y), std::max(upper.z, hi.z)};
    }
    csg.bbox_lower = lower;
    csg.bbox_lengths = upper - lower;
}

}  // namespace orv
