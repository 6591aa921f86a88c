#include "render/shading.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/run_exit.h"
#include "core/trace_context.h"
#include "driver/options.h"
#include "driver/settings.h"
#include "render/fog.h"
#include "render/light_source.h"
#include "render/trace.h"
#include "scene/frame.h"
#include "shapes/sphere.h"
#include "support/recording_host.h"
#include "texture/texture.h"

namespace orv {
namespace {

constexpr double PI = 3.14159265358979323846;

NewTexturePtr plain_texture(const Colour& colour) {
    NewTexturePtr t = create_default_texture();
    t->pigment->type = PigmentType::colour;
    t->pigment->colour = colour;
    t->pigment->quick_colour = colour;
    return t;
}

// The filter component is not compared. The tolerance is absolute and tight, so expected values
// have to follow the same formula as the renderer and cannot be rounded decimals.
void expect_colour(const Colour& actual, double r, double g, double b, const char* what = "") {
    EXPECT_NEAR(actual.red, r, 1e-12) << what;
    EXPECT_NEAR(actual.green, g, 1e-12) << what;
    EXPECT_NEAR(actual.blue, b, 1e-12) << what;
}

// The lit sphere sits at (0, 0, 5) with radius 1; the ray from the origin
// along +z meets it at P = (0, 0, 4) with normal (0, 0, -1). The standard
// light at (4, 0, 1) is 5 away from P along L = (0.8, 0, -0.6), so N·L = 0.6.
class ShadingTest : public ::testing::Test {
protected:
    // Three different channel values make a swapped channel or a missing tint visible, and filter
    // 0 keeps whatever lies behind the sphere out of the pixel.
    const Colour surface{1.0, 0.5, 0.25, 0.0};
    const Vector3 light_position{4.0, 0.0, 1.0};

    void SetUp() override { options.quality_flags = quality_flags_for(9); }

    Sphere& add_sphere(const Vector3& center, double radius, const Colour& colour) {
        auto s = create_sphere();
        s->center = center;
        s->set_radius(radius);
        s->texture = plain_texture(colour);
        Sphere& ref = *s;
        // Objects go in at the front, so the list order is the reverse of the order of the calls.
        // The reference stays valid because the list owns the sphere through a pointer; it dies
        // when the list is cleared.
        frame.objects.push_front(std::move(s));
        return ref;
    }
    Sphere& add_lit_sphere() { return add_sphere({0, 0, 5}, 1.0, surface); }

    LightSource& add_light(const Vector3& center, const Colour& colour = Colour(1, 1, 1)) {
        auto light = create_light_source();
        light->center = center;
        light->colour = colour;
        LightSource& ref = *light;
        frame.objects.push_front(std::move(light));
        // The object list owns the light and this second list only points at it, so both must be
        // cleared together. Insertion at the front gives the light added last index 0, which is
        // also its slot in the shadow cache.
        frame.light_sources.insert(frame.light_sources.begin(), &ref);
        return ref;
    }

    Colour trace(const Vector3& origin = {0, 0, 0}, const Vector3& direction = {0, 0, 1}) {
        Ray ray;
        ray.origin = origin;
        // Callers may pass a direction of any length but zero; with unit length, hit depths are
        // distances, as the fog test relies on.
        ray.direction = normalize(direction);
        Colour c;
        trace_ray(ray, c, traced());
        return c;
    }

    // The trace context over a job made from the scene and options as they
    // are now, as the render loop makes it.
    TraceContext& traced() {
        job = render_job_for(frame, options.quality_flags, max_trace_level);
        ctx.job = &job;
        return ctx;
    }

    SceneFrame frame;
    RenderOptions options;
    RenderJob job;
    TraceContext ctx;
    double max_trace_level = 5.0;

private:
};

TEST_F(ShadingTest, MissReturnsBackgroundOrExactlyTheFogColour) {
    frame.background_colour = Colour(0.1, 0.2, 0.3, 0.4);
    frame.fog_colour = Colour(0.5, 0.6, 0.7, 0.8);
    EXPECT_EQ(trace(), frame.background_colour);
    // The fog colour was already set for the first trace and had no effect; only a fog distance
    // switches fog on. A ray that hits nothing then gets the fog colour unblended, hence the exact
    // comparison.
    frame.fog_distance = 10.0;
    EXPECT_EQ(trace(), frame.fog_colour);
    EXPECT_EQ(ctx.stats.rays, 2);
}

TEST_F(ShadingTest, AmbientAndDiffuseAtNormalIncidence) {
    add_lit_sphere();
    // Seen from P = (0, 0, 4) this light lies along (0, 0, -1), which is the normal itself, so N·L
    // = 1. Later tests use the same place when they want no angle factor.
    add_light({0, 0, 0});
    const Colour c = trace();
    // ambient 0.1 + diffuse 0.6 × N·L 1
    expect_colour(c, 0.7 * 1.0, 0.7 * 0.5, 0.7 * 0.25);
}

// A light whose centre is the lit point itself has no direction from it:
// it gives that point no light, and no shadow ray with a direction that is
// not a number is sent into the scene. The standard light still lights it.
TEST_F(ShadingTest, LightCentredOnTheLitPointGivesItNoLight) {
    add_lit_sphere();
    add_light({0, 0, 4}, Colour(1, 1, 1));
    add_light(light_position);
    const Colour c = trace();
    // ambient 0.1 + diffuse 0.6 × N·L 0.6 from the standard light alone
    expect_colour(c, 0.46 * 1.0, 0.46 * 0.5, 0.46 * 0.25);
    // The standard light's one test against each object: the ball and both lights.
    EXPECT_EQ(ctx.stats.shadow_ray_tests, 3);

    auto light = create_light_source();
    Ray ray;
    // Starts at a value no distance can have, so the 0 expected below shows that the call really
    // wrote it.
    double distance = -1;
    Colour arriving;
    light_ray_and_colour(*light, distance, ray, light->center, arriving);
    EXPECT_EQ(distance, 0.0);
    EXPECT_EQ(arriving, Colour());
    EXPECT_EQ(ray.direction, Vector3());
}

struct FinishCase {
    const char* name;
    double brilliance, phong, phong_size, specular, inverse_roughness;
    int16_t metallic;
    // Expected light: factor on the surface colour, plus a white term and a
    // surface-tinted term.
    double surface_factor, white, tinted;
};

TEST_F(ShadingTest, HighlightsAndBrillianceFollowTheirFormulas) {
    const double nl = 0.6;
    // Phong: the mirror of the view ray is (0, 0, -1), R·L = 0.6.
    const double rl = 0.6;
    // Specular: H = (V + L) / 2 = (0.4, 0, -0.8); cos = H·N / |H|.
    const double hn = 0.8 / std::sqrt(0.8);
    // The specular cosine is sqrt(0.8), about 0.894. Power 20 gives 0.8^10, about 0.107, and so a
    // term of about 0.054; power 4 gives 0.64 and a term of 0.32. A size or roughness has no
    // effect while its own highlight amount is 0.
    const FinishCase cases[] = {
        {"plain diffuse", 1.0, 0.0, 40.0, 0.0, 20.0, 0, 0.1 + 0.6 * nl, 0.0, 0.0},
        {"brilliance 2", 2.0, 0.0, 40.0, 0.0, 20.0, 0, 0.1 + 0.6 * nl * nl, 0.0, 0.0},
        {"phong", 1.0, 0.5, 2.0, 0.0, 20.0, 0, 0.1 + 0.6 * nl, 0.5 * rl * rl, 0.0},
        {"phong size 1", 1.0, 0.5, 1.0, 0.0, 20.0, 0, 0.1 + 0.6 * nl, 0.5 * rl, 0.0},
        {"metallic phong", 1.0, 0.5, 2.0, 0.0, 20.0, 1, 0.1 + 0.6 * nl, 0.0, 0.5 * rl * rl},
        {"specular", 1.0, 0.0, 40.0, 0.5, 20.0, 0, 0.1 + 0.6 * nl, 0.5 * std::pow(hn, 20.0), 0.0},
        {"metallic specular", 1.0, 0.0, 40.0, 0.5, 4.0, 1, 0.1 + 0.6 * nl, 0.0, 0.5 * std::pow(hn, 4.0)},
    };
    Sphere& s = add_lit_sphere();
    add_light(light_position);
    for (const FinishCase& c : cases) {
        // All six finish fields are written for each case, so nothing carries over from the case
        // before.
        Finish& f = *own_texture(s.texture).finish;
        f.brilliance = c.brilliance;
        f.phong = c.phong;
        f.phong_size = c.phong_size;
        f.specular = c.specular;
        f.inverse_roughness = c.inverse_roughness;
        f.metallic = c.metallic;
        const Colour result = trace();
        // A metallic highlight multiplies the surface colour, while an ordinary one adds equally
        // to each channel. For phong 0.5 × 0.36 = 0.18, green is 0.5 × (0.46 + 0.18) = 0.32 when
        // metallic and 0.5 × 0.46 + 0.18 = 0.41 when not.
        const double k = c.surface_factor + c.tinted;
        expect_colour(result, surface.red * k + c.white, surface.green * k + c.white, surface.blue * k + c.white,
                      c.name);
    }
}

TEST_F(ShadingTest, CrandSubtractsTheNextRandomDraw) {
    Sphere& s = add_lit_sphere();
    add_light({0, 0, 0});
    own_texture(s.texture).finish->crand = 0.5;
    ctx.random_state = 12345;
    // A second context with the same seed draws the number in advance. The states matching after
    // the trace shows that shading one point advanced the generator just as far as one draw does.
    TraceContext twin;
    twin.random_state = 12345;
    const double r = twin.random_draw();
    // The draw is taken off the light before the surface colour multiplies it, so green, at 0.5,
    // loses half as much as red.
    const double k = 0.1 + 0.6 - 0.5 * r / 32767.0;
    expect_colour(trace(), k * surface.red, k * surface.green, k * surface.blue);
    EXPECT_EQ(ctx.random_state, twin.random_state);
}

TEST_F(ShadingTest, LightBehindTheSurfaceIsCulledUnlessUnculled) {
    options.quality_flags = {};  // lit, pigments evaluated, no shadows
    Sphere& s = add_lit_sphere();
    add_light({0, 0, 10});  // N·L = -1 at P
    expect_colour(trace(), 0.1 * surface.red, 0.1 * surface.green, 0.1 * surface.blue, "culled");
    s.type |= ObjectFlag::unculled_lights;
    expect_colour(trace(), 0.7 * surface.red, 0.7 * surface.green, 0.7 * surface.blue, "|N·L|");
}

TEST_F(ShadingTest, BlockerCastsShadowAndBecomesTheCachedObject) {
    add_lit_sphere();
    // Its centre is 2 away from the view axis and its radius is 0.5, so it crosses the light ray
    // without covering the ball from the eye.
    Sphere& blocker = add_sphere({2, 0, 2.5}, 0.5, Colour(0, 1, 0));  // midway on the light ray
    add_light(light_position);
    expect_colour(trace(), 0.1 * surface.red, 0.1 * surface.green, 0.1 * surface.blue);
    // One slot per light. Nothing here called prepare_trace, so the trace itself brought the cache
    // to its size.
    ASSERT_EQ(ctx.shadow_cache.size(), 1u);
    EXPECT_EQ(ctx.shadow_cache[0], &blocker);
    EXPECT_EQ(ctx.stats.shadow_cache_hits, 0);
    EXPECT_EQ(ctx.stats.blocking_objects_found, 1);

    const long tests_before = ctx.stats.shadow_ray_tests;
    // The same context is used again, so the remembered blocker is tried first and ends the search
    // before the other objects are tested.
    expect_colour(trace(), 0.1 * surface.red, 0.1 * surface.green, 0.1 * surface.blue);
    EXPECT_EQ(ctx.stats.shadow_cache_hits, 1);
    EXPECT_EQ(ctx.stats.shadow_ray_tests - tests_before, 1);  // only the cached blocker
}

TEST_F(ShadingTest, NoShadowObjectsAndLightsNeverBlock) {
    add_lit_sphere();
    Sphere& blocker = add_sphere({2, 0, 2.5}, 0.5, Colour(0, 1, 0));
    blocker.no_shadow = 1;
    add_light({2, 0, 2.5});  // a light inside the blocker's place blocks nothing either
    add_light(light_position);
    const double k = 0.1 + 0.6 * 0.6;
    // The first light sits at the blocker's centre 2.5 from P along L.
    const double k2 = 0.6 * 0.6;
    // Light does not weaken with distance here: the lamp 2.5 away adds the same 0.36 as the one 5
    // away. Ambient counts once, so the factor is 0.46 + 0.36 = 0.82.
    expect_colour(trace(), (k + k2) * surface.red, (k + k2) * surface.green, (k + k2) * surface.blue);
    EXPECT_EQ(ctx.shadow_cache[0], nullptr);
    EXPECT_EQ(ctx.shadow_cache[1], nullptr);
}

// Two spheres on the light ray: clear glass near P, an opaque one near the
// light. The opaque one blocks either way; it becomes the cached blocker only
// when the search meets it before the glass has let filtered light through.
TEST_F(ShadingTest, OnlyABlockerMetBeforeAnyFilteringBecomesTheCachedObject) {
    struct Case {
        const char* name;
        bool glass_first;
        bool cached;
        // The glass counts once at each of its two surfaces and the opaque sphere once, giving 3;
        // when the opaque sphere comes first the search stops at 1.
        long blocking_found;
    };
    const Case cases[] = {
        {"glass first in the list", true, false, 3},
        {"opaque first in the list", false, true, 1},
    };
    for (const Case& c : cases) {
        // The light list and the shadow cache hold plain pointers into the object list, so all
        // three are emptied together. The statistics restart because the expected counts are per
        // case.
        frame.objects.clear();
        frame.light_sources.clear();
        ctx.stats = RenderStatistics();
        ctx.shadow_cache.clear();
        add_lit_sphere();
        add_light(light_position);
        // Points of the light ray at 1.25 and 3.75 from P.
        auto add_glass = [&] { return &add_sphere({1, 0, 3.25}, 0.4, Colour(1, 1, 1, 1)); };
        auto add_opaque = [&] { return &add_sphere({3, 0, 1.75}, 0.4, Colour(0, 1, 0)); };
        // The sphere added last is the first of the list.
        const Sphere* opaque = c.glass_first ? add_opaque() : (add_glass(), add_opaque());
        // The list now runs glass, opaque, light, ball; in the other case it runs opaque, glass,
        // light, ball.
        if (c.glass_first) add_glass();

        expect_colour(trace(), 0.1 * surface.red, 0.1 * surface.green, 0.1 * surface.blue, c.name);
        ASSERT_EQ(ctx.shadow_cache.size(), 1u) << c.name;
        EXPECT_EQ(ctx.shadow_cache[0], c.cached ? opaque : nullptr) << c.name;
        EXPECT_EQ(ctx.stats.blocking_objects_found, c.blocking_found) << c.name;
    }
}

TEST_F(ShadingTest, LooksLikeShapeNeverShadowsItsLight) {
    add_lit_sphere();
    LightSource& light = add_light(light_position);
    auto shape = create_sphere();
    shape->center = light_position;
    // The shape surrounds its light, so the shadow ray meets it 4.5 from P, before reaching the
    // light at 5. Counted as a blocker it would leave only the ambient 0.1 instead of 0.46.
    shape->set_radius(0.5);
    shape->texture = plain_texture(Colour(1, 1, 1));
    shape->no_shadow = 1;
    light.looks_like = std::move(shape);
    const double k = 0.1 + 0.6 * 0.6;
    expect_colour(trace(), k * surface.red, k * surface.green, k * surface.blue);
    EXPECT_EQ(ctx.stats.blocking_objects_found, 0);
}

TEST_F(ShadingTest, FilteringBlockerTintsTheLightAtBothSurfaces) {
    add_lit_sphere();
    const Colour glass(1.0, 0.5, 0.0, 0.5);
    add_sphere({2, 0, 2.5}, 0.5, glass);
    add_light(light_position);
    // Each of the two surfaces multiplies the light by colour × filter.
    const double lr = std::pow(1.0 * 0.5, 2), lg = std::pow(0.5 * 0.5, 2), lb = 0.0;
    // Red keeps 0.25 of the light and gets 0.1 + 0.36 × 0.25 = 0.19; green keeps 0.0625 and gets
    // 0.5 × 0.1225 = 0.06125; blue is cut off entirely and keeps only its ambient 0.025.
    const double d = 0.6 * 0.6;
    expect_colour(trace(), surface.red * (0.1 + d * lr), surface.green * (0.1 + d * lg),
                  surface.blue * (0.1 + d * lb));
    EXPECT_EQ(ctx.shadow_cache[0], nullptr);  // it never blocked completely
    EXPECT_EQ(ctx.stats.blocking_objects_found, 2);
}

TEST_F(ShadingTest, RefractionOfTheBlockerWeighsFilteredLight) {
    add_lit_sphere();
    // White with filter 1 passes everything by itself, so any loss comes from the refraction
    // weight alone: 0.5 at each surface leaves 0.25, and the factor is 0.1 + 0.36 × 0.25 = 0.19.
    Sphere& glass = add_sphere({2, 0, 2.5}, 0.5, Colour(1.0, 1.0, 1.0, 1.0));
    own_texture(glass.texture).finish->refraction = 0.5;
    add_light(light_position);
    const double l = 0.5 * 0.5;  // refraction × filter, at each surface
    const double k = 0.1 + 0.36 * l;
    expect_colour(trace(), surface.red * k, surface.green * k, surface.blue * k);
}

struct QualityCase {
    QualityFlags flags;
    const char* name;
    bool quick, lit, shadows;
};

TEST_F(ShadingTest, QualityLevelsSwitchFeaturesForOnePixel) {
    const Colour quick(0.2, 0.4, 0.6);
    Sphere& s = add_lit_sphere();
    own_texture(s.texture).pigment->quick_colour = quick;
    add_sphere({2, 0, 2.5}, 0.5, Colour(0, 1, 0));
    add_light(light_position);
    const QualityCase cases[] = {
        {quality_flags_for(0), "quality 0", true, false, false},
        {quality_flags_for(1), "quality 1", true, false, false},
        {quality_flags_for(2), "quality 2", true, true, false},
        {quality_flags_for(3), "quality 3", true, true, false},
        {quality_flags_for(4), "quality 4", true, true, true},
        {quality_flags_for(5), "quality 5", true, true, true},
        {quality_flags_for(6), "quality 6", false, true, true},
        {quality_flags_for(7), "quality 7", false, true, true},
        {quality_flags_for(8), "quality 8", false, true, true},
        {quality_flags_for(9), "quality 9", false, true, true},
    };
    for (const QualityCase& c : cases) {
        options.quality_flags = c.flags;
        const Colour& base = c.quick ? quick : surface;
        const double k = !c.lit ? 1.0 : (c.shadows ? 0.1 : 0.1 + 0.36);
        expect_colour(trace(), base.red * k, base.green * k, base.blue * k, c.name);
    }
}

TEST_F(ShadingTest, LowerLayersShowThroughTheFilterOfTheTopLayer) {
    Sphere& s = add_lit_sphere();
    add_light({0, 0, 0});
    NewTexturePtr top = plain_texture(Colour(1.0, 0.0, 0.0, 0.5));
    top->next_layer = std::move(s.texture);
    own_texture(top->next_layer).pigment->colour = Colour(0.0, 0.0, 1.0, 0.0);
    s.texture = std::move(top);

    options.quality_flags = {};
    // Top layer weight 0.5, lower layer weight 1 × 0.5 (the top's filter);
    // each gets ambient 0.1 + diffuse 0.6 with N·L 1.
    expect_colour(trace(), 0.35, 0.0, 0.35, "lit");

    options.quality_flags = QualityFlag::flat;
    expect_colour(trace(), 1.0, 0.0, 0.0, "flat stops at the first layer");
}

TEST_F(ShadingTest, FogBlendsTheSurfaceByDistance) {
    add_lit_sphere();
    add_light({0, 0, 0});
    frame.fog_distance = 2.0;
    frame.fog_colour = Colour(0.0, 0.0, 1.0, 0.25);
    // exp(-2) is about 0.135, so red falls from 0.7 to about 0.095 and blue becomes 0.175 × 0.135
    // + 0.865, about 0.888. The light's own path to the surface is not dimmed by the fog.
    const double k = std::exp(-4.0 / 2.0);  // hit depth 4
    expect_colour(trace(), 0.7 * surface.red * k, 0.7 * surface.green * k, 0.7 * surface.blue * k + (1 - k));
}

TEST_F(ShadingTest, NegativeFogDistanceIsNoFog) {
    add_lit_sphere();
    add_light({0, 0, 0});
    // Put into the formula, -2 would give exp(2), about 7.4, and brighten the surface instead of
    // fading it, so a negative distance has to count as fog switched off.
    frame.fog_distance = -2.0;
    frame.fog_colour = Colour(0.0, 0.0, 1.0);
    expect_colour(trace(), 0.7 * surface.red, 0.7 * surface.green, 0.7 * surface.blue);
}

TEST(Fog, KeepsTheFilterComponent) {
    Colour c(1.0, 0.5, 0.0, 0.7);
    // With k = exp(-1), about 0.368, blue goes from 0 to 1 - k, about 0.632. The fog colour's
    // filter is 0, so a blend of all four components would show up as a changed 0.7.
    apply_fog(1.0, Colour(0.0, 0.0, 1.0, 0.0), 1.0, c);
    const double k = std::exp(-1.0);
    EXPECT_DOUBLE_EQ(c.red, k);
    EXPECT_DOUBLE_EQ(c.green, 0.5 * k);
    EXPECT_DOUBLE_EQ(c.blue, 1.0 - k);
    EXPECT_EQ(c.filter, 0.7);
}

TEST_F(ShadingTest, TraceLevelBeyondTheLimitIsBlackWithoutTests) {
    add_lit_sphere();
    add_light({0, 0, 0});
    max_trace_level = 0.9;  // truncated to 0: primary rays only
    EXPECT_GT(trace().red, 0.0);
    ctx.trace_level = 1;
    const long sphere_tests = ctx.stats.sphere.tests;
    expect_colour(trace(), 0.0, 0.0, 0.0);
    EXPECT_EQ(ctx.stats.sphere.tests, sphere_tests);
    EXPECT_EQ(ctx.stats.rays, 2);
}

TEST_F(ShadingTest, EarlierObjectWinsEqualDepths) {
    Sphere& second = add_sphere({0, 0, 5}, 1.0, Colour(0, 1, 0));
    Sphere& first = add_sphere({0, 0, 5}, 1.0, Colour(1, 0, 0));
    // Both spheres are hit at depth 4, so the result depends on list order alone: a later object
    // must be strictly nearer to replace the hit already found.
    ASSERT_EQ(frame.objects.front().get(), &first);
    Ray ray;
    ray.direction = {0, 0, 1};
    Intersection hit;
    ASSERT_TRUE(find_nearest_hit(ray, hit, traced()));
    EXPECT_EQ(hit.object, &first);
    (void)second;
}

TEST_F(ShadingTest, BadTextureKindEndsTheRun) {
    testing::RecordingProgram rec;
    Sphere& s = add_lit_sphere();
    own_texture(s.texture).kind = static_cast<TextureKind>(7);
    try {
        testing::as_run_phase(rec, [&] { trace(); });
        FAIL() << "the run should have ended";
    } catch (const RunEnded& e) {
        EXPECT_EQ(e.code, EXIT_RUN_ERROR);
    }
    EXPECT_EQ(rec.err, "Bad texture type: 7\n");
}

TEST_F(ShadingTest, PrepareTraceSizesShadowCaches) {
    Sphere& s = add_lit_sphere();
    add_light(light_position);
    add_light({0, 0, 0});
    frame.camera.location = {0, 0, 1};
    // Five stale entries for two lights: the call must both shrink the cache and clear what is
    // left, since an old entry could point at an object of another scene.
    ctx.shadow_cache.assign(5, &s);
    prepare_trace(*traced().job, ctx);
    EXPECT_EQ(ctx.shadow_cache, std::vector<const SceneObject*>(2, nullptr));
}

// Light sources

TEST(LightSource, CreationDefaults) {
    auto light = create_light_source();
    EXPECT_EQ(light->type, ObjectFlag::patch | ObjectFlag::compound | ObjectFlag::light_source);
    EXPECT_EQ(light->no_shadow, 1);
    EXPECT_EQ(light->colour, Colour(1, 1, 1, 0));
    EXPECT_EQ(light->points_at, Vector3(0, 0, 1));
    EXPECT_EQ(light->axis1, Vector3(0, 0, 1));
    EXPECT_EQ(light->axis2, Vector3(0, 1, 0));
    EXPECT_EQ(light->tightness, 10.0);
    EXPECT_EQ(light->cos_radius, 0.35);
    EXPECT_EQ(light->cos_falloff, 0.35);
    EXPECT_EQ(light->light_type, POINT_LIGHT);
    EXPECT_EQ(light->adaptive_level, 100);
    EXPECT_EQ(light->looks_like, nullptr);
    EXPECT_EQ(light->bbox_lower, UNBOUNDED_LOWER);
}

TEST(LightSource, LightRayPointsToTheCentreWithTheLightColour) {
    auto light = create_light_source();
    light->center = {0, 3, 4};
    light->colour = Colour(0.5, 0.25, 1.0, 0.5);
    Ray ray;
    // Preset to 1 so that the 0 below shows the call clears it: the ray gets a new direction, and
    // terms worked out for the old one no longer belong to it.
    ray.quadric_terms_valid = 1;
    double distance;
    Colour c;
    light_ray_and_colour(*light, distance, ray, {0, 0, 0}, c);
    // The centre (0, 3, 4) forms a 3-4-5 triangle with the origin, so the unit direction is (0,
    // 0.6, 0.8).
    EXPECT_DOUBLE_EQ(distance, 5.0);
    EXPECT_DOUBLE_EQ(ray.direction.y, 0.6);
    EXPECT_DOUBLE_EQ(ray.direction.z, 0.8);
    EXPECT_EQ(ray.quadric_terms_valid, 0);
    EXPECT_EQ(c, light->colour);
}

// A spotlight at the origin aimed along +z with radius 30 and falloff 45;
// the lit point lies at an angle off the axis.
double spot_at_angle(const LightSource& light, double degrees) {
    const double a = degrees * PI / 180.0;
    Ray ray;
    ray.direction = Vector3(-std::sin(a), 0, -std::cos(a));  // from the point back to the light
    return spot_attenuation(light, ray);
}

TEST(LightSource, SpotlightFallsOffBetweenRadiusAndFalloff) {
    auto light = create_light_source();
    light->light_type = SPOT_LIGHT;
    light->points_at = {0, 0, 1};
    light->cos_radius = std::cos(30 * PI / 180);
    light->cos_falloff = std::cos(45 * PI / 180);
    light->tightness = 10;
    const double c20 = std::cos(20 * PI / 180);
    EXPECT_NEAR(spot_at_angle(*light, 20), std::pow(c20, 10), 1e-12);
    EXPECT_EQ(spot_at_angle(*light, 50), 0.0);
    const double c = std::cos(37.5 * PI / 180);
    // The band is measured in cosines, not degrees: at 37.5°, t is (0.793 - 0.707) / (0.866 -
    // 0.707), about 0.543. The smooth step gives 0.564, and with 0.793^10, about 0.099, the result
    // is about 0.056.
    const double t = (c - light->cos_falloff) / (light->cos_radius - light->cos_falloff);
    EXPECT_NEAR(spot_at_angle(*light, 37.5), std::pow(c, 10) * t * t * (3 - 2 * t), 1e-12);
    EXPECT_EQ(spot_at_angle(*light, 120), 0.0);  // behind the light

    // A radius wider than the falloff: full light ends at the falloff.
    light->cos_radius = std::cos(45 * PI / 180);
    // At 37.5° the point is now inside the radius but outside the falloff, and the expected 0
    // shows that the falloff has the last word.
    light->cos_falloff = std::cos(30 * PI / 180);
    EXPECT_NEAR(spot_at_angle(*light, 20), std::pow(c20, 10), 1e-12);
    EXPECT_EQ(spot_at_angle(*light, 37.5), 0.0);

    // Aimed at its own centre the spotlight has no axis to measure an angle from, and it gives no
    // light rather than a value that is not a number.
    light->points_at = light->center;
    EXPECT_EQ(spot_at_angle(*light, 0), 0.0);
}

TEST(LightSource, PointLightHasNoAttenuation) {
    auto light = create_light_source();
    for (double degrees : {0.0, 90.0, 180.0}) EXPECT_EQ(spot_at_angle(*light, degrees), 1.0);
}

TEST(LightSource, TransformMovesCentreAndAimButNotTheAreaAxes) {
    auto light = create_light_source();
    light->center = {1, 0, 0};
    light->transform(translation_transform({0, 2, 0}));
    EXPECT_EQ(light->center, Vector3(1, 2, 0));
    EXPECT_EQ(light->points_at, Vector3(0, 2, 1));
    EXPECT_EQ(light->axis1, Vector3(0, 0, 1));
    light->transform(scaling_transform({2, 2, 2}));
    EXPECT_EQ(light->center, Vector3(2, 4, 0));
    EXPECT_EQ(light->axis1, Vector3(0, 0, 2));
}

// A translation moves the shown object by its own arithmetic (a sphere's
// centre); a rotation or scaling of the light reaches it as a matrix.
TEST(LightSource, ItsShownObjectTakesATranslationAsOneAndOtherTransformsAsMatrices) {
    struct Case {
        Transform t;
        bool shown_has_transform;
    };
    for (const Case& c : {Case{translation_transform({0, 1, 0}), false}, Case{rotation_transform({0, 0, 90}), true},
                          Case{scaling_transform({2, 2, 2}), true}}) {
        auto light = create_light_source();
        auto shape = create_sphere();
        shape->center = {1, 0, 0};
        shape->set_radius(1);
        Sphere* shown = shape.get();
        light->looks_like = std::move(shape);
        light->transform(c.t);
        EXPECT_EQ(shown->trans != nullptr, c.shown_has_transform);
        if (!c.shown_has_transform) EXPECT_EQ(shown->center, Vector3(1, 1, 0));
    }
}

TEST(LightSource, LooksLikeIsCopiedDeepAndHitThroughTheLight) {
    auto light = create_light_source();
    auto shape = create_sphere();
    shape->center = {0, 0, 5};
    shape->set_radius(1);
    light->looks_like = std::move(shape);
    light->area_size1 = 2;
    light->area_size2 = 3;
    EXPECT_EQ(sample_grid_size(*light), 6);

    ObjectPtr c = light->copy();
    auto* copy = dynamic_cast<LightSource*>(c.get());
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->looks_like, nullptr);
    // The copy needs a shape of its own, or moving one light would also move the other's shape.
    EXPECT_NE(copy->looks_like.get(), light->looks_like.get());
    EXPECT_EQ(sample_grid_size(*copy), 6);

    TraceContext ctx;
    Ray ray;
    ray.direction = {0, 0, 1};
    Intersection hit;
    ASSERT_TRUE(intersect_object(hit, *copy, ray, ctx));
    // The hit names the shape and not the light around it, so the shape's own surface is what was
    // struck.
    EXPECT_EQ(hit.object, copy->looks_like.get());
    EXPECT_DOUBLE_EQ(hit.depth, 4.0);
    EXPECT_TRUE(copy->inside({0, 0, 5}, ctx));

    // Without a shape the light has no body: rays pass through it and no point is inside it.
    auto bare = create_light_source();
    EXPECT_FALSE(intersect_object(hit, *bare, ray, ctx));
    EXPECT_FALSE(bare->inside({0, 0, 0}, ctx));
}

TEST(LightSource, OversizedAreaGridEndsTheRunAsOutOfMemory) {
    testing::RecordingProgram rec;
    auto light = create_light_source();
    light->area_size1 = 100000;
    light->area_size2 = 100000;
    EXPECT_THROW(testing::as_run_phase(rec, [&] { sample_grid_size(*light); }), RunEnded);
    EXPECT_NE(rec.log.find("Out of memory.  Cannot allocate area light.\n"), std::string::npos);

    light->area_size1 = 0;
    EXPECT_EQ(sample_grid_size(*light), 0);
}

}  // namespace
}  // namespace orv
