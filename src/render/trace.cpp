#include "render/trace.h"

#include <cmath>

#include "core/object.h"
#include "render/render_job.h"
#include "render/shading.h"

namespace orv {

void prepare_trace(const RenderJob& job, TraceContext& ctx) {
    ctx.shadow_cache.assign(job.light_sources ? job.light_sources->size() : 0, nullptr);
    ctx.job = &job;
}

// Bounding slabs are not built yet: the search runs over the frame's object
// list whether slabs are asked for or not.
bool find_nearest_hit(const Ray& ray, Intersection& nearest, TraceContext& ctx) {
    double best = MAX_TRACE_DEPTH;
    bool found = false;
    Intersection hit;
    for (const ObjectPtr& object : *ctx.job->objects) {
        if (intersect_object(hit, *object, ray, ctx) && hit.depth < best) {
            best = hit.depth;
            nearest = hit;
            found = true;
        }
    }
    return found;
}

void trace_ray(const Ray& ray, Colour& result, TraceContext& ctx) {
    ++ctx.stats.rays;
    result = Colour();

    const RenderJob* job = ctx.job;
    if (!job || !job->objects) return;

    // Written so that a limit that is not a number stops tracing too.
    if (!(ctx.trace_level <= std::trunc(job->max_trace_level))) return;
    if (ctx.trace_level > TRACE_LEVEL_CEILING) return;

    Intersection nearest;
    if (find_nearest_hit(ray, nearest, ctx))
        shade_hit(nearest, result, ray, ctx);
    else
        result = job->fog_distance > 0.0 ? job->fog_colour : job->background_colour;
}

}  // namespace orv
