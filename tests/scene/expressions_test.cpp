#include "scene/expressions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "scene/diagnostics.h"
#include "support/language_session.h"

namespace orv {
namespace {

using Expressions = testing::LanguageSession;

// Floats

struct FloatCase {
    const char* text;
    // The language version the text is read under; the keyword version also evaluates to it.
    double version;
    double value;
};

TEST_F(Expressions, FloatExpressionsEvaluateWithPrecedence) {
    settings.clock = 1.5;
    const FloatCase cases[] = {
        {"1 + 2 * 3", 2.0, 7.0},    {"(1 + 2) * 3", 2.0, 9.0},  {"10 - 4 - 3", 2.0, 3.0},
        {"8 / 2 / 2", 2.0, 2.0},    {"-2 * -3", 2.0, 6.0},      {"- - 4", 2.0, 4.0},
        {"+5", 2.0, 5.0},           {"version", 2.0, 2.0},      {"clock * 2", 2.0, 3.0},
        {"version", 1.0, 1.0},      {"-(2 + 1)", 2.0, -3.0},    {"((4))", 1.0, 4.0},
    };
    for (const FloatCase& c : cases) {
        open(c.text, c.version);
        EXPECT_DOUBLE_EQ(reader->parse_float(), c.value) << c.text << " at version " << c.version;
        EXPECT_EQ(next_id(), TOKEN_END_OF_FILE) << c.text;
    }
}

TEST_F(Expressions, BelowVersionOneFiveAFloatIsOneFactor) {
    open("1 + 2", 1.0);
    EXPECT_DOUBLE_EQ(reader->parse_float(), 1.0);
    EXPECT_EQ(next_id(), TOKEN_PLUS);
}

TEST_F(Expressions, FloatIdentifierGivesItsDeclaredValue) {
    open("#declare F = 2.5 |\n F * 2");
    declare_all();
    EXPECT_DOUBLE_EQ(reader->parse_float(), 5.0);
}

TEST_F(Expressions, NonFactorIsExpectedFloatFactor) {
    open("\n3 * }");
    EXPECT_EQ(exit_code_of([&] { reader->parse_float(); }), 1);
    EXPECT_EQ(host.log, error_at(2, 5) + "float factor expected but } found instead.\n");
}

TEST_F(Expressions, UnclosedParenthesisNamesTheMissingToken) {
    open("(1 + 2 ]");
    EXPECT_EQ(exit_code_of([&] { reader->parse_float(); }), 1);
    EXPECT_EQ(host.log, error_at(1, 8) + ") expected but ] found instead.\n");
}

TEST_F(Expressions, DeepParenthesesEndTheRunInsteadOfTheStack) {
    open(std::string(250, '(') + "1" + std::string(250, ')'));
    EXPECT_EQ(exit_code_of([&] { reader->parse_float(); }), 1);
    EXPECT_EQ(host.err, "Expression nested too deeply\n");

    // Long runs of signs are no nesting.
    std::string signs;
    for (int i = 0; i < 5000; ++i) signs += "- ";
    open(signs + "3");
    EXPECT_DOUBLE_EQ(reader->parse_float(), 3.0);
}

TEST_F(Expressions, DivisionByZeroIsWarnedAtTheLineOfItsSlashAndKeepsItsValue) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* text;
        double value;  // NaN for 0/0
        int warned_line;  // 0: no warning
    } cases[] = {
        {"1/0", inf, 1},
        {"-1 / -0", inf, 1},
        {"0/0", std::nan(""), 1},
        {"\n\n4 /\n(2 - 2) + 1", inf, 3},
        {"1 / 4", 0.25, 0},
        {"0 / 4", 0.0, 0},
    };
    for (const auto& c : cases) {
        open(c.text);
        const double value = reader->parse_float();
        if (std::isnan(c.value))
            EXPECT_TRUE(std::isnan(value)) << c.text;
        else
            EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(host.out, c.warned_line ? warning_at(c.warned_line) + "Division by zero\n" : "") << c.text;
    }
}

TEST_F(Expressions, VectorDivisionByAZeroComponentIsWarnedOnceInEveryVersion) {
    const double inf = std::numeric_limits<double>::infinity();
    for (double version : {1.0, 2.0}) {
        open("\n<1, 2, 3> / <1, 0, 0>", version);
        Vector3 v;
        reader->parse_vector_expression(v);
        EXPECT_EQ(v.x, 1.0);
        EXPECT_EQ(v.y, inf);
        EXPECT_EQ(v.z, inf);
        EXPECT_EQ(host.out, warning_at(2) + "Division by zero\n");
    }
    open("<2, 4, 6> / 2");
    Vector3 v;
    reader->parse_vector_expression(v);
    EXPECT_EQ(v, Vector3(1, 2, 3));
    EXPECT_EQ(host.out, "");
}

// Vectors

TEST_F(Expressions, AngleBracketCommasMatterFromVersionOneFive) {
    open("<1, -2, 3>");
    EXPECT_EQ(reader->parse_vector(), Vector3(1, -2, 3));

    open("<1 -2 3>", 1.0);
    EXPECT_EQ(reader->parse_vector(), Vector3(1, -2, 3));

    // x reads 1 - 2, y reads 3, and the ">" is no float factor.
    open("<1 -2 3>", 2.0);
    EXPECT_EQ(exit_code_of([&] { reader->parse_vector(); }), 1);
    EXPECT_EQ(host.log, error_at(1, 8) + "float factor expected but > found instead.\n");
}

TEST_F(Expressions, VectorParameterRefusesAFloatFromVersionOneFive) {
    open("5", 1.0);
    EXPECT_EQ(reader->parse_vector(), Vector3(5, 5, 5));

    open("\n5 }", 2.0);
    EXPECT_EQ(exit_code_of([&] { reader->parse_vector(); }), 1);
    EXPECT_EQ(host.log, error_at(2, 3));
    EXPECT_EQ(host.err, "Vector expected but float only expression found");
}

TEST_F(Expressions, VectorArithmeticIsComponentwise) {
    struct Case {
        const char* text;
        Vector3 value;
    };
    const Case cases[] = {
        {"2 * <1, 2, 3>", {2, 4, 6}},       {"<1, 2, 3> * <2, 2, 2>", {2, 4, 6}}, {"-x", {-1, 0, 0}},
        {"x + y * 2 - z", {1, 2, -1}},      {"<4, 6, 8> / 2", {2, 3, 4}},         {"(x + y) * 3", {3, 3, 0}},
        {"<1 + 1, 2 * 2, (3)>", {2, 4, 3}}, {"+y", {0, 1, 0}},
    };
    for (const Case& c : cases) {
        open(c.text);
        EXPECT_EQ(reader->parse_vector(), c.value) << c.text;
        EXPECT_EQ(next_id(), TOKEN_END_OF_FILE) << c.text;
    }
}

TEST_F(Expressions, VectorOperatorsWorkInEveryVersion) {
    open("x * 2 + <0, 1, 0>", 1.0);
    Vector3 v;
    EXPECT_TRUE(reader->parse_vector_expression(v));
    EXPECT_EQ(v, Vector3(2, 1, 0));
}

TEST_F(Expressions, FloatOrVectorTellsWhichItWas) {
    open("#declare V = <1, 2, 3> |\n 3 * 2");
    declare_all();
    FloatOrVector f = reader->parse_float_or_vector();
    EXPECT_FALSE(f.is_vector);
    EXPECT_DOUBLE_EQ(f.value(), 6.0);

    open("#declare V = <1, 2, 3> |\n V + 1");
    declare_all();
    FloatOrVector v = reader->parse_float_or_vector();
    EXPECT_TRUE(v.is_vector);
    EXPECT_EQ(v.vector, Vector3(2, 3, 4));
}

TEST_F(Expressions, NonFactorIsExpectedVectorFactor) {
    open("<1, 2, 3> + sphere");
    EXPECT_EQ(exit_code_of([&] { reader->parse_vector(); }), 1);
    EXPECT_EQ(host.log, error_at(1, 13) + "vector factor expected but sphere found instead.\n");
}

TEST_F(Expressions, ScaleTakesAFloatAndMendsZeroFactors) {
    for (double version : {1.0, 2.0}) {
        open("2", version);
        EXPECT_EQ(reader->parse_scale_vector(), Vector3(2, 2, 2));
    }
    open("<2, 0, 1>");
    EXPECT_EQ(reader->parse_scale_vector(), Vector3(2, 1, 1));
    EXPECT_EQ(host.out, warning_at(1) + "Illegal Value: Scale Y by 0.0. Changed to 1.0\n");

    open("0", 1.0);
    EXPECT_EQ(reader->parse_scale_vector(), Vector3(1, 1, 1));
    EXPECT_EQ(host.out, warning_at(1) + "Illegal Value: Scale X by 0.0. Changed to 1.0\n" + warning_at(1) +
                            "Illegal Value: Scale Y by 0.0. Changed to 1.0\n" + warning_at(1) +
                            "Illegal Value: Scale Z by 0.0. Changed to 1.0\n");
}

// Colours

TEST_F(Expressions, ColourForms) {
    struct Case {
        const char* text;
        Colour value;
    };
    const Case cases[] = {
        {"rgb <1, 0.5, 0.25>", {1, 0.5, 0.25, 0}},
        {"rgbf <1 0.5 0.25 0.75>", {1, 0.5, 0.25, 0.75}},
        {"red 1 green 0.5", {1, 0.5, 0, 0}},
        {"blue 0.5 filter 0.25 red 0.1", {0.1, 0, 0.5, 0.25}},
        {"rgb <1, 1, 1> green 0", {1, 0, 1, 0}},
        {"", {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        open(c.text);
        EXPECT_EQ(reader->parse_colour(), c.value) << c.text;
        EXPECT_EQ(next_id(), TOKEN_END_OF_FILE) << c.text;
    }
}

TEST_F(Expressions, ColourEndsAtTheFirstForeignToken) {
    open("red 1 phong 1");
    EXPECT_EQ(reader->parse_colour(), Colour(1, 0, 0, 0));
    EXPECT_EQ(next_id(), TOKEN_PHONG);
}

TEST_F(Expressions, ColourIdentifierKeepsItsComponentsUnderLaterItems) {
    open("#declare C = colour red 0.2 green 0.4 blue 0.6 |\n C filter 0.5");
    declare_all();
    EXPECT_EQ(reader->parse_colour(), Colour(0.2, 0.4, 0.6, 0.5));
    EXPECT_EQ(host.out, "");
}

TEST_F(Expressions, IdentifierAfterComponentsOverwritesWithWarning) {
    open("#declare C = colour blue 1 |\n red 1 C", 1.5);
    declare_all();
    EXPECT_EQ(reader->parse_colour(), Colour(0, 0, 1, 0));
    EXPECT_EQ(host.out, warning_at(2) + "Previous color overwritten.");

    open("#declare C = colour blue 1 |\n red 1 C", 1.0);
    declare_all();
    EXPECT_EQ(reader->parse_colour(), Colour(0, 0, 1, 0));
    EXPECT_EQ(host.out, "");
}

TEST_F(Expressions, AlphaSetsFilterWithAWarningFromVersionOneFiftyFive) {
    open("alpha 0.3", 1.55);
    EXPECT_EQ(reader->parse_colour(), Colour(0, 0, 0, 0.3));
    EXPECT_EQ(host.out, warning_at(1) + "Keyword ALPHA discontinued.  Use FILTER instead.");

    open("alpha 0.3", 1.5);
    EXPECT_EQ(reader->parse_colour(), Colour(0, 0, 0, 0.3));
    EXPECT_EQ(host.out, "");
}

TEST_F(Expressions, RgbNeedsItsBrackets) {
    open("rgb 1, 2, 3");
    EXPECT_EQ(exit_code_of([&] { reader->parse_colour(); }), 1);
    EXPECT_EQ(host.log, error_at(1, 5) + "< expected but float constant found instead.\n");

    open("rgb <1, 2, 3, 4>");
    EXPECT_EQ(exit_code_of([&] { reader->parse_colour(); }), 1);
    EXPECT_EQ(host.log, error_at(1, 13) + "> expected but , found instead.\n");
}

// Colour maps

class ColourMaps : public testing::LanguageSession {
protected:
    // Reads "colour_map" and the map after it.
    ColourMapPtr map_of(const std::string& body) {
        open("colour_map " + body);
        next_id();
        return reader->parse_colour_map();
    }
    static std::string entries(int n) {
        std::string s = "{";
        for (int i = 0; i < n; ++i) s += " [" + std::to_string(i) + " colour red " + std::to_string(i % 2) + "]";
        return s + " }";
    }
};

TEST_F(ColourMaps, EntriesKeepTheWrittenOrder) {
    ColourMapPtr map = map_of("{ [0.5 colour red 1] [0.2, colour blue 1] }");
    ASSERT_EQ(map->count(), 2);
    // The map is not sorted: 0.5 stays ahead of 0.2. The comma after a value is optional.
    EXPECT_DOUBLE_EQ(map->entries[0].value, 0.5);
    EXPECT_EQ(map->entries[0].colour, Colour(1, 0, 0, 0));
    EXPECT_DOUBLE_EQ(map->entries[1].value, 0.2);
    EXPECT_EQ(map->entries[1].colour, Colour(0, 0, 1, 0));
    EXPECT_EQ(next_id(), TOKEN_END_OF_FILE);
}

TEST_F(ColourMaps, IdenticalNeighboursMerge) {
    ColourMapPtr map = map_of("{ [0 colour red 1] [0 colour red 1] [1 colour blue 1] }");
    // Entries merge only if both value and colour equal those of the entry just before.
    ASSERT_EQ(map->count(), 2);
    EXPECT_EQ(map->entries[1].colour, Colour(0, 0, 1, 0));

    // The same value with another colour is a sharp edge and stays.
    map = map_of("{ [0.5 colour red 1] [0.5 colour green 1] [0.5 colour red 1] }");
    // The first and third entries are equal, but the green one stands between them.
    EXPECT_EQ(map->count(), 3);
}

TEST_F(ColourMaps, TwoValueItemsMeetInOneEntry) {
    ColourMapPtr map = map_of(
        "{ [0 0.5 colour red 1 colour blue 1]\n"
        "  [0.5 1 colour blue 1 colour green 1] }");
    // Each item gives two entries, four in all. The end of the first and the start of the second
    // are both blue at 0.5 and merge, which leaves three.
    ASSERT_EQ(map->count(), 3);
    EXPECT_DOUBLE_EQ(map->entries[0].value, 0.0);
    EXPECT_EQ(map->entries[0].colour, Colour(1, 0, 0, 0));
    EXPECT_DOUBLE_EQ(map->entries[1].value, 0.5);
    EXPECT_EQ(map->entries[1].colour, Colour(0, 0, 1, 0));
    EXPECT_DOUBLE_EQ(map->entries[2].value, 1.0);
    EXPECT_EQ(map->entries[2].colour, Colour(0, 1, 0, 0));
}

TEST_F(ColourMaps, ThirtyNineEntriesFitAndFortyAreTooLong) {
    EXPECT_EQ(map_of(entries(39))->count(), 39);

    EXPECT_EQ(exit_code_of([&] { map_of(entries(40)); }), 1);
    EXPECT_EQ(host.err, "Colour_Map too long");

    // A two-value item may pass from 39 entries straight to 41.
    std::string body = entries(39);
    // Inserted just before the closing brace, the last character of the body. The count then skips
    // 40, so a check for exactly 40 would let the map through.
    body.insert(body.size() - 1, "[50 51 colour red 1 colour blue 1] ");
    EXPECT_EQ(exit_code_of([&] { map_of(body); }), 1);
    EXPECT_EQ(host.err, "Colour_Map too long");
}

TEST_F(ColourMaps, MalformedMapsEndTheRun) {
    struct Case {
        const char* body;
        int column;  // of the token at fault, after "colour_map "
        std::string log_tail;
        std::string err;
    };
    const Case cases[] = {
        {"{ }", 14, "", "Must have at least one color in colour map"},
        {"{ [0 colour red 1 }", 30, "] expected but } found instead.\n", ""},
        {"{ [0 1 colour red 1 rgb <1, 1, 1>] }", 32, "color expected but rgb found instead.\n", ""},
        {"{ [0 1 red 1] }", 19, "color expected but red found instead.\n", ""},
        {"[0 colour red 1]", 12, "Missing { after color_map,  [ found instead.\n", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(exit_code_of([&] { map_of(c.body); }), 1) << c.body;
        EXPECT_EQ(host.log, error_at(1, c.column) + c.log_tail) << c.body;
        EXPECT_EQ(host.err, c.err) << c.body;
    }
}

TEST_F(ColourMaps, MapIdentifierIsSharedNotCopied) {
    open("#declare M = colour_map { [0 colour red 1] [1 colour blue 1] } |\n colour_map { M }");
    declare_all();
    next_id();
    ColourMapPtr a = reader->parse_colour_map();
    const ColourMap* declared = std::get<ColourMapPtr>(symbols->value(1)).get();
    EXPECT_EQ(a.get(), declared);
    EXPECT_EQ((a.use_count() - 1), 1);  // the table's share and this one

    symbols->release_declared();
    EXPECT_EQ((a.use_count() - 1), 0);
    EXPECT_EQ(a->count(), 2);
}

// Colour lists of checker and hexagon

TEST_F(ColourMaps, ColourListsArePaddedWithBlueGreenRed) {
    const Colour blue(0, 0, 1), green(0, 1, 0), red(1, 0, 0), white(1, 1, 1);
    struct Case {
        const char* text;
        int minimum;
        std::vector<Colour> colours;
    };
    const Case cases[] = {
        {"colour red 1 green 1 blue 1", 2, {white, green}},
        {"", 2, {blue, green}},
        {"", 3, {blue, green, red}},
        {"colour red 1 green 1 blue 1 colour red 1 colour green 1", 2, {white, red, green}},
        {"colour red 1 green 1 blue 1", 3, {white, green, red}},
    };
    for (const Case& c : cases) {
        open(c.text);
        ColourMapPtr list = reader->parse_colour_list(c.minimum);
        ASSERT_TRUE(list) << c.text;
        ASSERT_EQ(list->count(), static_cast<int>(c.colours.size())) << c.text;
        for (int i = 0; i < list->count(); ++i) {
            EXPECT_DOUBLE_EQ(list->entries[i].value, i) << c.text;
            EXPECT_EQ(list->entries[i].colour, c.colours[i]) << c.text << " entry " << i;
        }
        EXPECT_EQ(next_id(), TOKEN_END_OF_FILE) << c.text;
    }
    open("phong");
    EXPECT_EQ(reader->parse_colour_list(0), nullptr);
    EXPECT_EQ(next_id(), TOKEN_PHONG);
}

TEST_F(ColourMaps, FortyColoursFitInAListAndFortyOneAreTooMany) {
    std::string colours;
    for (int i = 0; i < 40; ++i) colours += "colour red 1 ";
    open(colours);
    EXPECT_EQ(reader->parse_colour_list(2)->count(), 40);

    open(colours + "colour blue 1");
    EXPECT_EQ(exit_code_of([&] { reader->parse_colour_list(2); }), 1);
    EXPECT_EQ(host.err, "Too many colors");
}

}  // namespace
}  // namespace orv
