#include "core/object.h"

#include <cfloat>

#include "core/trace_context.h"

namespace orv {

SceneObject::SceneObject(ObjectFlags type_bits) : type(type_bits) {}

// The texture, bound and clip lists go with the object; a clip list shared
// with the bound list is released once, with its last holder.
SceneObject::~SceneObject() = default;

// Nearest hit

bool intersect_object(Intersection& result, const SceneObject& object, const Ray& ray, TraceContext& ctx) {
    if (!ray_in_bounds(ray, object.bound.get(), ctx)) return false;

    PooledIStack stack(ctx.istacks);
    if (!object.all_intersections(ray, *stack, ctx)) return false;

    // From the top down, a strictly smaller depth wins: among equal depths
    // the last pushed hit is kept.
    double best = DBL_MAX;
    bool found = false;
    while (!stack->empty()) {
        const Intersection& hit = stack->pop();
        if (hit.depth < best) {
            result = hit;
            best = hit.depth;
            found = true;
        }
    }
    return found;
}

namespace {

// Whether intersect_object would find a hit, counted alike, without
// picking the nearest one or copying it.
bool any_hit(const SceneObject& object, const Ray& ray, TraceContext& ctx) {
    if (!ray_in_bounds(ray, object.bound.get(), ctx)) return false;
    PooledIStack stack(ctx.istacks);
    if (!object.all_intersections(ray, *stack, ctx)) return false;
    for (unsigned i = 0; i < stack->size(); ++i)
        if (stack->at(i).depth < DBL_MAX) return true;
    return false;
}

}  // namespace

// A ray that starts inside a bounding object may miss its surface and still
// reach the bounded object.
bool ray_in_bounds(const Ray& ray, const ObjectList* bound, TraceContext& ctx) {
    if (!bound) return true;
    for (const ObjectPtr& b : *bound) {
        ++ctx.stats.bounds.tests;
        if (!any_hit(*b, ray, ctx) && !inside_object(ray.origin, *b, ctx)) return false;
        ++ctx.stats.bounds.succeeded;
    }
    return true;
}

// Inside

bool inside_object(const Vector3& point, const SceneObject& object, TraceContext& ctx) {
    if (object.clip)
        for (const ObjectPtr& c : *object.clip)
            if (!inside_object(point, *c, ctx)) return false;
    return object.inside(point, ctx);
}

bool point_in_clips(const Vector3& point, const ObjectList* clip, TraceContext& ctx) {
    if (!clip) return true;
    for (const ObjectPtr& c : *clip) {
        ++ctx.stats.clips.tests;
        if (!inside_object(point, *c, ctx)) return false;
        ++ctx.stats.clips.succeeded;
    }
    return true;
}

// Copies

ObjectPtr copy_object(const SceneObject* object) {
    if (!object) return nullptr;
    ObjectPtr copy = object->copy();
    copy->type = object->type;
    copy->texture = object->texture;  // shared, never changed once shared
    copy->bound = copy_object_list(object->bound.get());
    copy->clip = object->clip == object->bound ? copy->bound : copy_object_list(object->clip.get());
    copy->bbox_lower = object->bbox_lower;
    copy->bbox_lengths = object->bbox_lengths;
    copy->no_shadow = object->no_shadow;
    return copy;
}

SharedObjectList copy_object_list(const ObjectList* list) {
    if (!list) return nullptr;
    auto copy = make_shared_record<ObjectList>();
    for (const ObjectPtr& o : *list) copy->push_back(copy_object(o.get()));
    return copy;
}

SceneObject* invert_object(SceneObject* object) {
    if (object) object->invert();
    return object;
}

}  // namespace orv
