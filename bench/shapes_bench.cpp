// Shape intersection tests per second for a hitting and a missing ray of
// every shape kind; the heap bytes a parsed flat or smooth triangle takes;
// and a closed mesh of about 10^5 smooth triangles: parse seconds, memory,
// and rays per second when it is rendered.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>

#include "core/trace_context.h"
#include "bench_run.h"
#include "driver/options.h"
#include "driver/run_context.h"
#include "platform/host.h"
#include "driver/render_loop.h"
#include "scene/frame.h"
#include "scene/parser.h"
#include "scene/scene_reader.h"
#include "scene/tokenizer.h"
#include "shapes/box.h"
#include "shapes/cone.h"
#include "shapes/csg.h"
#include "shapes/disc.h"
#include "shapes/plane.h"
#include "shapes/quadric.h"
#include "shapes/sphere.h"
#include "shapes/triangle.h"

// Live heap bytes of this program, for the memory figures.
namespace {
std::atomic<long long> live_bytes{0};
}  // namespace

void* operator new(size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    live_bytes += static_cast<long long>(malloc_usable_size(p));
    return p;
}
// This delete pairs with the malloc of the operator new above; GCC cannot
// see that and warns about a mismatched free.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
    if (!p) return;
    live_bytes -= static_cast<long long>(malloc_usable_size(p));
    std::free(p);
}
#pragma GCC diagnostic pop
void operator delete(void* p, size_t) noexcept { operator delete(p); }

namespace orv {
namespace {

class SilentHost : public Host {
public:
    void log_message(std::string_view) override {}
    void write_stdout(std::string_view) override {}
    void write_stderr(std::string_view) override {}
};

Ray ray_of(const Vector3& origin, const Vector3& direction) {
    Ray r;
    r.origin = origin;
    r.direction = normalize(direction);
    return r;
}

// Every shape seen from (0, 0, -10) along +z (hit) and along +y (miss), each
// made to lie across the z axis near the origin.
ObjectPtr make_shape(int kind) {
    switch (kind) {
    case 0: {
        auto s = create_sphere();
        s->set_radius(1);
        return s;
    }
    case 1: {
        auto s = create_sphere();
        s->transform(scaling_transform({1, 2, 1}));
        return s;
    }
    case 2: {
        auto p = create_plane();
        p->normal_vector = {0, 0, -1};
        return p;
    }
    case 3:
        return create_box();
    case 4: {
        auto b = create_box();
        b->transform(rotation_transform({10, 20, 30}));
        return b;
    }
    case 5: {
        auto d = create_disc();
        d->transform(rotation_transform({90, 0, 0}));
        return d;
    }
    case 6: {
        auto q = create_quadric();
        q->constant = -1;
        q->non_zero_square_term = 1;
        return q;
    }
    case 7: {
        auto c = create_cone();
        c->base = {0, -1, 0};
        c->apex = {0, 1, 0};
        c->base_radius = 1;
        c->apex_radius = 0.3;
        compute_cone_frame(*c);
        return c;
    }
    case 8: {
        auto c = create_cylinder();
        c->base = {0, -1, 0};
        c->apex = {0, 1, 0};
        compute_cylinder_frame(*c);
        return c;
    }
    case 9: {
        auto t = create_triangle();
        t->vertex1 = {-1, -1, 0};
        t->vertex2 = {1, -1, 0};
        t->vertex3 = {0, 1, 0};
        compute_triangle(*t);
        return t;
    }
    case 10: {
        auto t = create_smooth_triangle();
        t->vertex1 = {-1, -1, 0};
        t->vertex2 = {1, -1, 0};
        t->vertex3 = {0, 1, 0};
        t->normal1 = normalize(Vector3(-1, -1, -1));
        t->normal2 = normalize(Vector3(1, -1, -1));
        t->normal3 = normalize(Vector3(0, 1, -1));
        compute_triangle(*t);
        return t;
    }
    default: {
        // A drilled die: (box ∩ sphere) minus a cylinder, as CSG children.
        auto inner = create_csg_intersection();
        inner->children.push_front(create_box());
        auto s = create_sphere();
        s->set_radius(1.4);
        inner->children.push_front(std::move(s));
        compute_csg_bbox(*inner);
        auto hole = create_cylinder();
        hole->base = {0.5, 0, -2};
        hole->apex = {0.5, 0, 2};
        hole->base_radius = hole->apex_radius = 0.3;
        compute_cylinder_frame(*hole);
        hole->invert();
        auto d = create_csg_intersection();
        d->children.push_front(std::move(inner));
        d->children.push_front(std::move(hole));
        compute_csg_bbox(*d);
        return d;
    }
    }
}

const char* const SHAPE_NAMES[] = {"sphere", "ellipsoid", "plane",    "box",      "rotated_box",    "disc",
                                   "quadric", "cone",     "cylinder", "triangle", "smooth_triangle", "csg_difference"};

void BM_ShapeIntersection(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const bool hit = state.range(1) != 0;
    ObjectPtr shape = make_shape(kind);
    TraceContext ctx;
    const Ray ray = hit ? ray_of({0.1, 0.2, -10}, {0, 0, 1}) : ray_of({0.1, 0.2, -10}, {0.3, 1, -0.01});
    {
        PooledIStack check(ctx.istacks);
        if (shape->all_intersections(ray, *check, ctx) != hit) state.SkipWithError("ray does not do what it should");
    }
    for (auto _ : state) {
        PooledIStack stack(ctx.istacks);
        benchmark::DoNotOptimize(shape->all_intersections(ray, *stack, ctx));
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(std::string(SHAPE_NAMES[kind]) + (hit ? " hit" : " miss"));
}
BENCHMARK(BM_ShapeIntersection)->ArgsProduct({benchmark::CreateDenseRange(0, 11, 1), {1, 0}});

// Scenes

// A closed torus (ring radius 2, tube radius 0.7) of 2 × segments × rings
// smooth triangles with exact vertex normals, in one textured union.
std::string torus_mesh(int segments, int rings, bool smooth) {
    std::string text;
    text.reserve(static_cast<size_t>(segments) * rings * (smooth ? 420 : 230));
    text += "camera { location <0, 5, -6> look_at <0, 0, 0> }\n"
            "light_source { <-5, 10, -8> colour rgb <1, 1, 1> }\n"
            "union {\n";
    auto at = [&](int i, int j, bool normal) {
        const double u = 2 * M_PI * i / segments, v = 2 * M_PI * j / rings;
        char buffer[96];
        if (normal)
            std::snprintf(buffer, sizeof buffer, "<%.5f, %.5f, %.5f>", std::cos(v) * std::cos(u), std::sin(v),
                          std::cos(v) * std::sin(u));
        else
            std::snprintf(buffer, sizeof buffer, "<%.5f, %.5f, %.5f>", (2 + 0.7 * std::cos(v)) * std::cos(u),
                          0.7 * std::sin(v), (2 + 0.7 * std::cos(v)) * std::sin(u));
        return std::string(buffer);
    };
    auto corner = [&](int i, int j) {
        return smooth ? at(i, j, false) + ", " + at(i, j, true) : at(i, j, false);
    };
    const char* keyword = smooth ? "  smooth_triangle { " : "  triangle { ";
    for (int i = 0; i < segments; ++i)
        for (int j = 0; j < rings; ++j) {
            text += keyword + corner(i, j) + ", " + corner(i + 1, j) + ", " + corner(i + 1, j + 1) + " }\n";
            text += keyword + corner(i, j) + ", " + corner(i + 1, j + 1) + ", " + corner(i, j + 1) + " }\n";
        }
    text += "  pigment { colour rgb <0.8, 0.5, 0.2> } finish { phong 0.5 }\n}\n";
    return text;
}

std::string write_scene(const std::string& text, const char* name) {
    const std::string path = std::string("/tmp/orvane_bench_") + name + ".orv";
    std::ofstream(path) << text;
    return path;
}

// Parses the scene file into the run's frame, as a run does.
void parse_scene(RunContext& run, const std::string& path) {
    set_default_options(run);
    run.options.use_slabs = 0;
    bench::parse_scene_file(run, path);
}

long resident_kilobytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * 4;
}

// Heap bytes per triangle as parsed: object record, texture copy, box; the
// union's share is spread over its children.
void BM_TriangleBytesAsParsed(benchmark::State& state) {
    const bool smooth = state.range(0) != 0;
    SilentHost silent;
    PersistentSettings kept_settings;
    const int segments = 100, rings = 50;
    const std::string path = write_scene(torus_mesh(segments, rings, smooth), smooth ? "bytes_smooth" : "bytes_flat");
    double bytes = 0;
    for (auto _ : state) {
        RunContext scope(silent, kept_settings);
        const long long before = live_bytes.load();
        parse_scene(scope, path);
        bytes = static_cast<double>(live_bytes.load() - before) / (2.0 * segments * rings);
    }
    state.counters["bytes_per_triangle"] = bytes;
    state.counters["record_bytes"] =
        static_cast<double>(smooth ? sizeof(SmoothTriangle) : sizeof(Triangle));
    state.SetLabel(smooth ? "smooth_triangle" : "triangle");
}
BENCHMARK(BM_TriangleBytesAsParsed)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// The mesh: 2 × 224 × 224 = 100352 smooth triangles. Parse seconds and the
// memory the parsed scene holds (heap bytes and resident growth), then a
// 64 × 48 render with shadows: rays per second (every ray tests every
// triangle until bounding slabs are built).
void BM_MeshParseAndRender(benchmark::State& state) {
    SilentHost silent;
    PersistentSettings kept_settings;
    const std::string path = write_scene(torus_mesh(224, 224, true), "mesh");
    double parse_seconds = 0, heap_mb = 0, resident_mb = 0, rays = 0, render_seconds = 0;
    for (auto _ : state) {
        RunContext scope(silent, kept_settings);
        RunContext& run = scope;
        const long long heap_before = live_bytes.load();
        const long resident_before = resident_kilobytes();
        const auto t0 = std::chrono::steady_clock::now();
        parse_scene(run, path);
        const auto t1 = std::chrono::steady_clock::now();
        parse_seconds = std::chrono::duration<double>(t1 - t0).count();
        heap_mb = static_cast<double>(live_bytes.load() - heap_before) / (1024.0 * 1024.0);
        resident_mb = static_cast<double>(resident_kilobytes() - resident_before) / 1024.0;

        RenderOptions& o = run.options;
        o.image_width = 64;
        o.image_height = 48;
        o.first_row = o.first_column = 0;
        o.last_row = 48;
        o.last_column = 64;
        o.option_flags = {};
        o.quality = 9;
        o.quality_flags = quality_flags_for(9);
        run.frame.screen_width = 64;
        run.frame.screen_height = 48;
        run.render_loop = std::make_unique<RenderLoop>(run);
        const auto t2 = std::chrono::steady_clock::now();
        run.render_loop->render_image();
        render_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t2).count();
        rays = static_cast<double>(run.trace.stats.rays);
    }
    state.counters["parse_s"] = parse_seconds;
    state.counters["heap_MB"] = heap_mb;
    state.counters["resident_MB"] = resident_mb;
    state.counters["rays_per_s"] = rays / render_seconds;
}
BENCHMARK(BM_MeshParseAndRender)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace orv
