// Tracing a generated scene of many spheres lit by two lights, with shadows:
// rays per second, from the trace context's statistics.
#include <benchmark/benchmark.h>

#include <memory>

#include "core/trace_context.h"
#include "driver/options.h"
#include "driver/run_context.h"
#include "render/camera.h"
#include "render/light_source.h"
#include "driver/render_loop.h"
#include "render/trace.h"
#include "scene/frame.h"
#include "shapes/sphere.h"
#include "texture/texture.h"

namespace orv {
namespace {

constexpr int WIDTH = 320;
constexpr int HEIGHT = 240;
constexpr int GRID = 10;  // GRID x GRID spheres on the ground

NewTexturePtr coloured(const Colour& c) {
    NewTexturePtr t = create_default_texture();
    t->pigment->type = PigmentType::colour;
    t->pigment->colour = c;
    t->pigment->quick_colour = c;
    t->finish->phong = 0.6;
    return t;
}

void add_sphere(SceneFrame& frame, const Vector3& center, double radius, const Colour& c) {
    auto s = create_sphere();
    s->center = center;
    s->set_radius(radius);
    s->texture = coloured(c);
    frame.objects.push_front(std::move(s));
}

void add_light(SceneFrame& frame, const Vector3& center, const Colour& c) {
    auto light = create_light_source();
    light->center = center;
    light->colour = c;
    frame.light_sources.insert(frame.light_sources.begin(), light.get());
    frame.objects.push_front(std::move(light));
}

// A ground sphere, a grid of spheres on it and two lights, seen from above
// at an angle so that most primary rays hit something and many points lie
// in a shadow.
void build_scene(RunContext& run, int quality) {
    SceneFrame& frame = run.frame;
    frame.camera.location = {0, 8, -14};
    frame.camera.direction = normalize(Vector3(0, -0.45, 1));
    frame.camera.up = normalize(Vector3(0, 1, 0.45));
    frame.screen_width = WIDTH;
    frame.screen_height = HEIGHT;
    add_sphere(frame, {0, -1000, 0}, 1000, Colour(0.6, 0.6, 0.5));
    for (int i = 0; i < GRID; ++i)
        for (int j = 0; j < GRID; ++j)
            add_sphere(frame, {(i - GRID / 2) * 1.6, 0.6, (j - GRID / 2) * 1.6}, 0.6,
                       Colour(0.2 + 0.08 * i, 0.3, 0.2 + 0.08 * j));
    add_light(frame, {-20, 30, -20}, Colour(1, 1, 1));
    add_light(frame, {25, 15, -5}, Colour(0.4, 0.4, 0.5));

    RenderOptions& o = run.options;
    o.image_width = WIDTH;
    o.image_height = HEIGHT;
    o.first_row = o.first_column = 0;
    o.last_row = HEIGHT;
    o.last_column = WIDTH;
    o.option_flags = {};
    o.quality = quality;
    o.quality_flags = quality_flags_for(quality);
}

void BM_TraceSpheres(benchmark::State& state) {
    double rays = 0.0;
    double shadow_tests = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        StreamHost stream_host;
        PersistentSettings kept_settings;
        RunContext scope(stream_host, kept_settings);
        build_scene(scope, static_cast<int>(state.range(0)));
        scope.render_loop = std::make_unique<RenderLoop>(scope);
        state.ResumeTiming();
        scope.render_loop->render_image();
        rays += static_cast<double>(scope.trace.stats.rays);
        shadow_tests += static_cast<double>(scope.trace.stats.shadow_ray_tests);
    }
    state.counters["rays"] = benchmark::Counter(rays, benchmark::Counter::kIsRate);
    state.counters["shadow_tests"] = benchmark::Counter(shadow_tests, benchmark::Counter::kIsRate);
}
// Quality 3: lit without shadows; quality 9: everything built so far.
BENCHMARK(BM_TraceSpheres)->Arg(3)->Arg(9)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv
