// Image maps and bump maps are looked up through the pattern dispatchers, so
// the pattern's transform and turbulence move the point before the picture
// is read, as for every other pattern.
#include <gtest/gtest.h>

#include <memory>

#include "core/trace_context.h"
#include "texture/image.h"
#include "texture/image_map.h"
#include "texture/noise.h"
#include "texture/normal.h"
#include "texture/pigment.h"

namespace orv {
namespace {

// A 16 x 16 true-colour picture whose pixel (x, y) has red 16x, green 16y
// and blue x + y, so neighbouring pixels all differ.
ImagePtr ramp_picture() {
    auto image = std::make_shared<Image>();
    EXPECT_TRUE(allocate_picture(*image, 16, 16));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            image->row(y)[x] = static_cast<unsigned char>(16 * x);
            image->row(y)[16 + x] = static_cast<unsigned char>(16 * y);
            image->row(y)[32 + x] = static_cast<unsigned char>(x + y);
        }
    return image;
}

class PicturePatterns : public ::testing::Test {
protected:
    void SetUp() override {
        tables = initialise_noise(ctx);
        ctx.noise = tables.get();
    }

    // The point the turbulence (0.5, 0.25, 0), one octave, moves p to.
    Vector3 stirred(const Vector3& p) {
        const Vector3 d = dnoise(p, ctx);
        return Vector3(p.x + d.x * 0.5, p.y + d.y * 0.25, p.z);
    }

    template <typename Record>
    static void stir(Record& r) {
        r.turbulence = Vector3(0.5, 0.25, 0);
        r.flags |= PatternFlag::has_turbulence;
        r.octaves = 1;
    }

    TraceContext ctx;
    std::unique_ptr<const NoiseTables> tables;
};

TEST_F(PicturePatterns, ImageMapTakesThePigmentsTransformAndTurbulence) {
    PigmentPtr pigment = create_pigment();
    pigment->type = PigmentType::image_map;
    pigment->image = ramp_picture();
    const Vector3 p(0.3, 0.55, 0.2);

    Colour plain, expected;
    image_map_colour(p, *pigment, expected);
    evaluate_pigment(plain, *pigment, p, ctx);
    EXPECT_EQ(plain, expected);

    stir(*pigment);
    Colour turbulent, moved;
    evaluate_pigment(turbulent, *pigment, p, ctx);
    image_map_colour(stirred(p), *pigment, moved);
    EXPECT_EQ(turbulent, moved);
    EXPECT_NE(turbulent, expected);  // the turbulence moved the lookup to another pixel

    pigment->flags &= ~PatternFlag::has_turbulence;
    scale_pigment(pigment.get(), Vector3(2, 2, 2));
    Colour scaled;
    evaluate_pigment(scaled, *pigment, p * 2.0, ctx);
    EXPECT_EQ(scaled, expected);
}

TEST_F(PicturePatterns, BumpMapTakesTheNormalsTransformAndTurbulence) {
    NormalPtr modifier = create_normal();
    modifier->type = NormalType::bump_map;
    modifier->image = ramp_picture();
    modifier->amount = 2.0;
    const Vector3 p(0.3, 0.55, 0.2), n(0, 0, -1);

    Vector3 plain = n, expected = n;
    bump_map_normal(p, *modifier, expected);
    perturb_normal(plain, *modifier, p, ctx);
    EXPECT_EQ(plain, expected);
    EXPECT_NE(expected, n);  // the picture's slope tilts the normal

    stir(*modifier);
    Vector3 turbulent = n, moved = n;
    perturb_normal(turbulent, *modifier, p, ctx);
    bump_map_normal(stirred(p), *modifier, moved);
    EXPECT_EQ(turbulent, moved);
    EXPECT_NE(turbulent, expected);

    modifier->flags &= ~PatternFlag::has_turbulence;
    scale_normal(modifier.get(), Vector3(2, 2, 2));
    Vector3 scaled = n;
    perturb_normal(scaled, *modifier, p * 2.0, ctx);
    EXPECT_EQ(scaled, expected);
}

}  // namespace
}  // namespace orv
