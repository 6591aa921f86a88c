#include "scene/frame.h"

#include "core/object.h"

namespace orv {

SceneFrame::SceneFrame() = default;
SceneFrame::~SceneFrame() = default;

RenderJob render_job_for(const SceneFrame& frame, QualityFlags quality_flags, double max_trace_level,
                         const BoundingSlabs* slabs) {
    RenderJob job;
    job.objects = &frame.objects;
    job.light_sources = &frame.light_sources;
    job.slabs = slabs;
    job.fog_distance = frame.fog_distance;
    job.fog_colour = frame.fog_colour;
    job.background_colour = frame.background_colour;
    job.atmosphere_ior = frame.atmosphere_ior;
    job.quality_flags = quality_flags;
    job.max_trace_level = max_trace_level;
    return job;
}

}  // namespace orv
