#include "render/trace.h"

#include <cmath>

#include "core/object.h"
#include "driver/settings.h"
#include "render/shading.h"
#include "scene/frame.h"

namespace orv {

void prepare_trace(SceneFrame& frame, TraceContext& ctx) {
    ctx.shadow_cache.assign(frame.light_sources.size(), nullptr);
}

// Bounding slabs are not built yet: the search runs over the frame's object
// list whether slabs are asked for or not.
bool find_nearest_hit(const Ray& ray, Intersection& nearest, TraceContext& ctx) {
    double best = MAX_TRACE_DEPTH;
    bool found = false;
    Intersection hit;
    for (const std::unique_ptr<SceneObject>& object : ctx.frame->objects) {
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

    // Written so that a limit that is not a number stops tracing too.
    if (!(ctx.trace_level <= std::trunc(settings().Max_Trace_Level))) return;

    const SceneFrame* frame = ctx.frame;
    if (!frame) return;

    Intersection nearest;
    if (find_nearest_hit(ray, nearest, ctx))
        shade_hit(nearest, result, ray, ctx);
    else
        result = frame->fog_distance > 0.0 ? frame->fog_colour : frame->background_colour;
}

}  // namespace orv
