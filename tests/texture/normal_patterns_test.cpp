#include <gtest/gtest.h>

#include <cmath>

#include "core/trace_context.h"
#include "texture/noise.h"
#include "texture/normal.h"

namespace orv {
namespace {

class NormalPatterns : public ::testing::Test {
protected:
    // Building the tables counts dnoise calls, so the counters are reset afterwards; the zero-work
    // check below relies on that.
    void SetUp() override {
        tables = initialise_noise(ctx);
        ctx.noise = tables.get();
        ctx.stats = RenderStatistics{};
    }

    NormalPtr modifier(NormalType type, double amount) {
        NormalPtr n = create_normal();
        n->type = type;
        n->amount = amount;
        return n;
    }

    // perturb_normal changes its argument in place, so a copy is passed and the caller's normal
    // stays usable for the expected value.
    Vector3 perturbed(const NormalModifier& m, const Vector3& normal, const Vector3& point) {
        Vector3 n = normal;
        perturb_normal(n, m, point, ctx);
        return n;
    }

    static void expect_near(const Vector3& a, const Vector3& b, const char* what = "") {
        EXPECT_NEAR(a.x, b.x, 1e-12) << what;
        EXPECT_NEAR(a.y, b.y, 1e-12) << what;
        EXPECT_NEAR(a.z, b.z, 1e-12) << what;
    }

    TraceContext ctx;
    std::unique_ptr<const NoiseTables> tables;
};

TEST_F(NormalPatterns, ZeroAmountsAndTheBumpyPatterns) {
    const Vector3 unnormalised(0, 0, 3);
    const Vector3 p(0.3, 0.6, 0.9);
    for (NormalType type : {NormalType::bumps, NormalType::dents, NormalType::wrinkles})
        EXPECT_EQ(perturbed(*modifier(type, 0.0), unnormalised, p), unnormalised) << static_cast<int>(type);
    for (NormalType type : {NormalType::bumpy1, NormalType::bumpy2, NormalType::bumpy3, NormalType::bump_map, NormalType::none, static_cast<NormalType>(12)})
        EXPECT_EQ(perturbed(*modifier(type, 1.0), unnormalised, p), unnormalised) << static_cast<int>(type);
    EXPECT_EQ(ctx.stats.noise_calls + ctx.stats.dnoise_calls, 0);
    // Ripples and waves always normalise.
    expect_near(perturbed(*modifier(NormalType::ripples, 0.0), unnormalised, p), Vector3(0, 0, 1));
    expect_near(perturbed(*modifier(NormalType::waves, 0.0), unnormalised, p), Vector3(0, 0, 1));
}

TEST_F(NormalPatterns, NoisePatternsAddTheirFormulas) {
    const Vector3 n(0, 1, 0);
    const Vector3 p(0.5, 0.5, 0.5);
    const Vector3 d = dnoise(p, ctx);

    expect_near(perturbed(*modifier(NormalType::bumps, 0.5), n, p), normalize(n + d * 0.5), "bumps");

    const double v = noise(p, ctx);
    expect_near(perturbed(*modifier(NormalType::dents, 2.0), n, p), normalize(n + d * (v * v * v * 2.0)), "dents");

    Vector3 w;
    for (int i = 0; i < 10; ++i) {
        const double scale = std::ldexp(1.0, i);
        const Vector3 di = dnoise(p * scale, ctx);
        w += Vector3(std::fabs(di.x), std::fabs(di.y), std::fabs(di.z)) / scale;
    }
    expect_near(perturbed(*modifier(NormalType::wrinkles, 0.3), n, p), normalize(n + w * 0.3), "wrinkles");
}

TEST_F(NormalPatterns, RipplesAndWavesSumTheTenSources) {
    const Vector3 n(0, 0, -1);
    const Vector3 p(1.5, -0.25, 2.0);
    NormalPtr r = modifier(NormalType::ripples, 0.4);
    r->frequency = 3.0;
    r->phase = 0.1;
    NormalPtr wv = modifier(NormalType::waves, 0.4);
    wv->frequency = 3.0;
    wv->phase = 0.1;

    Vector3 ripples = n, waves = n;
    for (int i = 0; i < 10; ++i) {
        const Vector3 v = p - tables->wave_directions[i];
        const double len = length(v);
        const double f = tables->wave_frequencies[i];
        // cycloidal is the tabulated sine of 2 pi times the phase.
        auto sine = [&](double a) { return tables->sine_table[static_cast<int>((a - std::floor(a)) * 1000)]; };
        ripples += v * (sine(len * 3.0 + 0.1) * 0.4 / len * 0.1);
        waves += v * (sine(len * 3.0 * f + 0.1) * 0.4 / f / len * 0.1);
    }
    expect_near(perturbed(*r, n, p), normalize(ripples), "ripples");
    expect_near(perturbed(*wv, n, p), normalize(waves), "waves");
}

TEST_F(NormalPatterns, APointOnAWaveSourceIsNoDivisionByZero) {
    const Vector3 result = perturbed(*modifier(NormalType::ripples, 1.0), Vector3(0, 1, 0), tables->wave_directions[0]);
    EXPECT_TRUE(std::isfinite(result.x) && std::isfinite(result.y) && std::isfinite(result.z));
    EXPECT_NEAR(length(result), 1.0, 1e-12);
}

// A pattern point at no finite place (a normal scaled towards nothing takes
// points to infinity, or to not-a-number where 0 meets infinity) still
// leaves a finite unit normal for every pattern.
TEST_F(NormalPatterns, PointsAtNoFinitePlaceLeaveAFiniteNormal) {
    const double inf = HUGE_VAL, nan = std::nan("");
    const Vector3 points[] = {{inf, 0.5, 0.5}, {-inf, inf, 0.5}, {nan, 0.5, 0.5}, {1e300, -1e300, 1e300}};
    for (NormalType type : {NormalType::waves, NormalType::ripples, NormalType::wrinkles, NormalType::bumps,
                            NormalType::dents})
        for (const Vector3& p : points) {
            const Vector3 n = perturbed(*modifier(type, 1.0), Vector3(0, 2, 0), p);
            ASSERT_TRUE(std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z))
                << static_cast<int>(type) << " at " << p.x << " " << p.y << " " << p.z;
            EXPECT_NEAR(length(n), 1.0, 1e-12) << static_cast<int>(type);
        }
    // Far-off wave sources add nothing: ripples leave the normal's direction.
    expect_near(perturbed(*modifier(NormalType::ripples, 1.0), Vector3(0, 2, 0), points[0]), Vector3(0, 1, 0));
}

TEST_F(NormalPatterns, TurbulenceAndTransformMoveThePointForEveryPattern) {
    const Vector3 n(0, 1, 0);
    const Vector3 p(0.5, 0.5, 0.5);
    NormalPtr moved = modifier(NormalType::bumps, 1.0);
    moved->turbulence = Vector3(0.5, 0, 1);
    moved->flags |= PatternFlag::has_turbulence;
    moved->octaves = 1;
    const Vector3 d = dnoise(p, ctx);
    const Vector3 q(p.x + d.x * 0.5, p.y, p.z + d.z);
    expect_near(perturbed(*moved, n, p), normalize(n + dnoise(q, ctx)), "turbulence");

    // Bumpy patterns keep the normal, but the turbulence is still evaluated.
    ctx.stats = RenderStatistics{};
    moved->type = NormalType::bumpy2;
    EXPECT_EQ(perturbed(*moved, n, p), n);
    EXPECT_EQ(ctx.stats.dnoise_calls, 1);

    NormalPtr scaled = modifier(NormalType::bumps, 1.0);
    scale_normal(scaled.get(), Vector3(2, 2, 2));
    expect_near(perturbed(*scaled, n, p * 2.0), normalize(n + dnoise(p, ctx)), "scaled");
}

}  // namespace
}  // namespace orv
