// Bicubic patches and height fields: the build time and memory of a large
// height field, rays per second over it, and rays per second over a scene
// of patches at two flatness settings (nearest hits only, no shading).
#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/trace_context.h"
#include "shapes/bicubic_patch.h"
#include "shapes/height_field.h"
#include "texture/image.h"

namespace orv {
namespace {

// Rolling hills with some fine detail.
uint16_t terrain(int x, int z, int size) {
    const double u = x / double(size), v = z / double(size);
    const double h = 0.5 + 0.25 * std::sin(u * 17.0) * std::cos(v * 13.0) + 0.15 * std::sin((u + v) * 61.0) +
                     0.05 * std::sin(u * 311.0) * std::sin(v * 277.0);
    return static_cast<uint16_t>(std::clamp(h, 0.0, 1.0) * 60000.0);
}

long resident_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

std::unique_ptr<HeightField> field_of(int size, bool smooth) {
    auto f = create_height_field();
    f->smooth = smooth;
    f->set_grid_space(size, size);
    f->set_grid(build_height_field_grid(size, size, [size](int x, int z) { return terrain(x, z, size); }, smooth));
    return f;
}

size_t grid_bytes(const HeightFieldGrid& g) {
    return g.map.size() * sizeof(g.map[0]) + g.blocks.size() * sizeof(g.blocks[0]) +
           g.vertex_normals.size() * sizeof(g.vertex_normals[0]);
}

void BM_BuildHeightField(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const bool smooth = state.range(1) != 0;
    size_t bytes = 0;
    long rss_growth = 0;
    for (auto _ : state) {
        const long before = resident_kib();
        auto f = field_of(size, smooth);
        rss_growth = resident_kib() - before;
        bytes = grid_bytes(*f->grid);
        benchmark::DoNotOptimize(f);
    }
    state.counters["grid_MiB"] = bytes / 1048576.0;
    state.counters["rss_growth_MiB"] = rss_growth / 1024.0;
}
BENCHMARK(BM_BuildHeightField)->Args({2048, 0})->Args({2048, 1})->Args({4096, 1})->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The same through a true-colour Targa picture as the parser hands it over:
// the conversion of its pixels to heights included, the picture released
// after the samples are taken.
void BM_BuildHeightFieldFromPicture(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const bool smooth = state.range(1) != 0;
    size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Image picture;
        picture.file_type = PictureType::tga;
        if (!allocate_picture(picture, size, size)) {
            state.SkipWithError("picture not allocated");
            return;
        }
        for (int y = 0; y < size; ++y) {
            unsigned char* row = picture.row(y);
            for (int x = 0; x < size; ++x) {
                const uint16_t h = terrain(x, size - 1 - y, size);
                row[x] = static_cast<unsigned char>(h >> 8);
                row[size + x] = static_cast<unsigned char>(h & 0xFF);
            }
        }
        auto f = create_height_field();
        f->smooth = smooth;
        f->set_grid_space(size, size);
        state.ResumeTiming();
        build_height_field(*f, picture);
        bytes = grid_bytes(*f->grid);
        benchmark::DoNotOptimize(f);
    }
    state.counters["grid_MiB"] = bytes / 1048576.0;
}
BENCHMARK(BM_BuildHeightFieldFromPicture)->Args({2048, 0})->Args({2048, 1})->Args({4096, 0})->Args({4096, 1})
    ->Unit(benchmark::kMillisecond)->Iterations(1);

// Rays from a camera above and beside the field, across its whole width.
std::vector<Ray> camera_rays(const Vector3& eye, const Vector3& look_at, int n) {
    std::vector<Ray> rays;
    const Vector3 forward = normalize(look_at - eye);
    const Vector3 right = normalize(cross(Vector3(0, 1, 0), forward));
    const Vector3 up = cross(forward, right);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            Ray r;
            r.origin = eye;
            r.direction = normalize(forward + right * ((i - n / 2.0) / n) + up * ((j - n / 2.0) / n));
            rays.push_back(r);
        }
    return rays;
}

template <class Objects>
void trace_rays(benchmark::State& state, const Objects& objects, const std::vector<Ray>& rays) {
    TraceContext ctx;
    long hits = 0;
    for (auto _ : state)
        for (const Ray& ray : rays) {
            Intersection best, h;
            best.depth = 1e30;
            bool any = false;
            for (const auto& o : objects)
                if (intersect_object(h, *o, ray, ctx) && h.depth < best.depth) best = h, any = true;
            hits += any;
        }
    state.counters["rays_per_s"] = benchmark::Counter(double(rays.size()) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["hit_fraction"] = double(hits) / (double(rays.size()) * state.iterations());
}

void BM_TraceHeightField(benchmark::State& state) {
    static std::vector<std::unique_ptr<HeightField>> fields;
    const bool smooth = state.range(0) != 0;
    if (fields.empty()) fields.push_back(field_of(2048, true));
    fields[0]->smooth = smooth;
    trace_rays(state, fields, camera_rays({0.5, 1.1, -0.6}, {0.5, 0.3, 0.5}, 256));
}
BENCHMARK(BM_TraceHeightField)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A 4 x 4 field of wavy patches.
std::vector<std::unique_ptr<BicubicPatch>> patch_scene(double flatness) {
    std::vector<std::unique_ptr<BicubicPatch>> patches;
    for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b) {
            auto p = create_bicubic_patch();
            p->patch_type = 1;
            p->flatness = flatness;
            p->u_steps = p->v_steps = 5;
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j)
                    p->control_points[i][j] =
                        Vector3(a + i / 3.0, 0.4 * std::sin(i * 2.1 + a) * std::cos(j * 1.7 + b), b + j / 3.0);
            setup_bicubic_patch(*p);
            patches.push_back(std::move(p));
        }
    return patches;
}

void BM_TracePatches(benchmark::State& state) {
    const double flatness = state.range(0) / 1000.0;
    auto patches = patch_scene(flatness);
    size_t leaves = 0;
    for (const auto& p : patches) leaves += p->patch_tree->leaves.size();
    trace_rays(state, patches, camera_rays({2, 4, -3}, {2, 0, 2}, 200));
    state.counters["leaves"] = double(leaves);
}
// flatness 0.1 and 0.01
BENCHMARK(BM_TracePatches)->Arg(100)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv
