// Colour-map lookup, sharing and the built-in maps.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "texture/colour_map.h"
#include "texture/pigment.h"

namespace orv {
namespace {

const Colour WHITE{1, 1, 1, 0};
const Colour GREEN{0, 1, 0, 0};
const Colour RED{1, 0, 0, 0};
const Colour BLUE{0, 0, 1, 0};

// Entries are stored in the order given, without sorting, and two may share a value to form a
// sharp edge. Each call makes a new map, so its use count starts with the caller alone.
ColourMapPtr make_map(std::initializer_list<ColourMapEntry> entries) {
    ColourMapPtr map = create_colour_map();
    map->entries.assign(entries);
    return map;
}

// Blending rounds, so components are compared within 1e-12. That is still tight enough to show a
// wrap period that is off by 0.00001.
void expect_colour_near(const Colour& actual, const Colour& expected) {
    EXPECT_NEAR(actual.red, expected.red, 1e-12);
    EXPECT_NEAR(actual.green, expected.green, 1e-12);
    EXPECT_NEAR(actual.blue, expected.blue, 1e-12);
    EXPECT_NEAR(actual.filter, expected.filter, 1e-12);
}

// The name becomes part of the generated test's name, so it must be unique within the list and
// made of letters, digits or underscores.
struct LookupCase {
    const char* name;
    double value;
    Colour expected;
};

// Entries 0.4 white, 0.4 green, 0.6 green, 1.0 red with filter 1.
class ColourMapLookupTest : public ::testing::TestWithParam<LookupCase> {};

// Frequency and phase keep their defaults, and the expected colours hold only if those leave the
// value unchanged. For 0.8 the blend is (0.8 - 0.6) / (1.0 - 0.6) = 0.5, halfway from green to red
// with filter 1, giving {0.5, 0.5, 0, 0.5}.
TEST_P(ColourMapLookupTest, GivesEntryOrBlendAtPatternValue) {
    Pigment pigment;
    pigment.colour_map = make_map({{0.4, WHITE}, {0.4, GREEN}, {0.6, GREEN}, {1.0, {1, 0, 0, 1}}});
    expect_colour_near(colour_map_lookup(pigment, GetParam().value), GetParam().expected);
}

// At 0.4 two entries meet: anything below takes the first one's white, the value itself the second
// one's green. The negative case expects a wrap by exactly 1: (0.75 - 0.6) / 0.4 = 0.375. Adding
// 1.00001 instead would give 0.375025 and fail the tolerance.
INSTANTIATE_TEST_SUITE_P(
    Values, ColourMapLookupTest,
    ::testing::Values(LookupCase{"BelowFirstEntry", 0.3, WHITE},
                      LookupCase{"AtSharpEdge", 0.4, GREEN},
                      LookupCase{"BetweenEqualColours", 0.5, GREEN},
                      LookupCase{"BlendsAllFourComponents", 0.8, {0.5, 0.5, 0, 0.5}},
                      // The period is 1.00001: 1.0 stays at the top of the map.
                      LookupCase{"OneKeepsLastEntry", 1.0, {1, 0, 0, 1}},
                      LookupCase{"JustAbovePeriodWrapsToStart", 1.00001, WHITE},
                      // -0.25 wraps to 0.75: a quarter of the way from 0.6 to 1.0.
                      LookupCase{"NegativeValueWraps", -0.25, {0.375, 0.625, 0, 0.375}},
                      LookupCase{"NotANumberGivesFirstEntry", std::numeric_limits<double>::quiet_NaN(), WHITE}),
    [](const ::testing::TestParamInfo<LookupCase>& info) { return info.param.name; });

// With one entry there is no neighbour to blend with, so values below, at and above it, and those
// that wrap, must return the colour exactly.
TEST(ColourMapLookup, SingleEntryGivesItsColourEverywhere) {
    Pigment pigment;
    pigment.colour_map = make_map({{0.5, BLUE}});
    for (double v : {-3.0, 0.0, 0.25, 0.5, 0.75, 1.0, 7.5}) EXPECT_EQ(colour_map_lookup(pigment, v), BLUE) << v;
}

// The map is a ramp from black to white, so each colour component equals the value after scaling
// and wrapping. Adding the phase before multiplying would turn 0.3 into 0.8 instead of 0.7.
TEST(ColourMapLookup, AppliesFrequencyAndPhaseBeforeWrapping) {
    Pigment pigment;
    pigment.colour_map = make_map({{0.0, {0, 0, 0, 0}}, {1.0, {1, 1, 1, 0}}});
    pigment.frequency = 2.0;
    pigment.phase = 0.1;
    // 0.3 * 2 + 0.1 = 0.7 stays; 0.7 * 2 + 0.1 = 1.5 wraps by the period 1.00001.
    expect_colour_near(colour_map_lookup(pigment, 0.3), {0.7, 0.7, 0.7, 0});
    // This comes to 0.49999. Wrapping by 1.0 would give 0.5, which the tolerance rejects.
    double v = std::fmod(1.5, 1.00001);
    expect_colour_near(colour_map_lookup(pigment, 0.7), {v, v, v, 0});
}

// Two separate states are tried: a pigment with no map at all, then one whose map exists but has
// had no entries added.
TEST(ColourMapLookup, MissingOrEmptyMapGivesBlackInsteadOfReadingOutOfBounds) {
    Pigment pigment;
    EXPECT_EQ(colour_map_lookup(pigment, 0.5), Colour());
    pigment.colour_map = create_colour_map();
    EXPECT_EQ(colour_map_lookup(pigment, 0.5), Colour());
}

TEST(ColourMapSharing, CountsEachSharerAndFreesWithTheLast) {
    ColourMapPtr map = make_map({{0.0, RED}});
    // The weak pointer does not count as an owner, so it can show that the map is gone without
    // keeping it alive.
    std::weak_ptr<ColourMap> watch = map;
    // Subtracting 1 leaves out the local handle, so the figure is the number of other sharers: 0
    // here, 2 with both pigments, 1 once the first is released.
    EXPECT_EQ((map.use_count() - 1), 0);
    {
        PigmentPtr a = create_pigment();
        a->colour_map = copy_colour_map(map);
        PigmentPtr b = copy_pigment(a.get());
        // This compares pointers: copying a pigment shares its map instead of duplicating the
        // entries.
        EXPECT_EQ(b->colour_map, map);
        EXPECT_EQ((map.use_count() - 1), 2);
        a.reset();
        EXPECT_EQ((map.use_count() - 1), 1);
    }
    EXPECT_EQ(map.use_count(), 1);
    map.reset();
    EXPECT_TRUE(watch.expired());
}

TEST(ColourMapSharing, NoneStaysNone) { EXPECT_EQ(copy_colour_map(nullptr), nullptr); }

TEST(ColourMapSharing, BuiltInMapSurvivesCopiesAndTheirRelease) {
    PigmentPtr pigment = create_pigment();
    pigment->type = PigmentType::bozo;
    pigment->colour_map = builtin_colour_map(PigmentType::bozo);
    PigmentPtr copy = copy_pigment(pigment.get());
    EXPECT_EQ(copy->colour_map, builtin_colour_map(PigmentType::bozo));
    copy.reset();
    pigment.reset();
    ColourMapPtr again = builtin_colour_map(PigmentType::bozo);
    ASSERT_EQ(again->count(), 6);
    EXPECT_EQ(again->entries[5].colour, RED);
}

TEST(ColourMapEntries, CopyDuplicates) {
    ColourMapEntry work[2] = {{0.0, RED}, {0.5, BLUE}};
    std::vector<ColourMapEntry> copy = copy_colour_map_entries(work, 2);
    // Changing the source after the copy shows that the copy has its own storage: its first colour
    // stays red.
    work[0].colour = GREEN;
    ASSERT_EQ(copy.size(), 2u);
    EXPECT_EQ(copy[0].colour, RED);
    EXPECT_EQ(copy[1].value, 0.5);
    // A null source gives an empty result even though the count says 2.
    EXPECT_TRUE(copy_colour_map_entries(nullptr, 2).empty());
}

struct BuiltinCase {
    PigmentType type;
    int count;
    double first_value;
    Colour first_colour;
    double last_value;
    Colour last_colour;
};

class BuiltinColourMapTest : public ::testing::TestWithParam<BuiltinCase> {};

TEST_P(BuiltinColourMapTest, HoldsThePatternsEntries) {
    const BuiltinCase& c = GetParam();
    ColourMapPtr map = builtin_colour_map(c.type);
    // These two checks stop the test early, since a null map cannot be read and front() and back()
    // need at least one entry.
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->count(), c.count);
    EXPECT_EQ(map->entries.front().value, c.first_value);
    EXPECT_EQ(map->entries.front().colour, c.first_colour);
    EXPECT_EQ(map->entries.back().value, c.last_value);
    EXPECT_EQ(map->entries.back().colour, c.last_colour);
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, BuiltinColourMapTest,
    ::testing::Values(BuiltinCase{PigmentType::spotted, 2, 0.0, {0, 0, 0, 0}, 1.0, {1, 1, 1, 0}},
                      BuiltinCase{PigmentType::granite, 2, 0.0, {0, 0, 0, 0}, 1.0, {1, 1, 1, 0}},
                      BuiltinCase{PigmentType::gradient, 2, 0.0, {0, 0, 0, 0}, 1.0, {1, 1, 1, 0}},
                      BuiltinCase{PigmentType::onion, 2, 0.0, {0, 0, 0, 0}, 1.0, {1, 1, 1, 0}},
                      BuiltinCase{PigmentType::leopard, 2, 0.0, {0, 0, 0, 0}, 1.0, {1, 1, 1, 0}},
                      BuiltinCase{PigmentType::bozo, 6, 0.4, {1, 1, 1, 0}, 0.8, {1, 0, 0, 0}},
                      BuiltinCase{PigmentType::wood, 2, 0.6, {0.666, 0.312, 0.2, 0}, 0.6, {0.4, 0.1333, 0.066, 0}},
                      BuiltinCase{PigmentType::mandel, 5, 0.001, {0, 0, 0, 0}, 0.1, {0, 1, 1, 0}},
                      BuiltinCase{PigmentType::agate, 6, 0.0, {1, 1, 1, 0}, 1.0, {0.6, 0.3, 0, 0}},
                      BuiltinCase{PigmentType::radial, 4, 0.0, {0, 1, 1, 0}, 1.0, {0, 1, 1, 0}},
                      BuiltinCase{PigmentType::marble, 3, 0.0, {0.9, 0.8, 0.8, 0}, 0.9, {0, 0, 0, 0}}));

TEST(BuiltinColourMap, PatternsWithoutOneGetNone) {
    for (PigmentType type : {PigmentType::none, PigmentType::colour, PigmentType::checker, PigmentType::image_map, PigmentType::painted1,
                             PigmentType::painted2, PigmentType::painted3, PigmentType::hexagon, static_cast<PigmentType>(16)})
        EXPECT_EQ(builtin_colour_map(type), nullptr) << static_cast<int>(type);
}

}  // namespace
}  // namespace orv
