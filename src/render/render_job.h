#pragma once
// What tracing a ray reads besides the objects' own records: the scene's
// object and light lists, fog and background, and the run's quality and
// trace-level limit. The driver fills one per run from the parsed scene and
// the options before the first ray; it is read-only while rays are traced,
// so every thread's trace context may point at the same job.
#include <vector>

#include "core/colour.h"
#include "core/object.h"

namespace orv {

class LightSource;
struct BoundingSlabs;

// Quality bits (the options' Quality_Flags).
constexpr int QF_FLAT = 0x01;
constexpr int QF_QUICK_COLOUR = 0x02;
constexpr int QF_SHADOWS = 0x04;
constexpr int QF_AREA_LIGHTS = 0x08;
constexpr int QF_REFRACTION = 0x10;
constexpr int QF_REFLECTION = 0x20;
constexpr int QF_NORMALS = 0x40;

struct RenderJob {
    const ObjectList* objects = nullptr;                      // top-level objects, first first
    const std::vector<LightSource*>* light_sources = nullptr;  // every light of the scene
    // The bounding-slab tree when the run uses it, else none: the nearest
    // hit and the shadow rays then search the tree instead of the list.
    const BoundingSlabs* slabs = nullptr;
    double fog_distance = 0.0;                                 // 0 means no fog
    Colour fog_colour;
    Colour background_colour;
    double atmosphere_ior = 1.0;  // index of refraction outside every object

    // The defaults are those of a run without option words.
    int quality_flags = QF_SHADOWS | QF_AREA_LIGHTS | QF_REFRACTION | QF_REFLECTION | QF_NORMALS;
    double max_trace_level = 5.0;
};

}  // namespace orv
