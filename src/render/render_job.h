#pragma once
// What tracing a ray reads besides the objects' own records: the scene's
// object and light lists, fog and background, and the run's quality and
// trace-level limit. The driver fills one per run from the parsed scene and
// the options before the first ray; it is read-only while rays are traced,
// so every thread's trace context may point at the same job.
#include <vector>

#include "core/colour.h"
#include "core/flag_set.h"
#include "core/object.h"

namespace orv {

class LightSource;
struct BoundingSlabs;

// What a quality level traces (the options' quality_flags).
enum class QualityFlag : unsigned {
    flat = 0x01,
    quick_colour = 0x02,
    shadows = 0x04,
    area_lights = 0x08,
    refraction = 0x10,
    reflection = 0x20,
    normals = 0x40,
};
template <> inline constexpr bool is_flag_enum<QualityFlag> = true;
using QualityFlags = FlagSet<QualityFlag>;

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
    QualityFlags quality_flags = QualityFlag::shadows | QualityFlag::area_lights | QualityFlag::refraction | QualityFlag::reflection | QualityFlag::normals;
    double max_trace_level = 5.0;
};

}  // namespace orv
