
#include <gtest/gtest.h>

#include <string>

#include "scene/diagnostics.h"
#include "scene/keywords.h"
#include "support/language_session.h"
#include "texture/normal_patterns.h"
#include "texture/pigment_patterns.h"

namespace orv {
namespace {

// Reads a block whose keyword starts the text, after optional declarations
// ended by "|".
class TextureSyntax : public testing::LanguageSession {
protected:
    TexturePtr texture_of(const std::string& text, double version = 2.0) {
        open(text, version);
        declare_all();
        next_id();
        return reader->parse_texture();
    }
    PigmentPtr pigment_of(const std::string& text, double version = 2.0) {
        open(text, version);
        declare_all();
        next_id();
        PigmentPtr p = create_pigment();
        reader->parse_pigment(p);
        return p;
    }
    NormalPtr normal_of(const std::string& text, double version = 2.0) {
        open(text, version);
        declare_all();
        next_id();
        NormalPtr n;
        reader->parse_normal(n);
        return n;
    }
    FinishPtr finish_of(const std::string& text) {
        open(text);
        declare_all();
        next_id();
        FinishPtr f = create_finish();
        reader->parse_finish(f);
        return f;
    }
    std::string statement_warning_at(int line, const char* found, const char* statement) {
        return warning_at(line) + "Found " + found + " that should be in " + statement + " statement";
    }
};

// Textures

TEST_F(TextureSyntax, BlockTextureFillsPigmentNormalAndFinish) {
    TexturePtr t = texture_of(
        "texture {\n pigment { colour red 1 green 0.5 }\n normal { bumpy3 0.25 }\n"
        " finish { phong 1 ambient 0.2 }\n}");
    ASSERT_EQ(t->kind, TextureKind::plain);
    EXPECT_EQ(t->pigment->type, PigmentType::colour);
    EXPECT_EQ(*t->pigment->colour, Colour(1, 0.5, 0, 0));
    EXPECT_EQ(t->pigment->quick_colour, Colour(1, 0.5, 0, 0));
    ASSERT_NE(t->normal, nullptr);
    EXPECT_EQ(t->normal->type, NormalType::bumpy3);
    EXPECT_DOUBLE_EQ(t->normal->amount, 0.25);
    EXPECT_DOUBLE_EQ(t->finish->phong, 1.0);
    EXPECT_DOUBLE_EQ(t->finish->ambient, 0.2);
    EXPECT_DOUBLE_EQ(t->finish->diffuse, 0.6);
    EXPECT_EQ(t->next_layer, nullptr);
    EXPECT_EQ(host.log, "");
    EXPECT_EQ(host.out, "");
}

TEST_F(TextureSyntax, TextureWithoutPigmentNeedsOneOutsideDefault) {
    EXPECT_EQ(exit_code_of([&] { texture_of("texture {\n finish { phong 1 }\n}"); }), 1);
    EXPECT_EQ(host.log, error_at(3, 1) + "pigment identifier expected but } found instead.\n");

    // Inside "default" the same texture is accepted.
    open("texture { finish { phong 1 } }");
    reader->defaults.not_in_default = 0;
    next_id();
    EXPECT_EQ(reader->parse_texture()->pigment->type, PigmentType::none);

    // A default pigment with a pattern makes it complete; so does an older
    // language version.
    open("texture { finish { phong 1 } }");
    own_texture(reader->defaults.texture).pigment->type = PigmentType::colour;
    next_id();
    EXPECT_EQ(reader->parse_texture()->pigment->type, PigmentType::colour);
    EXPECT_EQ(texture_of("texture { finish { phong 1 } }", 1.0)->pigment->type, PigmentType::none);
}

TEST_F(TextureSyntax, FlatItemsBuildTheSameTextureAndWarnFromVersionOneFive) {
    const char* flat = "texture {\n colour red 1\n phong 1\n ripples 0.5\n}";
    TexturePtr old_style = texture_of(flat, 1.0);
    EXPECT_EQ(host.log, "");
    EXPECT_EQ(*old_style->pigment->colour, Colour(1, 0, 0));
    EXPECT_DOUBLE_EQ(old_style->finish->phong, 1.0);
    ASSERT_NE(old_style->normal, nullptr);
    EXPECT_EQ(old_style->normal->type, NormalType::ripples);
    EXPECT_DOUBLE_EQ(old_style->normal->amount, 0.5);

    TexturePtr t = texture_of(flat, 2.0);
    EXPECT_EQ(*t->pigment->colour, Colour(1, 0, 0));
    EXPECT_EQ(host.log, statement_warning_at(2, "color", "pigment") + statement_warning_at(3, "phong", "finish") +
                            statement_warning_at(4, "ripples", "normal"));
}

TEST_F(TextureSyntax, FlatPigmentAndFinishItems) {
    TexturePtr t = texture_of(
        "texture { rgb <0, 1, 0> quick_colour red 1 octaves 0 omega 0.25 lambda 3 turbulence 0.5\n"
        " ambient 0.3 brilliance 2 crand 0.1 diffuse 0.4 ior 1.5 metallic phong_size 9\n"
        " reflection 0.2 refraction 1 roughness 0.5 specular 0.7 }",
        1.0);
    const Pigment& p = *t->pigment;
    EXPECT_EQ(*p.colour, Colour(0, 1, 0));
    EXPECT_EQ(p.quick_colour, Colour(1, 0, 0));
    EXPECT_EQ(p.octaves, 1);
    EXPECT_DOUBLE_EQ(p.omega, 0.25);
    EXPECT_DOUBLE_EQ(p.lambda, 3.0);
    EXPECT_EQ(p.turbulence, Vector3(0.5, 0.5, 0.5));
    EXPECT_EQ(p.flags & PatternFlag::has_turbulence, PatternFlag::has_turbulence);
    const Finish& f = *t->finish;
    EXPECT_DOUBLE_EQ(f.ambient, 0.3);
    EXPECT_DOUBLE_EQ(f.brilliance, 2.0);
    EXPECT_DOUBLE_EQ(f.crand, 0.1);
    EXPECT_DOUBLE_EQ(f.diffuse, 0.4);
    EXPECT_DOUBLE_EQ(f.ior, 1.5);
    EXPECT_EQ(f.metallic, 1);
    EXPECT_DOUBLE_EQ(f.phong_size, 9.0);
    EXPECT_DOUBLE_EQ(f.reflection, 0.2);
    EXPECT_DOUBLE_EQ(f.refraction, 1.0);
    EXPECT_DOUBLE_EQ(f.inverse_roughness, 2.0);
    EXPECT_DOUBLE_EQ(f.specular, 0.7);
}

TEST_F(TextureSyntax, BareFloatInATextureIsCrand) {
    // "red" takes the 1, so 0.25 is left over as an item without a keyword and lands in crand.
    // Version 1.5 warns about it; version 1.0 reads it silently.
    TexturePtr t = texture_of("texture { colour red 1 0.25 }", 1.5);
    EXPECT_DOUBLE_EQ(t->finish->crand, 0.25);
    EXPECT_EQ(host.out, warning_at(1) + "Should use crand keyword in finish statement.");
    texture_of("texture { colour red 1 0.25 }", 1.0);
    EXPECT_EQ(host.out, "");
}

TEST_F(TextureSyntax, LeadingIdentifiersReplaceTheRecords) {
    TexturePtr t = texture_of(
        "#declare P = pigment { colour blue 1 }\n#declare F = finish { phong 0.5 }\n"
        "#declare N = normal { bumpy2 1 } |\n texture { F P N finish { ambient 0 } }");
    EXPECT_EQ(*t->pigment->colour, Colour(0, 0, 1));
    EXPECT_DOUBLE_EQ(t->finish->phong, 0.5);
    EXPECT_DOUBLE_EQ(t->finish->ambient, 0.0);
    EXPECT_EQ(t->normal->type, NormalType::bumpy2);
    // The declared finish is not changed by its use.
    EXPECT_DOUBLE_EQ(std::get<FinishPtr>(symbols->value(2))->ambient, 0.1);
}

TEST_F(TextureSyntax, TextureIdentifierCopiesTheListAndLaterItemsModifyTheCopy) {
    TexturePtr t = texture_of(
        "#declare T = texture { pigment { colour red 1 } } texture { pigment { colour blue 1 } } |\n"
        " texture { T finish { phong 1 } }");
    // T has two layers, blue on top of red, and the use copies both. The finish written after T
    // goes to the top layer of the copy, while the declared texture still has phong 0.
    ASSERT_NE(t->next_layer, nullptr);
    EXPECT_EQ(*t->pigment->colour, Colour(0, 0, 1));
    EXPECT_DOUBLE_EQ(t->finish->phong, 1.0);
    EXPECT_EQ(*t->next_layer->pigment->colour, Colour(1, 0, 0));
    EXPECT_DOUBLE_EQ((*std::get<std::unique_ptr<TexturePtr>>(symbols->value(1)))->finish->phong, 0.0);
    EXPECT_EQ(host.out, "");

    // Written after other items it replaces them, with a warning.
    t = texture_of(
        "#declare T = texture { pigment { colour red 1 } } |\n"
        " texture { pigment { colour green 1 } finish { phong 1 }\n T }",
        1.0);
    EXPECT_EQ(*t->pigment->colour, Colour(1, 0, 0));
    EXPECT_DOUBLE_EQ(t->finish->phong, 0.0);
    EXPECT_EQ(host.out, warning_at(3) + "Texture identifier overwriting previous values.");
}

TEST_F(TextureSyntax, TransformationsMovePatternsButNotFinishes) {
    TexturePtr t = texture_of(
        "#declare R = transform { rotate <0, 0, 90> } |\n"
        " texture { pigment { colour red 1 } normal { bumpy1 1 } scale 2 translate <1, 0, 0> transform R }");
    ASSERT_NE(t->pigment->transform, nullptr);
    ASSERT_NE(t->normal->transform, nullptr);
    // (1, 0, 0) scaled to (2, 0, 0), moved to (3, 0, 0), turned to (0, 3, 0).
    Vector3 p = transform_point(Vector3(1, 0, 0), *t->pigment->transform);
    EXPECT_NEAR(p.x, 0.0, 1e-12);
    EXPECT_NEAR(p.y, 3.0, 1e-12);
    Vector3 n = transform_point(Vector3(1, 0, 0), *t->normal->transform);
    EXPECT_NEAR(n.y, 3.0, 1e-12);

    EXPECT_EQ(exit_code_of([&] { texture_of("texture { pigment { colour red 1 } transform <1, 0, 0> }"); }), 1);
    EXPECT_EQ(host.log, error_at(1, 46) + "transform identifier expected but < found instead.\n");
}

TEST_F(TextureSyntax, TilesHoldTwoTextureLists) {
    TexturePtr t = texture_of(
        "texture { tiles {\n"
        "  texture { pigment { colour red 1 } } texture { pigment { colour green 1 } }\n"
        "  tile2 texture { pigment { colour blue 1 } }\n"
        " } scale 2 }");
    ASSERT_EQ(t->kind, TextureKind::tiles);
    ASSERT_NE(t->tile1, nullptr);
    EXPECT_EQ(*t->tile1->pigment->colour, Colour(0, 1, 0));  // the last written is on top
    ASSERT_NE(t->tile1->next_layer, nullptr);
    EXPECT_EQ(*t->tile1->next_layer->pigment->colour, Colour(1, 0, 0));
    EXPECT_EQ(*t->tile2->pigment->colour, Colour(0, 0, 1));
    ASSERT_NE(t->transform, nullptr);
    EXPECT_NE(t->tile2->pigment->transform, nullptr);
    // Scaled by 2: (1.5, 0.5, 0.5) lies in cell (0, 0, 0), an even cell.
    EXPECT_EQ(select_tile(*t, Vector3(1.5, 0.5, 0.5)), t->tile2.get());
    EXPECT_EQ(select_tile(*t, Vector3(2.5, 0.5, 0.5)), t->tile1.get());
}

TEST_F(TextureSyntax, TilesNeedATextureOnEachSide) {
    struct Case {
        const char* text;
        int column;
        const char* message;
    };
    const Case cases[] = {
        {"texture { tiles { texture { pigment { colour red 1 } } } }", 56, "tile2 expected but } found instead.\n"},
        {"texture { tiles { tile2 texture { pigment { colour red 1 } } } }", 19,
         "texture expected but tile2 found instead.\n"},
        {"texture { tiles { texture { pigment { colour red 1 } } tile2 } }", 62,
         "texture expected but } found instead.\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(exit_code_of([&] { texture_of(c.text); }), 1) << c.text;
        EXPECT_EQ(host.log, error_at(1, c.column) + c.message) << c.text;
    }
}

TEST_F(TextureSyntax, EveryPigmentPatternKeywordSetsItsCode) {
    struct Case {
        const char* keyword;
        PigmentType type;
    };
    const Case cases[] = {
        {"agate", PigmentType::agate},       {"bozo", PigmentType::bozo},         {"checker", PigmentType::checker},
        {"gradient x", PigmentType::gradient}, {"granite", PigmentType::granite}, {"hexagon", PigmentType::hexagon},
        {"leopard", PigmentType::leopard},   {"mandel 20", PigmentType::mandel}, {"marble", PigmentType::marble},
        {"onion", PigmentType::onion},       {"painted1", PigmentType::painted1}, {"painted2", PigmentType::painted2},
        {"painted3", PigmentType::painted3}, {"radial", PigmentType::radial},     {"spotted", PigmentType::spotted},
        {"wood", PigmentType::wood},         {"radial wood", PigmentType::wood},
    };
    for (const Case& c : cases) {
        PigmentPtr block = pigment_of(std::string("pigment { ") + c.keyword + " }");
        EXPECT_EQ(block->type, c.type) << c.keyword;
        EXPECT_EQ(host.out, "") << c.keyword;

        // The flat syntax reads the same keyword with a warning.
        TexturePtr flat = texture_of(std::string("texture {\n ") + c.keyword + "\n}");
        EXPECT_EQ(flat->pigment->type, c.type) << c.keyword;
        EXPECT_NE(host.log.find("that should be in pigment statement"), std::string::npos) << c.keyword;
    }
}

// The parser finds a pattern by its keyword token's word: every row's
// keyword is the word of one keyword token.
TEST(PatternKeywords, EveryRowsKeywordIsTheWordOfItsToken) {
    int rows = 0;
    auto check = [&rows](const char* keyword) {
        if (!keyword) return;
        ++rows;
        const int id = find_keyword(keyword, false);
        ASSERT_GE(id, 0) << keyword;
        EXPECT_STREQ(token_name(id), keyword);
    };
    for (const PigmentPatternRow& row : pigment_pattern_rows()) check(row.keyword);
    for (const NormalPatternRow& row : normal_pattern_rows()) check(row.keyword);
    EXPECT_EQ(rows, 17 + 9);
}

TEST_F(TextureSyntax, PatternExtrasAreRead) {
    EXPECT_EQ(pigment_of("pigment { gradient <0, 1, 0> }")->gradient, Vector3(0, 1, 0));
    EXPECT_EQ(pigment_of("pigment { mandel 25.7 }")->iterations, 25);
    PigmentPtr three = pigment_of("pigment { checker colour red 1 colour blue 1 colour rgb <1, 1, 1> }");
    ASSERT_EQ(three->colour_map->count(), 3);
    EXPECT_EQ(three->colour_map->entries[2].value, 2.0);
    EXPECT_EQ(three->colour_map->entries[2].colour, Colour(1, 1, 1));
    PigmentPtr none = pigment_of("pigment { checker }");
    ASSERT_EQ(none->colour_map->count(), 2);
    EXPECT_EQ(none->colour_map->entries[0].colour, Colour(0, 0, 1));
    EXPECT_EQ(none->colour_map->entries[1].colour, Colour(0, 1, 0));
    PigmentPtr hex = pigment_of("pigment { hexagon colour red 1 }");
    ASSERT_EQ(hex->colour_map->count(), 3);
    EXPECT_EQ(hex->colour_map->entries[0].colour, Colour(1, 0, 0));
    EXPECT_EQ(hex->colour_map->entries[1].colour, Colour(0, 1, 0));
    EXPECT_EQ(hex->colour_map->entries[2].colour, Colour(1, 0, 0));
    PigmentPtr p = pigment_of("pigment { agate agate_turb 0.25 octaves 3 omega 0.7 lambda 3 turbulence <0.1, 0, 0> }");
    EXPECT_DOUBLE_EQ(p->agate_turb, 0.25);
    EXPECT_EQ(p->octaves, 3);
    EXPECT_DOUBLE_EQ(p->omega, 0.7);
    EXPECT_DOUBLE_EQ(p->lambda, 3.0);
    EXPECT_TRUE(p->flags & PatternFlag::has_turbulence);
    EXPECT_FALSE(pigment_of("pigment { bozo turbulence 0 }")->flags & PatternFlag::has_turbulence);
    EXPECT_EQ(pigment_of("pigment { bozo turbulence 0.5 }")->turbulence, Vector3(0.5, 0.5, 0.5));
}

TEST_F(TextureSyntax, EveryNormalKeywordSetsItsCodeAndAmount) {
    struct Case {
        const char* keyword;
        NormalType type;
    };
    const Case cases[] = {{"waves", NormalType::waves},   {"ripples", NormalType::ripples}, {"wrinkles", NormalType::wrinkles},
                          {"bumps", NormalType::bumps},   {"dents", NormalType::dents},     {"bumpy1", NormalType::bumpy1},
                          {"bumpy2", NormalType::bumpy2}, {"bumpy3", NormalType::bumpy3}};
    for (const Case& c : cases) {
        NormalPtr block = normal_of(std::string("normal { ") + c.keyword + " 0.5 }");
        EXPECT_EQ(block->type, c.type) << c.keyword;
        EXPECT_DOUBLE_EQ(block->amount, 0.5) << c.keyword;

        TexturePtr flat = texture_of(std::string("texture {\n colour red 1 ") + c.keyword + " 0.75\n}");
        ASSERT_NE(flat->normal, nullptr) << c.keyword;
        EXPECT_EQ(flat->normal->type, c.type) << c.keyword;
        EXPECT_DOUBLE_EQ(flat->normal->amount, 0.75) << c.keyword;
    }
}

// Pigments

TEST_F(TextureSyntax, ColourPigmentSetsColourAndQuickColour) {
    for (const char* text : {"pigment { colour red 1 blue 0.5 }", "pigment { red 1 blue 0.5 }",
                             "pigment { rgb <1, 0, 0.5> }", "pigment { colour rgbf <1, 0, 0.5, 0> }"}) {
        PigmentPtr p = pigment_of(text);
        EXPECT_EQ(p->type, PigmentType::colour) << text;
        EXPECT_EQ(*p->colour, Colour(1, 0, 0.5, 0)) << text;
        EXPECT_EQ(p->quick_colour, Colour(1, 0, 0.5, 0)) << text;
    }
    PigmentPtr p = pigment_of("pigment { colour red 1 quick_colour green 1 }");
    EXPECT_EQ(*p->colour, Colour(1, 0, 0));
    EXPECT_EQ(p->quick_colour, Colour(0, 1, 0));
}

TEST_F(TextureSyntax, PigmentItems) {
    PigmentPtr p = pigment_of(
        "pigment { painted3 frequency 2 phase 0.5 lambda 3 omega 0.7 octaves 20 turbulence <0.1, 0, 0>\n"
        " agate_turb 0.4 scale 2 }");
    EXPECT_EQ(p->type, PigmentType::painted3);
    EXPECT_DOUBLE_EQ(p->frequency, 2.0);
    EXPECT_DOUBLE_EQ(p->phase, 0.5);
    EXPECT_DOUBLE_EQ(p->lambda, 3.0);
    EXPECT_DOUBLE_EQ(p->omega, 0.7);
    EXPECT_EQ(p->octaves, 10);
    EXPECT_EQ(p->turbulence, Vector3(0.1, 0, 0));
    EXPECT_EQ(p->flags, PatternFlag::has_turbulence);
    EXPECT_DOUBLE_EQ(p->agate_turb, 0.4);
    ASSERT_NE(p->transform, nullptr);
    EXPECT_EQ(transform_point(Vector3(1, 1, 1), *p->transform), Vector3(2, 2, 2));
    EXPECT_EQ(host.out, warning_at(2) + "Attempt to use agate_turb on non-agate");

    EXPECT_EQ(pigment_of("pigment { painted3 octaves -3 turbulence 0 }")->octaves, 1);
    EXPECT_FALSE(pigment_of("pigment { painted3 turbulence 0 }")->flags);
    pigment_of("pigment { painted3 agate_turb 0.4 }", 1.8);
    EXPECT_EQ(host.out, "");
}

TEST_F(TextureSyntax, PigmentIdentifierIsCopiedAndTheCopyModified) {
    PigmentPtr p = pigment_of(
        "#declare P = pigment { colour red 1 } |\n"
        " pigment { P translate <1, 2, 3> }");
    ASSERT_NE(p->transform, nullptr);
    EXPECT_EQ(*p->colour, Colour(1, 0, 0));
    // The translation must create a transform for the copy alone; the declared pigment stays
    // without one, so later uses of P are not moved.
    EXPECT_EQ(std::get<PigmentPtr>(symbols->value(1))->transform, nullptr);
}

TEST_F(TextureSyntax, ColourMapFirstKeepsTheModifiedPattern) {
    PigmentPtr p = pigment_of(
        "#declare P = pigment { painted3 } |\n pigment { P colour_map { [0 colour red 1] } }", 1.7);
    EXPECT_EQ(p->type, PigmentType::painted3);
    EXPECT_EQ(p->colour_map->count(), 1);
    EXPECT_EQ(host.out, "");

    p = pigment_of("pigment {\n colour_map { [0 colour red 1] }\n}", 1.7);
    EXPECT_EQ(p->type, PigmentType::none);
    EXPECT_EQ(host.out, warning_at(3) + "Pigment type unspecified or not 1st item");
    pigment_of("pigment { colour_map { [0 colour red 1] } }", 1.6);
    EXPECT_EQ(host.out, "");
}

TEST_F(TextureSyntax, ColourMapOnAPlainColourIsWarnedFromVersionOneFive) {
    PigmentPtr p = pigment_of("pigment { colour red 1\n colour_map { [0 colour blue 1] } }", 1.5);
    // The map is stored despite the warning that a plain colour cannot use it.
    EXPECT_NE(p->colour_map, nullptr);
    EXPECT_EQ(host.out, warning_at(2) + "Cannot use color map with this pigment type");
    pigment_of("pigment { colour red 1 colour_map { [0 colour blue 1] } }", 1.0);
    EXPECT_EQ(host.out, "");
}

// Normals

TEST_F(TextureSyntax, NormalItemsAndTheirWarnings) {
    NormalPtr n = normal_of("normal { bumpy1 0.5 octaves 20 lambda 3 omega 0.2 turbulence 1\n frequency 2 phase 1 }",
                            1.5);
    EXPECT_EQ(n->type, NormalType::bumpy1);
    EXPECT_EQ(n->octaves, 20);
    EXPECT_DOUBLE_EQ(n->lambda, 3.0);
    EXPECT_DOUBLE_EQ(n->omega, 0.2);
    EXPECT_EQ(n->turbulence, Vector3(1, 1, 1));
    EXPECT_EQ(n->flags, PatternFlag::has_turbulence);
    EXPECT_DOUBLE_EQ(n->frequency, 2.0);
    EXPECT_DOUBLE_EQ(n->phase, 1.0);
    EXPECT_EQ(host.out, warning_at(2) + "Cannot use frequency with this normal" + warning_at(2) +
                            "Cannot use phase with this normal");
    normal_of("normal { bumpy1 0.5 frequency 2 }", 1.0);
    EXPECT_EQ(host.out, "");
}

TEST_F(TextureSyntax, NormalStartsFromTheDefaultAndNeedsAPattern) {
    open("normal { scale 2 }");
    Texture& defaults = own_texture(reader->defaults.texture);
    defaults.normal = create_normal();
    defaults.normal->type = NormalType::bumpy2;
    defaults.normal->amount = 0.7;
    next_id();
    NormalPtr n;
    reader->parse_normal(n);
    EXPECT_EQ(n->type, NormalType::bumpy2);
    EXPECT_DOUBLE_EQ(n->amount, 0.7);
    EXPECT_NE(n->transform, nullptr);
    EXPECT_EQ(reader->defaults.texture->normal->transform, nullptr);

    EXPECT_EQ(exit_code_of([&] { normal_of("normal { scale 2 }"); }), 1);
    EXPECT_EQ(host.log, error_at(1, 10) + "normal body expected but scale found instead.\n");
}

// Finishes

TEST_F(TextureSyntax, FinishItems) {
    FinishPtr f = finish_of(
        "finish { ambient 0.2 brilliance 3 crand 0.05 diffuse 0.9 ior 1.33 phong 0.8 phong_size 60\n"
        " reflection 0.4 refraction 1 specular 0.6 roughness 0.05 metallic }");
    EXPECT_DOUBLE_EQ(f->ambient, 0.2);
    EXPECT_DOUBLE_EQ(f->brilliance, 3.0);
    EXPECT_DOUBLE_EQ(f->crand, 0.05);
    EXPECT_DOUBLE_EQ(f->diffuse, 0.9);
    EXPECT_DOUBLE_EQ(f->ior, 1.33);
    EXPECT_DOUBLE_EQ(f->phong, 0.8);
    EXPECT_DOUBLE_EQ(f->phong_size, 60.0);
    EXPECT_DOUBLE_EQ(f->reflection, 0.4);
    EXPECT_DOUBLE_EQ(f->refraction, 1.0);
    EXPECT_DOUBLE_EQ(f->specular, 0.6);
    EXPECT_DOUBLE_EQ(f->inverse_roughness, 20.0);
    EXPECT_EQ(f->metallic, 1);

    EXPECT_EQ(exit_code_of([&] { finish_of("finish { phong 1 colour red 1 }"); }), 1);
    EXPECT_EQ(host.log, error_at(1, 18) + "No matching } in finish, color found instead.\n");
}

TEST_F(TextureSyntax, FinishIdentifierIsCopied) {
    FinishPtr f = finish_of("#declare F = finish { phong 1 } |\n finish { F ambient 0.5 }");
    EXPECT_DOUBLE_EQ(f->phong, 1.0);
    EXPECT_DOUBLE_EQ(f->ambient, 0.5);
    // The declared finish keeps the starting ambient of 0.1, so the 0.5 went only into the copy
    // that took phong from F.
    EXPECT_DOUBLE_EQ(std::get<FinishPtr>(symbols->value(1))->ambient, 0.1);
}

}  // namespace
}  // namespace orv
