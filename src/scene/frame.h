#pragma once
// The parsed scene of one run, read-only while rendering.
#include <deque>
#include <memory>
#include <vector>

#include "core/colour.h"
#include "render/camera.h"
#include "render/render_job.h"

namespace orv {

class SceneObject;
class LightSource;

struct SceneFrame {
    Camera camera;
    int screen_height = 0;
    int screen_width = 0;
    // Every light source of the scene, wherever it sits in the object tree
    // (owned by the objects that hold them).
    std::vector<LightSource*> light_sources;
    // Top-level objects, first object first.
    std::deque<std::unique_ptr<SceneObject>> objects;
    double atmosphere_ior = 1.0;
    double antialias_threshold = 0.3;
    double fog_distance = 0.0;  // 0 means no fog
    Colour fog_colour;
    Colour background_colour;

    SceneFrame();
    ~SceneFrame();
    SceneFrame(const SceneFrame&) = delete;
    SceneFrame& operator=(const SceneFrame&) = delete;
};

// What tracing reads of a parsed scene, with the run's quality, trace
// level limit and slab tree (none when the tree is not used): the one place
// a render job is made from a scene. The job points into the frame.
RenderJob render_job_for(const SceneFrame& frame, QualityFlags quality_flags, double max_trace_level,
                         const BoundingSlabs* slabs = nullptr);

}  // namespace orv
