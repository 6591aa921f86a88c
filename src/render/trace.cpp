#include "render/trace.h"

#include <cfloat>
#include <cmath>

#include "core/object.h"
#include "render/bounding_slabs.h"
#include "render/render_job.h"
#include "render/shading.h"
#include "render/wide_bvh.h"

namespace orv {

void prepare_trace(const RenderJob& job, TraceContext& ctx) {
    ctx.shadow_cache.assign(job.light_sources ? job.light_sources->size() : 0, nullptr);
    ctx.job = &job;
}

bool closer_object_hit(const SceneObject& object, const Ray& ray, Intersection& best, TraceContext& ctx) {
    if (!ray_in_bounds(ray, object.bound.get(), ctx)) return false;
    PooledIStack stack(ctx.istacks);
    if (!object.all_intersections(ray, *stack, ctx)) return false;
    // From the top down a strictly smaller depth wins, as in
    // intersect_object; popped entries stay in place until the stack is
    // given back.
    const Intersection* nearest = nullptr;
    double depth = DBL_MAX;
    while (!stack->empty()) {
        const Intersection& hit = stack->pop();
        if (hit.depth < depth) {
            depth = hit.depth;
            nearest = &hit;
        }
    }
    // The comparison is strict, so a later object at an equal depth leaves best untouched.
    if (!nearest || !(nearest->depth < best.depth)) return false;
    best = *nearest;
    return true;
}

bool find_nearest_hit(const Ray& ray, Intersection& nearest, TraceContext& ctx) {
    nearest.depth = MAX_TRACE_DEPTH;
    if (const BoundingSlabs* slabs = ctx.job->slabs)
        return slabs->wide ? wide_intersect(*slabs->wide, ray, nearest, nullptr, ctx)
                           : slab_intersect(*slabs, ray, nearest, nullptr, ctx);
    bool found = false;
    for (const ObjectPtr& object : *ctx.job->objects)
        if (closer_object_hit(*object, ray, nearest, ctx)) found = true;
    return found;
}

void trace_ray(const Ray& ray, Colour& result, TraceContext& ctx) {
    ++ctx.stats.rays;
    result = Colour();

    const RenderJob* job = ctx.job;
    if (!job || !job->objects) return;

    // trace_level <= truncate(max_trace_level), without the call: for a
    // whole number L, L <= trunc(x) is L <= x where x >= 0 and L - 1 < x
    // where x < 0 (trunc rounds towards 0), and false where x is not a
    // number, which stops tracing too.
    const double limit = job->max_trace_level, level = ctx.trace_level;
    if (!(limit >= 0.0 ? level <= limit : level - 1.0 < limit)) return;
    if (ctx.trace_level > TRACE_LEVEL_CEILING) return;

    Intersection nearest;
    if (find_nearest_hit(ray, nearest, ctx))
        shade_hit(nearest, result, ray, ctx);
    else
        result = job->fog_distance > 0.0 ? job->fog_colour : job->background_colour;
}

}  // namespace orv
