#pragma once
// Tracing one ray into one colour: the nearest hit, shaded, or the fog or
// background colour when nothing is hit.
#include "core/colour.h"
#include "core/ray.h"
#include "core/trace_context.h"

namespace orv {

struct RenderJob;

// The nearest-hit search starts from this depth.
constexpr double MAX_TRACE_DEPTH = 1e30;

// Secondary rays deeper than this are black whatever max_trace_level asks:
// each level takes a few kilobytes of a thread's stack, and far fewer levels
// than would overflow it already add nothing a pixel can show.
constexpr int TRACE_LEVEL_CEILING = 256;

// The colour seen along the ray, with the scene and settings of ctx.job.
// Counts one ray; a ray beyond the trace-level limit
// (truncate(max_trace_level), at most TRACE_LEVEL_CEILING) is black, and so
// is every ray without a job.
void trace_ray(const Ray& ray, Colour& result, TraceContext& ctx);

// Nearest hit of the ray with the scene's objects, through the bounding
// slabs when the job has them, else along the object list (the earlier
// object wins ties); false when nothing is hit before MAX_TRACE_DEPTH.
bool find_nearest_hit(const Ray& ray, Intersection& nearest, TraceContext& ctx);

// intersect_object's nearest hit (bounds included, counted alike), made
// into best only when it is closer than best.depth; the hit record is
// copied once, from the object's stack into best.
bool closer_object_hit(const SceneObject& object, const Ray& ray, Intersection& best, TraceContext& ctx);

// Once per run, after the scene is complete and before the first ray: gives
// the trace context one shadow cache per light and points it at the job.
void prepare_trace(const RenderJob& job, TraceContext& ctx);

}  // namespace orv
