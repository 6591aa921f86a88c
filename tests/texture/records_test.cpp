// Pigment, normal-modifier and finish records: defaults, deep copies,
// transforms and completion.
#include <gtest/gtest.h>

#include <string>

#include "core/run_exit.h"
#include "core/trace_context.h"
#include "driver/settings.h"
#include "scene/diagnostics.h"
#include "scene/texture_finishing.h"
#include "support/recording_host.h"
#include "texture/finish.h"
#include "texture/normal.h"
#include "texture/pigment.h"

namespace orv {
namespace {

// Uses EXPECT rather than ASSERT, so one call reports each differing element with its row and
// column. EXPECT_DOUBLE_EQ allows a few units of rounding in the last place.
void expect_matrix_eq(const Matrix a, const Matrix b) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_DOUBLE_EQ(a[i][j], b[i][j]) << i << "," << j;
}

TEST(PigmentRecord, NewPigmentHasTheDefaults) {
    PigmentPtr p = create_pigment();
    EXPECT_EQ(p->type, PigmentType::none);
    EXPECT_EQ(p->octaves, 6);
    EXPECT_FALSE(p->flags);
    EXPECT_EQ(p->turbulence, Vector3(0, 0, 0));
    EXPECT_EQ(p->omega, 0.5);
    EXPECT_EQ(p->lambda, 2.0);
    EXPECT_EQ(p->frequency, 1.0);
    EXPECT_EQ(p->phase, 0.0);
    EXPECT_EQ(p->image, nullptr);
    EXPECT_EQ(p->transform, nullptr);
    EXPECT_FALSE(p->colour);
    EXPECT_EQ(p->quick_colour, Colour(0.5, 0.5, 0.5, 0.0));
    EXPECT_EQ(p->colour_map, nullptr);
    EXPECT_EQ(p->gradient, Vector3(0, 0, 0));
    EXPECT_EQ(p->agate_turb, 1.0);
    EXPECT_EQ(p->iterations, 0);
}

TEST(NormalRecord, NewNormalHasTheDefaults) {
    NormalPtr n = create_normal();
    EXPECT_EQ(n->type, NormalType::none);
    EXPECT_EQ(n->octaves, 6);
    EXPECT_FALSE(n->flags);
    EXPECT_EQ(n->turbulence, Vector3(0, 0, 0));
    EXPECT_EQ(n->omega, 0.5);
    EXPECT_EQ(n->lambda, 2.0);
    EXPECT_EQ(n->frequency, 1.0);
    EXPECT_EQ(n->phase, 0.0);
    EXPECT_EQ(n->image, nullptr);
    EXPECT_EQ(n->transform, nullptr);
    EXPECT_EQ(n->amount, 0.0);
}

TEST(FinishRecord, NewFinishHasTheDefaults) {
    FinishPtr f = create_finish();
    EXPECT_EQ(f->reflection, 0.0);
    EXPECT_EQ(f->ambient, 0.1);
    EXPECT_EQ(f->diffuse, 0.6);
    EXPECT_EQ(f->brilliance, 1.0);
    EXPECT_EQ(f->ior, 1.0);
    EXPECT_EQ(f->refraction, 0.0);
    EXPECT_EQ(f->specular, 0.0);
    // The finish stores the reciprocal of the roughness, so 20 corresponds to a roughness of 0.05,
    // the value that the copy test below writes as 1.0 / 0.05.
    EXPECT_EQ(f->inverse_roughness, 20.0);
    EXPECT_EQ(f->phong, 0.0);
    EXPECT_EQ(f->phong_size, 40.0);
    EXPECT_EQ(f->crand, 0.0);
    EXPECT_EQ(f->metallic, 0);
}

TEST(FinishRecord, CopyIsExactAndIndependent) {
    FinishPtr f = create_finish();
    f->phong = 0.7;
    f->metallic = 1;
    f->inverse_roughness = 1.0 / 0.05;
    FinishPtr c = copy_finish(f.get());
    EXPECT_EQ(c->phong, 0.7);
    EXPECT_EQ(c->metallic, 1);
    // Written after the copy was taken, so a finish shared between f and c would show 0.1 in the
    // next check instead of 0.7.
    f->phong = 0.1;
    EXPECT_EQ(c->phong, 0.7);
    EXPECT_EQ(copy_finish(nullptr), nullptr);
}

TEST(PigmentRecord, CopyOwnsTransformAndColourAndSharesImageAndMap) {
    PigmentPtr p = create_pigment();
    p->type = PigmentType::gradient;
    p->octaves = 3;
    p->flags = PatternFlag::has_turbulence;
    p->turbulence = Vector3(0.1, 0.2, 0.3);
    p->omega = 0.25;
    p->lambda = 3.0;
    p->frequency = 4.0;
    p->phase = 0.5;
    p->colour = Colour(1, 0, 0, 0.5);
    p->quick_colour = Colour(0, 1, 0, 0);
    p->colour_map = create_colour_map();
    p->gradient = Vector3(0, 1, 0);
    p->agate_turb = 2.0;
    p->iterations = 9;
    // A stand-in share of an image: only the sharing is observed.
    auto image_owner = std::make_shared<int>(0);
    p->image = std::shared_ptr<Image>(image_owner, nullptr);
    translate_pigment(p.get(), Vector3(1, 2, 3));

    PigmentPtr c = copy_pigment(p.get());
    EXPECT_EQ(c->type, PigmentType::gradient);
    EXPECT_EQ(c->octaves, 3);
    EXPECT_EQ(c->flags, PatternFlag::has_turbulence);
    EXPECT_EQ(c->turbulence, Vector3(0.1, 0.2, 0.3));
    EXPECT_EQ(c->omega, 0.25);
    EXPECT_EQ(c->lambda, 3.0);
    EXPECT_EQ(c->frequency, 4.0);
    EXPECT_EQ(c->phase, 0.5);
    EXPECT_EQ(c->quick_colour, Colour(0, 1, 0, 0));
    EXPECT_EQ(c->gradient, Vector3(0, 1, 0));
    EXPECT_EQ(c->agate_turb, 2.0);
    EXPECT_EQ(c->iterations, 9);
    EXPECT_EQ(image_owner.use_count(), 3);
    EXPECT_EQ(c->colour_map, p->colour_map);
    ASSERT_TRUE(c->colour);
    EXPECT_EQ(*c->colour, Colour(1, 0, 0, 0.5));
    ASSERT_NE(c->transform, nullptr);
    EXPECT_NE(c->transform.get(), p->transform.get());
    expect_matrix_eq(c->transform->matrix, p->transform->matrix);

    // Changing the original leaves the copy alone.
    *p->colour = Colour(0, 0, 1, 0);
    scale_pigment(p.get(), Vector3(2, 2, 2));
    EXPECT_EQ(*c->colour, Colour(1, 0, 0, 0.5));
    EXPECT_EQ(transform_point(Vector3(0, 0, 0), *c->transform), Vector3(1, 2, 3));
    EXPECT_EQ(copy_pigment(nullptr), nullptr);
}

TEST(NormalRecord, CopyOwnsTransformAndSharesImage) {
    NormalPtr n = create_normal();
    n->type = NormalType::ripples;
    n->amount = 0.5;
    n->frequency = 3.0;
    n->phase = 0.25;
    n->octaves = 20;
    rotate_normal(n.get(), Vector3(0, 0, 90));
    NormalPtr c = copy_normal(n.get());
    EXPECT_EQ(c->type, NormalType::ripples);
    EXPECT_EQ(c->amount, 0.5);
    EXPECT_EQ(c->frequency, 3.0);
    EXPECT_EQ(c->phase, 0.25);
    EXPECT_EQ(c->octaves, 20);
    ASSERT_NE(c->transform, nullptr);
    EXPECT_NE(c->transform.get(), n->transform.get());
    translate_normal(n.get(), Vector3(5, 0, 0));
    Vector3 q = transform_point(Vector3(1, 0, 0), *c->transform);
    EXPECT_NEAR(q.x, 0.0, 1e-12);
    EXPECT_NEAR(q.y, 1.0, 1e-12);
    EXPECT_EQ(copy_normal(nullptr), nullptr);
}

// Pattern space follows the transforms in the order they are given.
TEST(PigmentTransform, StartsFromIdentityAndComposesInOrder) {
    PigmentPtr p = create_pigment();
    scale_pigment(p.get(), Vector3(2, 2, 2));
    translate_pigment(p.get(), Vector3(1, 0, 0));
    ASSERT_NE(p->transform, nullptr);
    EXPECT_EQ(transform_point(Vector3(1, 1, 1), *p->transform), Vector3(3, 2, 2));
    EXPECT_EQ(inverse_transform_point(Vector3(3, 2, 2), *p->transform), Vector3(1, 1, 1));

    NormalPtr n = create_normal();
    const Transform t = scaling_transform(Vector3(1, 3, 1));
    transform_normal(n.get(), t);
    EXPECT_EQ(transform_point(Vector3(1, 1, 1), *n->transform), Vector3(1, 3, 1));

    // None stays none.
    translate_pigment(nullptr, Vector3(1, 1, 1));
    transform_normal(nullptr, t);
}

TEST(PigmentEvaluation, ColourPatternAddsItsColour) {
    PigmentPtr p = create_pigment();
    p->type = PigmentType::colour;
    p->colour = Colour(0.25, 0.5, 0.75, 0.125);
    scale_pigment(p.get(), Vector3(3, 3, 3));  // a plain colour ignores pattern space
    Colour result(0.25, 0, 0, 0);
    TraceContext ctx;
    evaluate_pigment(result, *p, Vector3(10, -4, 2), ctx);
    EXPECT_EQ(result, Colour(0.5, 0.5, 0.75, 0.125));
}

// NO_PATTERN overwrites the result, unlike a colour pattern, which adds to it. A caller that
// accumulates layers would lose the earlier ones here.
TEST(PigmentEvaluation, NoPatternClearsTheResult) {
    PigmentPtr p = create_pigment();
    Colour result(1, 1, 1, 1);
    TraceContext ctx;
    evaluate_pigment(result, *p, Vector3(0, 0, 0), ctx);
    EXPECT_EQ(result, Colour());
}

TEST(PigmentEvaluation, Painted3AndCodesWithoutPatternLeaveTheResult) {
    for (int type : {static_cast<int>(PigmentType::painted3), 16, 25}) {
        PigmentPtr p = create_pigment();
        p->type = static_cast<PigmentType>(type);
        Colour result(0.1, 0.2, 0.3, 0.4);
        TraceContext ctx;
        evaluate_pigment(result, *p, Vector3(0.5, 0.5, 0.5), ctx);
        EXPECT_EQ(result, Colour(0.1, 0.2, 0.3, 0.4)) << type;
    }
}

// Finishing reports through the diagnostics of the reader that completes
// the textures.
class PostProcessTest : public ::testing::Test {
protected:
    testing::RecordingHost host_;
    Reporter reporter_{host_};
    SceneSettings settings_;
    Diagnostics diagnostics_{nullptr, reporter_, settings_};
};

TEST_F(PostProcessTest, PigmentWithoutPatternBecomesBlackWithWarningFromVersion15) {
    settings_.language_version = 2.0;
    PigmentPtr p = create_pigment();
    post_process_pigment(diagnostics_, p.get());
    EXPECT_EQ(p->type, PigmentType::colour);
    ASSERT_TRUE(p->colour);
    EXPECT_EQ(*p->colour, Colour(0, 0, 0, 0));
    EXPECT_TRUE(p->flags & PatternFlag::finished);
    EXPECT_NE(host_.out.find("No pigment type given"), std::string::npos);

    Colour result(0.5, 0.5, 0.5, 0.5);
    TraceContext ctx;
    evaluate_pigment(result, *p, Vector3(1, 2, 3), ctx);
    EXPECT_EQ(result, Colour(0.5, 0.5, 0.5, 0.5));  // black adds nothing

    host_.clear_records();
    settings_.language_version = 1.0;
    PigmentPtr old = create_pigment();
    post_process_pigment(diagnostics_, old.get());
    EXPECT_EQ(old->type, PigmentType::colour);
    EXPECT_EQ(host_.out.find("No pigment type given"), std::string::npos);
}

TEST_F(PostProcessTest, ColourPigmentDropsTransformAndTurbulence) {
    PigmentPtr p = create_pigment();
    p->type = PigmentType::colour;
    p->colour = Colour(1, 0, 0, 0);
    p->turbulence = Vector3(0.5, 0.5, 0.5);
    p->flags |= PatternFlag::has_turbulence;
    translate_pigment(p.get(), Vector3(1, 1, 1));
    post_process_pigment(diagnostics_, p.get());
    EXPECT_EQ(p->transform, nullptr);
    EXPECT_EQ(p->turbulence, Vector3(0, 0, 0));
    EXPECT_EQ(p->colour_map, nullptr);
}

TEST_F(PostProcessTest, PatternWithoutMapGetsItsBuiltInMapOnce) {
    PigmentPtr p = create_pigment();
    p->type = PigmentType::onion;
    post_process_pigment(diagnostics_, p.get());
    EXPECT_EQ(p->colour_map, builtin_colour_map(PigmentType::onion));
    // A second pass changes nothing: the completed flag guards it.
    p->colour_map.reset();
    post_process_pigment(diagnostics_, p.get());
    EXPECT_EQ(p->colour_map, nullptr);

    PigmentPtr own = create_pigment();
    own->type = PigmentType::bozo;
    own->colour_map = create_colour_map();
    ColourMapPtr mine = own->colour_map;
    post_process_pigment(diagnostics_, own.get());
    EXPECT_EQ(own->colour_map, mine);
}

TEST_F(PostProcessTest, MissingPigmentEndsTheRun) {
    EXPECT_THROW(post_process_pigment(diagnostics_, nullptr), RunEnded);
    EXPECT_NE(host_.err.find("Missing pigment"), std::string::npos);
}

TEST_F(PostProcessTest, NormalWithoutPatternEndsTheRun) {
    NormalPtr n = create_normal();
    EXPECT_THROW(post_process_normal(diagnostics_, n.get()), RunEnded);
    EXPECT_NE(host_.err.find("No normal type given"), std::string::npos);
}

TEST_F(PostProcessTest, NormalWithPatternIsMarkedDoneAndNoneIsAccepted) {
    NormalPtr n = create_normal();
    n->type = NormalType::bumps;
    post_process_normal(diagnostics_, n.get());
    EXPECT_TRUE(n->flags & PatternFlag::finished);
    post_process_normal(diagnostics_, nullptr);
}

}  // namespace
}  // namespace orv
