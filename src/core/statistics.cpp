/*
 * Adds one set of render counters into another, field by field, so that counts kept apart can be
 * merged into one total.
 */
#include "core/statistics.h"

namespace orv {

// A counter added to RenderStatistics needs a line here too; without it its counts vanish at the
// merge and nothing reports it. The source keeps its values, so adding it twice counts it twice.
RenderStatistics& RenderStatistics::operator+=(const RenderStatistics& o) {
    pixels += o.pixels;
    rays += o.rays;
    supersampled_pixels += o.supersampled_pixels;
    sphere += o.sphere;
    plane += o.plane;
    triangle += o.triangle;
    quadric += o.quadric;
    blob += o.blob;
    box += o.box;
    cone += o.cone;
    disc += o.disc;
    poly += o.poly;
    bicubic_patch += o.bicubic_patch;
    height_field += o.height_field;
    height_field_box += o.height_field_box;
    bounds += o.bounds;
    clips += o.clips;
    noise_calls += o.noise_calls;
    dnoise_calls += o.dnoise_calls;
    shadow_ray_tests += o.shadow_ray_tests;
    shadow_cache_hits += o.shadow_cache_hits;
    blocking_objects_found += o.blocking_objects_found;
    reflected_rays += o.reflected_rays;
    refracted_rays += o.refracted_rays;
    transmitted_rays += o.transmitted_rays;
    istack_overflows += o.istack_overflows;
    return *this;
}

}  // namespace orv
