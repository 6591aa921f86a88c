// Ray tests per second against one polynomial surface or blob: a grid of
// rays from a point in front of the object through a square that frames
// it, so that some rays hit and the others pass close by.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "core/trace_context.h"
#include "shapes/blob.h"
#include "shapes/poly.h"
#include "shapes/torus.h"

namespace orv {
namespace {

constexpr int GRID = 64;  // GRID x GRID rays per pass

std::vector<Ray> rays_towards(double half_width) {
    std::vector<Ray> rays;
    const Vector3 eye(0.3, 1.1, -6);
    for (int i = 0; i < GRID; ++i)
        for (int j = 0; j < GRID; ++j) {
            const Vector3 target(half_width * (2.0 * i / (GRID - 1) - 1), half_width * (2.0 * j / (GRID - 1) - 1), 0);
            Ray ray;
            ray.origin = eye;
            ray.direction = normalize(target - eye);
            rays.push_back(ray);
        }
    return rays;
}

// Tests per second and the share of rays that hit.
void run_tests(benchmark::State& state, const SceneObject& object, double half_width) {
    const std::vector<Ray> rays = rays_towards(half_width);
    TraceContext ctx;
    PooledIStack stack(ctx.istacks);
    long tests = 0, hit = 0;
    for (auto _ : state) {
        for (const Ray& ray : rays) {
            stack->clear();
            hit += object.all_intersections(ray, *stack, ctx);
            ++tests;
        }
    }
    state.counters["tests"] = benchmark::Counter(static_cast<double>(tests), benchmark::Counter::kIsRate);
    state.counters["hit_share"] = static_cast<double>(hit) / static_cast<double>(tests);
}

void BM_Torus(benchmark::State& state) {
    auto torus = create_torus(1.0, 0.35);
    torus->transform(rotation_transform({-60, 0, 20}));
    torus->sturm = static_cast<int32_t>(state.range(0));
    run_tests(state, *torus, 1.6);
}
// 0: closed-form quartic, 1: "sturm".
BENCHMARK(BM_Torus)->Arg(0)->Arg(1);

// The tangle cube x⁴ - 5x² + y⁴ - 5y² + z⁴ - 5z² + 11.8, scaled into view.
void BM_Quartic(benchmark::State& state) {
    auto quartic = create_poly(4);
    for (const auto& [i, j, k, c] : {std::tuple{4, 0, 0, 1.0}, {0, 4, 0, 1.0}, {0, 0, 4, 1.0}, {2, 0, 0, -5.0},
                                     {0, 2, 0, -5.0}, {0, 0, 2, -5.0}, {0, 0, 0, 11.8}})
        quartic->coefficients[poly_term_index(4, i, j, k)] = c;
    quartic->transform(scaling_transform({0.5, 0.5, 0.5}));
    quartic->transform(rotation_transform({20, 30, 0}));
    quartic->sturm = static_cast<int32_t>(state.range(0));
    run_tests(state, *quartic, 1.6);
}
BENCHMARK(BM_Quartic)->Arg(0)->Arg(1);

// Components scattered through a ball of radius 1.2.
void BM_Blob(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<WrittenBlobComponent> components;
    while (static_cast<int>(components.size()) < count) {
        const Vector3 c(unit(random), unit(random), unit(random));
        if (dot(c, c) > 1.0) continue;
        const double radius = count > 20 ? 0.35 : 0.6;
        components.push_back({1.0, radius, c * 1.2});
    }
    auto blob = create_blob();
    make_blob(*blob, 0.5, components, state.range(1) != 0);
    run_tests(state, *blob, 1.6);
}
// {components, sturm}
BENCHMARK(BM_Blob)->Args({10, 0})->Args({10, 1})->Args({100, 0})->Args({100, 1});

}  // namespace
}  // namespace orv
