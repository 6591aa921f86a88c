/*
 * Checks the noise tables and the functions that read them, partly against pinned numbers and
 * partly against sums rebuilt from simpler calls. The fixture builds the tables with the context's
 * random generator and then stores them in that same context, where noise, dnoise and the
 * turbulence functions look them up. Each lookup also raises a counter in the context, so the
 * tests can check how much work was done as well as the result.
 */
#include "texture/noise.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace orv {
namespace {

class Noise : public ::testing::Test {
protected:
    // The counters are cleared last because building the tables calls dnoise itself. The context
    // holds only a plain pointer, so the fixture's tables must outlive every lookup.
    void SetUp() override {
        tables = initialise_noise(ctx);
        ctx.noise = tables.get();
        ctx.stats = RenderStatistics{};
    }
    TraceContext ctx;
    std::unique_ptr<const NoiseTables> tables;
};

TEST_F(Noise, HashTableIsTheShuffledPermutation) {
    const int16_t* h = tables->hash_table;
    EXPECT_EQ(h[0], 376);
    EXPECT_EQ(h[1], 3401);
    EXPECT_EQ(h[2], 2678);
    EXPECT_EQ(h[3], 3032);
    EXPECT_EQ(h[4094], 1977);
    EXPECT_EQ(h[4095], 329);
    // 4096 values, all within 0 to 4095 and each seen once, make a permutation. The range is
    // asserted first because the value then indexes this vector.
    std::vector<int> seen(4096, 0);
    for (int i = 0; i < 4096; ++i) {
        ASSERT_GE(h[i], 0);
        ASSERT_LT(h[i], 4096);
        ++seen[h[i]];
    }
    for (int n : seen) EXPECT_EQ(n, 1);
}

TEST_F(Noise, RTableEntriesComeFromTheCrcOfThePoint) {
    EXPECT_EQ(tables->RTable[0], -1.0);
    EXPECT_NEAR(tables->RTable[1], -0.208423, 1e-6);
    EXPECT_NEAR(tables->RTable[2], -0.332540, 1e-6);
    EXPECT_NEAR(tables->RTable[3], 0.859373, 1e-6);
    for (double r : tables->RTable) {
        EXPECT_GE(r, -1.0);
        EXPECT_LE(r, 1.0);
    }
}

TEST_F(Noise, WaveSourcesAndTheGeneratorState) {
    EXPECT_NEAR(tables->wave_frequencies[0], 0.966664, 1e-6);
    EXPECT_NEAR(tables->wave_frequencies[3], 0.034628, 1e-6);
    EXPECT_NEAR(tables->wave_directions[0].x, -0.620464, 1e-6);
    EXPECT_NEAR(tables->wave_directions[0].y, -0.018896, 1e-6);
    EXPECT_NEAR(tables->wave_directions[0].z, -0.784007, 1e-6);
    for (const Vector3& d : tables->wave_directions) EXPECT_NEAR(length(d), 1.0, 1e-12);

    // The generator has made exactly the 4106 draws after seeding with 0.
    TraceContext twin;
    // The twin starts in the same default state as ctx did, so one draw too many or too few would
    // leave the two states different.
    for (int i = 0; i < NoiseTables::RANDOM_DRAWS; ++i) twin.random_draw();
    EXPECT_EQ(ctx.random_state, twin.random_state);
}

TEST_F(Noise, AimingTheWaveSourcesCountsTenDnoiseCalls) {
    TraceContext fresh;
    auto t = initialise_noise(fresh);
    // A fresh context is needed here because SetUp has already cleared the fixture's counters.
    EXPECT_EQ(fresh.stats.dnoise_calls, 10);
    EXPECT_EQ(fresh.stats.noise_calls, 0);
}

TEST_F(Noise, SineTable) {
    EXPECT_EQ(tables->sine_table[0], 0.0);
    EXPECT_DOUBLE_EQ(tables->sine_table[250], std::sin(250 * 0.001 * 6.28318530718));
}

TEST_F(Noise, ValuesAtChosenPoints) {
    // At a lattice point only the corner (0, 0, 0) counts.
    EXPECT_NEAR(noise(Vector3(0, 0, 0), ctx), 0.111437, 1e-6);
    EXPECT_NEAR(noise(Vector3(0.5, 0.5, 0.5), ctx), 0.244930, 1e-6);
    const Vector3 d = dnoise(Vector3(0.5, 0.5, 0.5), ctx);
    EXPECT_NEAR(d.x, -0.255070, 1e-6);
    // The x part of dnoise is the noise less 0.5: 0.244930 - 0.5 = -0.255070. This check makes the
    // third noise call counted below.
    EXPECT_DOUBLE_EQ(noise(Vector3(0.5, 0.5, 0.5), ctx) - 0.5, d.x);
    EXPECT_EQ(ctx.stats.noise_calls, 3);
    EXPECT_EQ(ctx.stats.dnoise_calls, 1);
}

TEST_F(Noise, TurbulenceSumsOctaves) {
    const Vector3 p(0.5, 0.5, 0.5);
    EXPECT_NEAR(turbulence(p, 0.5, 2.0, 6, ctx), 0.809392, 1e-6);
    EXPECT_EQ(ctx.stats.noise_calls, 6);
    // One octave (and anything below two) is the noise itself.
    EXPECT_EQ(turbulence(p, 0.5, 2.0, 1, ctx), noise(p, ctx));
    EXPECT_EQ(turbulence(p, 0.5, 2.0, 0, ctx), noise(p, ctx));

    const Vector3 dt = dturbulence(p, 0.5, 2.0, 6, ctx);
    Vector3 sum = dnoise(p, ctx);
    // Octave 1 is dnoise at p with weight 1. Octave 2 reads 2p with weight 0.5, and octave 6 reads
    // 32p with weight 1/32.
    double l = 2.0, o = 0.5;
    for (int i = 2; i <= 6; ++i, l *= 2.0, o *= 0.5) sum += dnoise(p * l, ctx) * o;
    EXPECT_NEAR(dt.x, sum.x, 1e-12);
    EXPECT_NEAR(dt.y, sum.y, 1e-12);
    EXPECT_NEAR(dt.z, sum.z, 1e-12);
}

TEST_F(Noise, AnyOctaveCountEnds) {
    // A normal's octaves have no upper limit; octaves whose weight has
    // fallen to 0 add nothing, so the sum ends there.
    const Vector3 p(0.5, 0.5, 0.5);
    // By octave 60 the weight is 0.5 to the 59th, about 2e-18, too small to change a sum near 0.8.
    EXPECT_DOUBLE_EQ(turbulence(p, 0.5, 2.0, INT_MAX, ctx), turbulence(p, 0.5, 2.0, 60, ctx));
    const Vector3 a = dturbulence(p, 0.5, 2.0, INT_MAX, ctx), b = dturbulence(p, 0.5, 2.0, 60, ctx);
    EXPECT_DOUBLE_EQ(a.x, b.x);
    EXPECT_DOUBLE_EQ(a.z, b.z);
    // Halving 1 reaches 0 in a double after about 1075 steps, so both turbulence calls together
    // stay below this bound.
    EXPECT_LT(ctx.stats.noise_calls, 2000);
}

TEST_F(Noise, FarAndUndefinedPointsStayInRange) {
    // None of these fits an int. A not-a-number result would fail too, since every comparison with
    // it is false.
    for (double v : {1e17, -1e17, 1e300, -1e300, HUGE_VAL, -HUGE_VAL, std::nan("")}) {
        const double n = noise(Vector3(v, 0.25, v), ctx);
        EXPECT_GE(n, 0.0) << v;
        EXPECT_LE(n, 1.0) << v;
        const Vector3 d = dnoise(Vector3(v, v, 0.25), ctx);
        EXPECT_LE(std::fabs(d.x), 3.0) << v;
        EXPECT_LE(std::fabs(d.y), 3.0) << v;
        EXPECT_LE(std::fabs(d.z), 3.0) << v;
    }
}

TEST_F(Noise, PeriodicHelpers) {
    // The argument counts whole turns of a sine, so 0.25 is the crest and 1.25 is the same place
    // one turn later.
    EXPECT_EQ(cycloidal(0.25, ctx), 1.0);
    EXPECT_EQ(cycloidal(-0.25, ctx), -1.0);
    EXPECT_EQ(cycloidal(1.25, ctx), 1.0);
    EXPECT_EQ(cycloidal(0.0, ctx), 0.0);
    EXPECT_EQ(cycloidal(HUGE_VAL, ctx), 0.0);
    EXPECT_EQ(cycloidal(std::nan(""), ctx), 0.0);
    // The wave climbs from 0 to 1 at one half and falls back by 1, so -0.25 counts as 0.75 and
    // gives 0.5.
    EXPECT_EQ(triangle_wave(0.25), 0.5);
    EXPECT_EQ(triangle_wave(0.75), 0.5);
    EXPECT_EQ(triangle_wave(-0.25), 0.5);
    EXPECT_EQ(triangle_wave(0.0), 0.0);
    EXPECT_EQ(triangle_wave(-2.0), 0.0);
    EXPECT_EQ(triangle_wave(0.5), 1.0);
}

TEST(Crc16, IsCrc16Arc) {
    // A list of characters, not a string literal, keeps a closing zero byte out of sizeof and so
    // out of the sum.
    const unsigned char check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(crc16(check, sizeof check), 0xBB3D);
    EXPECT_EQ(crc_table[1], 0xC0C1);
    const unsigned char zeros[24] = {};
    EXPECT_EQ(crc16(zeros, sizeof zeros), 0);
}

}  // namespace
}  // namespace orv
