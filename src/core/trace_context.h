#pragma once
// Everything that tracing a ray may change lives here, one context per
// rendering thread: statistics, recursion level, the intersection-stack pool
// and per-thread caches. The scene itself is read-only while rendering.
#include <bit>
#include <cstdint>
#include <vector>

#include "core/colour.h"
#include "core/intersection.h"
#include "core/ray.h"
#include "core/shape_scratch.h"
#include "core/statistics.h"
#include "orvane/host.h"

namespace orv {

using orvane::Host;

class SceneObject;
struct NoiseTables;
struct RenderJob;

// One sample light of an area light's grid during one area-light test.
struct AreaLightSample {
    Colour colour;
    bool computed = false;
};

// An entry of the bounding-slab search's queue (render/bounding_slabs.h):
// the distance at which the ray enters a box, and what the box holds.
struct SlabQueueEntry {
    double key;
    uint32_t ref;
};

struct TraceContext {
    // The read-only data every ray consults (render/render_job.h): the
    // scene's lists and the run's settings. Set before the first ray.
    const RenderJob* job = nullptr;
    // The run's noise tables (texture/noise.h), built before the first ray.
    const NoiseTables* noise = nullptr;
    // The host of the run, for the few reports made while tracing; may be
    // null (nothing is said).
    Host* host = nullptr;

    RenderStatistics stats;
    int trace_level = 0;
    IStackPool istacks{&stats.istack_overflows};
    // The run's random generator state (state * 22695477 + 1 modulo 2^32).
    uint32_t random_state = 0;
    // One-object shadow cache per light source, indexed by the light's
    // number in the scene (sized by the renderer before tracing).
    std::vector<const SceneObject*> shadow_cache;
    // Scratch of the area-light test: one entry per sample light of the
    // light being tested (grown by the test, at most MAX_AREA_LIGHT_SAMPLES).
    std::vector<AreaLightSample> area_light_samples;
    // The light ray of the shading in progress, kept between lit points:
    // clearing a whole ray record for every one costs more than the
    // lighting of a plain surface (render/shading.cpp).
    Ray light_ray;
    // The bounding-slab search's min-heap (index 1 is the top), reused by
    // every search of this thread; it grows to the largest search met.
    std::vector<SlabQueueEntry> slab_queue;
    // Per-ray working space of shapes that need more than the stack.
    ShapeScratch scratch;

    TraceContext() = default;
    TraceContext(const TraceContext&) = delete;
    TraceContext& operator=(const TraceContext&) = delete;

    // A rendering thread's context reads what the run's own context reads:
    // the job, the noise tables and the intersection-stack capacity. Its
    // counters, caches and random state are its own.
    void share_settings_of(const TraceContext& run) {
        job = run.job;
        noise = run.noise;
        host = run.host;
        istacks.set_max_intersections(run.istacks.max_intersections());
        istacks.set_capacity_origin(run.istacks.capacity_origin());
    }

    // With more than one rendering thread the draws cannot continue one
    // sequence in pixel order. A pixel's first ray then starts the generator
    // from a state made of the pixel's column and row, and each supersample
    // from one made of its position in the picture, so the picture is the
    // same for any number of threads above one.
    void seed_random_for_pixel(int x, int y) {
        uint32_t h = static_cast<uint32_t>(x) * 0x9E3779B1u;
        h ^= (static_cast<uint32_t>(y) + 0x7F4A7C15u) * 0x85EBCA77u;
        // The finishing mix of MurmurHash3: neighbouring pixels get
        // unrelated states.
        h ^= h >> 16;
        h *= 0x85EBCA6Bu;
        h ^= h >> 13;
        h *= 0xC2B2AE35u;
        h ^= h >> 16;
        random_state = h;
    }
    void seed_random_for_position(double x, double y) {
        // Each coordinate is mixed in whole (the finishing mix of
        // MurmurHash3's 64-bit hash), so no bit of one can cancel a bit of
        // the other.
        auto mix = [](uint64_t h) {
            h ^= h >> 33;
            h *= 0xFF51AFD7ED558CCDu;
            h ^= h >> 33;
            h *= 0xC4CEB9FE1A85EC53u;
            h ^= h >> 33;
            return h;
        };
        const uint64_t h = mix(mix(std::bit_cast<uint64_t>(x) + 0x9E3779B97F4A7C15u) ^ std::bit_cast<uint64_t>(y));
        random_state = static_cast<uint32_t>(h ^ (h >> 32));
    }

    // One draw: (state >> 16) & 0x7FFF after advancing the state.
    int random_draw() {
        random_state = random_state * 22695477u + 1u;
        return static_cast<int>((random_state >> 16) & 0x7FFF);
    }
};

}  // namespace orv
