#pragma once
// Working space of one ray test for shapes whose needs grow with the object
// (a blob's component intervals and their polynomials along the ray). It
// belongs to a trace context, so the scene stays read-only while rays are
// traced; the vectors grow to the largest object met and are then reused.
#include <array>
#include <cstdint>
#include <vector>

namespace orv {

// Where a ray enters (kind 0) or leaves (kind 1) a blob component's sphere.
struct BlobInterval {
    int32_t kind;
    int32_t component;
    double depth;
    int32_t sequence;  // the order the interval was found in, for equal depths
};

struct ShapeScratch {
    std::vector<BlobInterval> blob_intervals;
    // Per component: its density along the current ray, a quartic in the
    // depth, highest power first.
    std::vector<std::array<double, 5>> blob_ray_polys;
};

}  // namespace orv
