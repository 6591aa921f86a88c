#pragma once
// Counters of one run. Each trace context counts into its own copy; the run
// sums them when rendering ends.

namespace orv {

// One row of the shape-intersection table of the statistics report.
struct TestCount {
    long tests = 0;
    long succeeded = 0;
    TestCount& operator+=(const TestCount& o) { tests += o.tests; succeeded += o.succeeded; return *this; }
};

struct RenderStatistics {
    long pixels = 0;
    long rays = 0;
    long supersampled_pixels = 0;

    TestCount sphere, plane, triangle, quadric, blob, box, cone, disc, poly, bicubic_patch,
        height_field, height_field_box, bounds, clips;

    long noise_calls = 0;
    long dnoise_calls = 0;
    long shadow_ray_tests = 0;
    long shadow_cache_hits = 0;
    long blocking_objects_found = 0;
    long reflected_rays = 0;
    long refracted_rays = 0;
    long transmitted_rays = 0;
    long istack_overflows = 0;

    RenderStatistics& operator+=(const RenderStatistics& o);
};

}  // namespace orv
