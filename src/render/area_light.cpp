// The shadow test of an area light: its grid of sample lights is tested at
// the four corners, and each quarter is subdivided where the corners differ
// (or, down to the light's adaptive level, always), so that a point in full
// light or full shadow costs four tests and a penumbra is sampled finely.
#include <cmath>

#include "core/trace_context.h"
#include "render/light_source.h"
#include "render/shading.h"

namespace orv {

namespace {

// Corner colours differing by more than this make a quarter be subdivided.
constexpr double AREA_LIGHT_CONTRAST = 0.1;

class AreaLightTest {
public:
    AreaLightTest(const LightSource& light, int light_index, const Vector3& point, const Colour& incoming,
                  TraceContext& ctx)
        : light_(light), light_index_(light_index), point_(point), incoming_(incoming), ctx_(ctx) {
        const size_t samples = static_cast<size_t>(sample_grid_size(light));
        if (ctx.area_light_samples.size() < samples) ctx.area_light_samples.resize(samples);
        grid_ = ctx.area_light_samples.data();
        for (size_t k = 0; k < samples; ++k) grid_[k].computed = false;
        work_ray_.quadric_terms_valid = 0;
    }

    // The average light of the grid between rows i0..i1 and columns j0..j1.
    Colour average(int i0, int j0, int i1, int j1, int level) {
        Colour c00 = sample(i0, j0);
        Colour c10 = sample(i1, j0);
        Colour c01 = sample(i0, j1);
        Colour c11 = sample(i1, j1);

        const bool divisible = i1 - i0 > 1 || j1 - j0 > 1;
        if (divisible && (level < light_.adaptive_level || colour_distance(c00, c10) > AREA_LIGHT_CONTRAST ||
                          colour_distance(c10, c11) > AREA_LIGHT_CONTRAST ||
                          colour_distance(c11, c01) > AREA_LIGHT_CONTRAST ||
                          colour_distance(c01, c00) > AREA_LIGHT_CONTRAST)) {
            const double im = (i0 + i1) * 0.5;
            const double jm = (j0 + j1) * 0.5;
            const int i_low = static_cast<int>(std::floor(im)), i_high = static_cast<int>(std::ceil(im));
            const int j_low = static_cast<int>(std::floor(jm)), j_high = static_cast<int>(std::ceil(jm));
            // A grid one sample wide splits into two equal halves twice
            // over; every sample of the first is memoised, so the twin
            // gives the same light without being walked again.
            c00 = average(i0, j0, i_low, j_low, level + 1);
            c10 = i0 == i1 ? c00 : average(i_high, j0, i1, j_low, level + 1);
            c01 = j0 == j1 ? c00 : average(i0, j_high, i_low, j1, level + 1);
            c11 = j0 == j1 ? c10 : i0 == i1 ? c01 : average(i_high, j_high, i1, j1, level + 1);
        }
        return (c00 + c10 + c01 + c11) * 0.25;
    }

private:
    // The light of one sample, tested once per area-light test.
    Colour sample(int i, int j) {
        AreaLightSample& entry = grid_[static_cast<size_t>(i) * static_cast<size_t>(light_.area_size2) + j];
        if (entry.computed) return entry.colour;

        double fi = i, fj = j;
        if (light_.jitter) {
            fi += (ctx_.random_draw() & 0xFFF) * (1.0 / 4096.0) - 0.5;
            fj += (ctx_.random_draw() & 0xFFF) * (1.0 / 4096.0) - 0.5;
        }
        Vector3 position = light_.center;
        if (light_.area_size1 >= 2) position += light_.axis1 * (fi / (light_.area_size1 - 1) - 0.5);
        if (light_.area_size2 >= 2) position += light_.axis2 * (fj / (light_.area_size2 - 1) - 0.5);

        work_ray_.origin = point_;
        const Vector3 to_sample = position - point_;
        const double distance = length(to_sample);

        Colour colour = incoming_;
        // A sample at the point itself has nothing between them to shadow
        // it, and no direction for a shadow ray.
        if (distance > 0.0) {
            work_ray_.direction = to_sample * (1.0 / distance);
            point_shadow_test(light_, light_index_, distance, work_ray_, colour, ctx_);
        }
        entry.colour = colour;
        entry.computed = true;
        return colour;
    }

    const LightSource& light_;
    int light_index_;
    const Vector3& point_;
    Colour incoming_;
    TraceContext& ctx_;
    AreaLightSample* grid_ = nullptr;
    Ray work_ray_;
};

}  // namespace

void area_light_shadow(const LightSource& light, int light_index, double distance, const Ray& light_ray,
                       const Vector3& point, Colour& colour, TraceContext& ctx) {
    // A grid without samples is tested from the light's centre.
    if (sample_grid_size(light) == 0) {
        point_shadow_test(light, light_index, distance, light_ray, colour, ctx);
        return;
    }
    AreaLightTest test(light, light_index, point, colour, ctx);
    colour = test.average(0, 0, light.area_size1 - 1, light.area_size2 - 1, 0);
}

}  // namespace orv
