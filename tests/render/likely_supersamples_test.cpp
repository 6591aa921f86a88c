// Which supersamples of a row are traced ahead of its antialiasing: the
// pixels whose first-pass colour differs by the threshold from a
// neighbour's, and those that differ so from the supersample of the pixel
// left of them or above them; nothing left of the first column, nothing
// above the extra row.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "render/antialias.h"

namespace orv {
namespace {

constexpr int WIDTH = 16;
const Colour GREY(0.5, 0.5, 0.5), WHITE(1, 1, 1), BLACK(0, 0, 0);

AntialiasSettings settings(int first_row = 0) {
    AntialiasSettings s;
    s.threshold = 0.3;
    s.first_row = first_row;
    return s;
}

std::vector<Colour> line(const Colour& c) { return std::vector<Colour>(WIDTH, c); }

struct Traced {
    std::vector<int> columns;  // in the order traced
    std::map<int, Colour> supersamples;  // what tracing column x gives (grey unless named)
    std::map<int, Colour> above;  // supersamples known in the row above

    std::vector<int> run(const AntialiasSettings& s, int y, int first, int end, const std::vector<Colour>* upper,
                         const std::vector<Colour>& row, const std::vector<Colour>* lower) {
        columns.clear();
        trace_likely_supersamples(
            s, y, first, end, upper ? upper->data() : nullptr, row.data(), lower ? lower->data() : nullptr,
            [this](int x) -> const Colour* {
                const auto it = above.find(x);
                return it == above.end() ? nullptr : &it->second;
            },
            [this](int x) {
                columns.push_back(x);
                const auto it = supersamples.find(x);
                return it == supersamples.end() ? GREY : it->second;
            });
        return columns;
    }
};

TEST(LikelySupersamples, AVerticalEdgeTracesTheColumnsOnBothSidesOfIt) {
    std::vector<Colour> row = line(BLACK);
    for (int x = 10; x < WIDTH; ++x) row[x] = WHITE;
    Traced t;
    t.supersamples = {{9, Colour(0.05, 0.05, 0.05)}, {10, Colour(0.95, 0.95, 0.95)}};
    EXPECT_EQ(t.run(settings(), 5, 0, WIDTH, &row, row, &row), (std::vector<int>{9, 10}));
    // A grey supersample of column 10 differs from column 11 by the
    // threshold: that one is likely too.
    t.supersamples[10] = GREY;
    t.supersamples[11] = WHITE;
    EXPECT_EQ(t.run(settings(), 5, 0, WIDTH, &row, row, &row), (std::vector<int>{9, 10, 11}));
}

TEST(LikelySupersamples, RowsThatDifferTraceEveryColumnOfBoth) {
    const std::vector<Colour> black = line(BLACK), white = line(WHITE);
    std::vector<int> all;
    for (int x = 2; x < 12; ++x) all.push_back(x);
    Traced t;
    for (int x = 0; x < WIDTH; ++x) t.supersamples[x] = WHITE;
    // The row below differs, then the row above.
    EXPECT_EQ(t.run(settings(), 5, 2, 12, &white, white, &black), all);
    for (int x = 0; x < WIDTH; ++x) t.supersamples[x] = BLACK;
    EXPECT_EQ(t.run(settings(), 5, 2, 12, &white, black, &black), all);
}

TEST(LikelySupersamples, TheExtraRowIsNotComparedWithARowAbove) {
    const std::vector<Colour> black = line(BLACK), white = line(WHITE);
    Traced t;
    // Row 3 is the extra row above a rectangle starting at row 4.
    EXPECT_TRUE(t.run(settings(4), 3, 0, WIDTH, &white, black, &black).empty());
    EXPECT_EQ(t.run(settings(4), 4, 0, 3, &white, black, &black), (std::vector<int>{0, 1, 2}));
}

TEST(LikelySupersamples, ALeftNeighboursSupersampleThatDiffersMakesThePixelLikely) {
    // First colours equal but for column 4; the supersample of column 5
    // is dark, so 6 differs from it, and 6's from 7.
    std::vector<Colour> row = line(GREY);
    row[4] = WHITE;
    Traced t;
    t.supersamples = {{3, GREY}, {4, GREY}, {5, BLACK}, {6, WHITE}, {7, GREY}};
    EXPECT_EQ(t.run(settings(), 5, 0, WIDTH, nullptr, row, nullptr), (std::vector<int>{3, 4, 5, 6, 7}));
    // Without the dark supersample the run stops at 5.
    t.supersamples[5] = GREY;
    EXPECT_EQ(t.run(settings(), 5, 0, WIDTH, nullptr, row, nullptr), (std::vector<int>{3, 4, 5}));
}

TEST(LikelySupersamples, ASupersampleAboveThatDiffersMakesThePixelLikely) {
    const std::vector<Colour> grey = line(GREY);
    Traced t;
    t.above = {{6, WHITE}, {9, GREY}};
    EXPECT_EQ(t.run(settings(), 5, 0, WIDTH, &grey, grey, &grey), (std::vector<int>{6}));
    // Not for the extra row.
    EXPECT_TRUE(t.run(settings(6), 5, 0, WIDTH, &grey, grey, &grey).empty());
}

TEST(LikelySupersamples, NothingLeftOfTheFirstColumnIsTraced) {
    std::vector<Colour> row = line(BLACK);
    row[5] = WHITE;
    Traced t;
    t.supersamples = {{4, BLACK}, {5, WHITE}, {6, BLACK}};
    // The pixel left of the rectangle is the pass's own to judge; the
    // first column is traced as the left neighbour of the second.
    EXPECT_EQ(t.run(settings(), 5, 4, 9, nullptr, row, nullptr), (std::vector<int>{4, 5, 6}));
    EXPECT_EQ(t.run(settings(), 5, 5, 9, nullptr, row, nullptr), (std::vector<int>{5, 6}));
    EXPECT_TRUE(t.run(settings(), 5, 7, 7, nullptr, row, nullptr).empty());
}

}  // namespace
}  // namespace orv
