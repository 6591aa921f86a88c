#include "render/antialias.h"

#include <gtest/gtest.h>

#include "texture/noise.h"

#include <cmath>
#include <functional>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

namespace orv {
namespace {

AntialiasSettings unjittered(int depth, double threshold = 0.3) {
    AntialiasSettings s;
    s.depth = depth;
    s.jitter = false;
    s.threshold = threshold;
    return s;
}

// The run's noise tables, as every run builds them.
const int16_t* hash_table() {
    static TraceContext ctx;
    static const std::unique_ptr<const NoiseTables> tables = initialise_noise(ctx);
    return tables->hash_table;
}

// The jitter of one draw, worked out from the tables as the pixel
// position, the draw number and the sample step give it.
double expected_jitter(int x, int y, int counter, double step) {
    const int16_t* hash = hash_table();
    int h = hash[(x + counter) % 4096];
    h = hash[(h ^ y) & 0xFFF];
    unsigned crc = static_cast<unsigned>(h) & 0xFFu;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1u) ? (crc >> 1) ^ 0xA001u : crc >> 1;
    return (crc & 0x7FFF) / 32768.0 * step - step / 2;
}

TEST(Antialias, JitterReadsTheNoiseHashPermutation) {
    const int16_t* hash = hash_table();
    EXPECT_EQ(hash[0], 376);
    EXPECT_EQ(hash[1], 3401);
    EXPECT_EQ(hash[2], 2678);
    EXPECT_EQ(hash[3], 3032);
    EXPECT_EQ(hash[4094], 1977);
    EXPECT_EQ(hash[4095], 329);
}

TEST(Antialias, UnjitteredSamplesLieOnTheGridColumnByColumn) {
    const double third = 1.0 / 3.0;
    const struct {
        int depth;
        std::vector<double> offsets;
    } cases[] = {
        {2, {-0.25, 0.25}},
        {3, {-third, 0.0, third}},
        {4, {-0.375, -0.125, 0.125, 0.375}},
    };
    for (const auto& c : cases) {
        const std::vector<SamplePosition> p = supersample_positions(unjittered(c.depth), 10, 20, hash_table());
        ASSERT_EQ(p.size(), c.offsets.size() * c.offsets.size()) << c.depth;
        size_t k = 0;
        for (double u : c.offsets)
            for (double v : c.offsets) {
                EXPECT_NEAR(p[k].x, 10 + u, 1e-12) << "depth " << c.depth << " sample " << k;
                EXPECT_NEAR(p[k].y, 20 + v, 1e-12) << "depth " << c.depth << " sample " << k;
                ++k;
            }
    }
}

TEST(Antialias, DepthOneTracesThePixelItselfEvenWithJitter) {
    AntialiasSettings s = unjittered(1);
    s.jitter = true;
    const std::vector<SamplePosition> p = supersample_positions(s, 10, 20, hash_table());
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].x, 10.0);
    EXPECT_EQ(p[0].y, 20.0);
}

TEST(Antialias, JitterIsAFixedFunctionOfPositionAndDrawOrder) {
    for (const auto& [x, y, scale] : {std::tuple{10, 20, 1.0}, std::tuple{0, -1, 1.0}, std::tuple{4000, 7, 0.5}}) {
        AntialiasSettings s = unjittered(3);
        s.jitter = true;
        s.jitter_scale = scale;
        const std::vector<SamplePosition> p = supersample_positions(s, x, y, hash_table());
        const std::vector<SamplePosition> grid = supersample_positions(unjittered(3), x, y, hash_table());
        ASSERT_EQ(p.size(), 9u);
        int counter = 10;
        for (size_t k = 0; k < 9; ++k) {
            const double jx = expected_jitter(x, y, counter++, 1.0 / 3.0) * scale;
            const double jy = expected_jitter(x, y, counter++, 1.0 / 3.0) * scale;
            EXPECT_NEAR(p[k].x, grid[k].x + jx, 1e-12) << x << "," << y << " sample " << k;
            EXPECT_NEAR(p[k].y, grid[k].y + jy, 1e-12) << x << "," << y << " sample " << k;
            EXPECT_LE(std::abs(jx), scale / 6);
        }
        const std::vector<SamplePosition> again = supersample_positions(s, x, y, hash_table());
        for (size_t k = 0; k < 9; ++k) {
            EXPECT_EQ(again[k].x, p[k].x);
            EXPECT_EQ(again[k].y, p[k].y);
        }
    }
}

// Colours by image position; every sample asked for is remembered.
class PatternSamples final : public SampleTracer {
public:
    explicit PatternSamples(std::function<Colour(double, double)> f) : f_(std::move(f)) {}
    Colour trace_sample(double x, double y) override {
        positions.push_back({x, y});
        return f_(x, y);
    }
    std::vector<SamplePosition> positions;

private:
    std::function<Colour(double, double)> f_;
};

const Colour RED(1, 0, 0);

// A little render loop over rows first_row - 1 .. last_row - 1 and columns
// first_column .. last_column - 1: each pixel traced once through its own
// position, then examined. Remembers how often each pixel was supersampled,
// what each row counted and the pixels the listener was told of.
struct LoopResult {
    std::map<std::pair<int, int>, int> supersampled;
    std::map<int, int> row_counts;
    std::map<std::pair<int, int>, Colour> final_colour;
    std::vector<std::pair<int, int>> told;
};

LoopResult run_loop(AntialiasSettings s, PatternSamples& samples, int width, int first_row, int last_row,
                    int first_column, int last_column) {
    s.first_row = first_row;
    struct Listener final : SupersampleListener {
        std::vector<std::pair<int, int>>* told;
        void supersampled(int x, int y, const Colour&) override { told->push_back({x, y}); }
    };
    LoopResult r;
    Listener listener;
    listener.told = &r.told;
    TraceContext ctx;
    std::vector<Colour> previous(width + 1), current(width + 1);
    std::vector<unsigned char> previous_flags(width + 1), current_flags(width + 1);
    for (int y = first_row - 1; y < last_row; ++y) {
        AntialiasRows rows{previous.data(), current.data(), previous_flags.data(), current_flags.data(), 0};
        for (int x = first_column; x < last_column; ++x) {
            Colour colour = samples.trace_sample(x, y);
            current[x] = colour;
            const size_t told_before = r.told.size();
            antialias_pixel(s, samples, rows, &listener, x, y, colour, ctx);
            // The listener names the pixels supersampled just now (in the
            // rows that are shown).
            for (size_t i = told_before; i < r.told.size(); ++i) ++r.supersampled[r.told[i]];
            EXPECT_EQ(colour.red, current[x].red);
        }
        r.row_counts[y] = rows.row_supersample_count;
        if (y >= first_row)
            for (int x = first_column; x < last_column; ++x) r.final_colour[{x, y - 1}] = previous[x];
        std::swap(previous, current);
        std::swap(previous_flags, current_flags);
    }
    return r;
}

TEST(Antialias, VerticalEdgeSupersamplesBothColumnsOnceInEveryRow) {
    // Red left of x = 9.8: column 9 keeps all its samples red, column 10 a
    // third of them, which is closer than the threshold to column 11.
    PatternSamples samples([](double x, double) { return x < 9.8 ? RED : Colour(); });
    const LoopResult r = run_loop(unjittered(3, 0.5), samples, 16, 0, 6, 0, 16);
    for (const auto& [y, count] : r.row_counts) EXPECT_EQ(count, 2) << "row " << y;
    for (int y = 0; y < 6; ++y) {
        EXPECT_EQ((r.supersampled.count({9, y}) ? r.supersampled.at({9, y}) : 0), 1) << y;
        EXPECT_EQ((r.supersampled.count({10, y}) ? r.supersampled.at({10, y}) : 0), 1) << y;
    }
    EXPECT_EQ(r.told.size(), 12u);  // the extra row is never shown
    for (int y = 0; y < 5; ++y) {
        EXPECT_NEAR(r.final_colour.at({9, y}).red, 1.0, 1e-12);
        EXPECT_NEAR(r.final_colour.at({10, y}).red, 1.0 / 3.0, 1e-12);
        EXPECT_EQ(r.final_colour.at({11, y}).red, 0.0);
    }
}

TEST(Antialias, EachNeighbourIsComparedWithItsOwnDistance) {
    // A horizontal edge between rows 2 and 3 triggers the upper neighbour
    // only; the left neighbours never differ.
    PatternSamples samples([](double, double y) { return y < 2.7 ? RED : Colour(); });
    const LoopResult r = run_loop(unjittered(3, 0.5), samples, 8, 0, 5, 0, 8);
    for (const auto& [y, count] : r.row_counts) EXPECT_EQ(count, y == 3 ? 16 : 0) << "row " << y;
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(r.supersampled.at({x, 2}), 1);
        EXPECT_EQ(r.supersampled.at({x, 3}), 1);
        EXPECT_NEAR(r.final_colour.at({x, 3}).red, 1.0 / 3.0, 1e-12);
    }

    // Just below the threshold nothing is supersampled.
    PatternSamples dim([](double x, double) { return x < 3.5 ? Colour(0.29, 0, 0) : Colour(); });
    const LoopResult none = run_loop(unjittered(3, 0.3), dim, 8, 0, 3, 0, 8);
    for (const auto& [y, count] : none.row_counts) EXPECT_EQ(count, 0) << "row " << y;
}

TEST(Antialias, ThresholdZeroSupersamplesEveryPixelWithANeighbour) {
    PatternSamples samples([](double, double) { return Colour(0.5, 0.5, 0.5); });
    const LoopResult r = run_loop(unjittered(2, 0.0), samples, 6, 0, 4, 0, 6);
    // The extra row's first pixel has neither a left neighbour nor one
    // above, but it is the left neighbour of the second.
    for (int y = -1; y < 4; ++y) EXPECT_EQ(r.row_counts.at(y), 6);
    for (const auto& [pixel, times] : r.supersampled) EXPECT_EQ(times, 1) << pixel.first << "," << pixel.second;
    // One first trace per pixel plus four samples per supersampled pixel.
    EXPECT_EQ(samples.positions.size(), 30u + 30u * 4u);
}

TEST(Antialias, UniformPictureSupersamplesNothing) {
    PatternSamples samples([](double, double) { return RED; });
    const LoopResult r = run_loop(unjittered(3), samples, 6, 0, 4, 0, 6);
    for (const auto& [y, count] : r.row_counts) EXPECT_EQ(count, 0) << "row " << y;
    EXPECT_EQ(samples.positions.size(), 30u);
}

TEST(Antialias, TheFirstColumnOfAWindowIsComparedWithItsLeftNeighbour) {
    // Columns 3..5 of rows 2..3, each row a little redder than the one
    // above; the column left of the window holds black until it is
    // supersampled.
    PatternSamples samples([](double, double y) { return Colour(0.3 + 0.2 * std::lround(y), 0, 0); });
    const LoopResult r = run_loop(unjittered(3, 0.3), samples, 8, 2, 4, 3, 6);
    // Rows 1 (the extra row, traced but not shown) and 2: pixel 2 of the
    // row and the first pixel of the window. Row 3 reuses the buffers of
    // row 1: column 2 still holds row 1's colour, which differs from the
    // window's first pixel, and its flag is still set, so only column 3 is
    // supersampled.
    EXPECT_EQ(r.row_counts.at(1), 2);
    EXPECT_EQ(r.row_counts.at(2), 2);
    EXPECT_EQ(r.row_counts.at(3), 1);
    EXPECT_EQ(r.supersampled.at({2, 2}), 1);
    EXPECT_EQ(r.supersampled.count({2, 3}), 0u);
    for (const auto& [pixel, times] : r.supersampled) EXPECT_EQ(times, 1) << pixel.first << "," << pixel.second;
}

TEST(Antialias, SupersampleAveragesItsSamplesAndCountsThePixel) {
    PatternSamples samples([](double x, double y) { return x <= 10 && y <= 20 ? Colour(0.9, 0.3, 0.6, 0.3) : Colour(); });
    TraceContext ctx;
    const Colour c = supersample_pixel(unjittered(3), samples, 10, 20, ctx);
    // Four of the nine samples lie left of and above the pixel centre.
    EXPECT_NEAR(c.red, 0.4, 1e-12);
    EXPECT_NEAR(c.green, 4 * 0.3 / 9, 1e-12);
    EXPECT_NEAR(c.filter, 4 * 0.3 / 9, 1e-12);
    EXPECT_EQ(ctx.stats.supersampled_pixels, 1);
    EXPECT_EQ(samples.positions.size(), 9u);

    const Colour one = supersample_pixel(unjittered(1), samples, 9, 19, ctx);
    EXPECT_EQ(one, Colour(0.9, 0.3, 0.6, 0.3));
    EXPECT_EQ(ctx.stats.supersampled_pixels, 2);
}

}  // namespace
}  // namespace orv
