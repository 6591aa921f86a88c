#pragma once
// A scene built by hand and traced through one trace context, as the render
// loop traces it: spheres with plain colours, lights, and a probe that
// records every ray tested against the scene.
#include <gtest/gtest.h>

#include <vector>

#include "core/trace_context.h"
#include "driver/options.h"
#include "scene/frame.h"
#include "render/light_source.h"
#include "render/render_job.h"
#include "render/trace.h"
#include "scene/frame.h"
#include "shapes/sphere.h"
#include "texture/texture.h"

namespace orv::testing {

inline NewTexturePtr plain_texture(const Colour& colour) {
    NewTexturePtr t = create_default_texture();
    t->pigment->type = PigmentType::colour;
    t->pigment->colour = colour;
    t->pigment->quick_colour = colour;
    return t;
}

inline void expect_colour(const Colour& actual, const Colour& expected, const char* what = "",
                          double tolerance = 1e-12) {
    EXPECT_NEAR(actual.red, expected.red, tolerance) << what;
    EXPECT_NEAR(actual.green, expected.green, tolerance) << what;
    EXPECT_NEAR(actual.blue, expected.blue, tolerance) << what;
}

// One ray as an object of the scene saw it.
struct SeenRay {
    Vector3 origin;
    Vector3 direction;
    std::vector<double> containing_iors;  // outermost first
};

// Never hit; records every ray tested against it.
class RayProbe : public SceneObject {
public:
    RayProbe() : SceneObject({}) {}
    bool all_intersections(const Ray& ray, IStack&, TraceContext&) const override {
        SeenRay r{ray.origin, ray.direction, {}};
        for (int i = 0; i <= ray.containing_top; ++i) r.containing_iors.push_back(ray.containing_iors[i]);
        seen.push_back(r);
        return false;
    }
    bool inside(const Vector3&, TraceContext&) const override { return false; }
    Vector3 normal(const Vector3&, TraceContext&) const override { return {}; }
    ObjectPtr copy() const override { return std::make_unique<RayProbe>(); }
    void transform(const Transform&) override {}
    void invert() override {}

    mutable std::vector<SeenRay> seen;
};

class TraceFixture : public ::testing::Test {
protected:
    void SetUp() override { options.quality_flags = quality_flags_for(9); }

    Sphere& add_sphere(const Vector3& center, double radius, const Colour& colour) {
        auto s = create_sphere();
        s->center = center;
        s->set_radius(radius);
        s->texture = plain_texture(colour);
        Sphere& ref = *s;
        frame.objects.push_front(std::move(s));
        return ref;
    }

    // The sphere's finish, its own to change.
    static Finish& finish_of(Sphere& s) { return *own_texture(s.texture).finish; }

    // A sphere lit by ambient light only: it shows ambient × colour.
    Sphere& add_glowing_sphere(const Vector3& center, double radius, const Colour& colour, double ambient = 1.0) {
        Sphere& s = add_sphere(center, radius, colour);
        Finish& f = finish_of(s);
        f.ambient = ambient;
        f.diffuse = 0.0;
        return s;
    }

    // Clear glass: white, filter 1, no light of its own, refraction 1.
    Sphere& add_glass_sphere(const Vector3& center, double radius, double ior) {
        Sphere& s = add_glowing_sphere(center, radius, Colour(1, 1, 1, 1), 0.0);
        Finish& f = finish_of(s);
        f.refraction = 1.0;
        f.ior = ior;
        return s;
    }

    LightSource& add_light(const Vector3& center, const Colour& colour = Colour(1, 1, 1)) {
        auto light = create_light_source();
        light->center = center;
        light->colour = colour;
        LightSource& ref = *light;
        frame.objects.push_front(std::move(light));
        frame.light_sources.insert(frame.light_sources.begin(), &ref);
        return ref;
    }

    RayProbe& add_probe() {
        auto probe = std::make_unique<RayProbe>();
        RayProbe& ref = *probe;
        frame.objects.push_back(std::move(probe));
        return ref;
    }

    Colour trace(const Vector3& origin = {0, 0, 0}, const Vector3& direction = {0, 0, 1}) {
        Ray ray;
        ray.origin = origin;
        ray.direction = normalize(direction);
        return trace(ray);
    }
    Colour trace(const Ray& ray) {
        Colour c;
        trace_ray(ray, c, traced());
        return c;
    }

    // The trace context over a job made from the scene and options as they
    // are now, as the render loop makes it.
    TraceContext& traced() {
        job = render_job_for(frame, options.quality_flags, max_trace_level);
        if (ctx.shadow_cache.size() < frame.light_sources.size())
            ctx.shadow_cache.resize(frame.light_sources.size(), nullptr);
        ctx.job = &job;
        return ctx;
    }

    void reset_counts() { ctx.stats = RenderStatistics(); }

    // Clears the scene, the counters and the caches for the next case.
    void reset() {
        frame.objects.clear();
        frame.light_sources.clear();
        reset_counts();
        ctx.shadow_cache.clear();
        ctx.trace_level = 0;
    }

    SceneFrame frame;
    RenderOptions options;
    RenderJob job;
    TraceContext ctx;

    // The scene's or options' "max_trace_level".
    double max_trace_level = 5.0;

private:
};

}  // namespace orv::testing
