#include "scene/symbols.h"

#include <gtest/gtest.h>

#include <string>

#include "core/object.h"
#include "scene/expressions.h"
#include "shapes/object_transform.h"
#include "support/language_session.h"

namespace orv {
namespace {

using Declarations = testing::LanguageSession;

// The value of the entry of the n-th name of the scene.
template <class T>
const T& held(const SymbolTable& table, int index) {
    if constexpr (std::is_same_v<T, Texture>)
        return **std::get<std::unique_ptr<TexturePtr>>(table.value(index));
    else if constexpr (std::is_same_v<T, Pigment> || std::is_same_v<T, NormalModifier>)
        return *std::get<DeepPtr<T>>(table.value(index));
    else if constexpr (std::is_same_v<T, Finish>)
        return *std::get<FinishPtr>(table.value(index));
    else
        return *std::get<std::unique_ptr<T>>(table.value(index));
}

TEST_F(Declarations, FloatsAndVectorsMayUseTheirOwnOldValue) {
    open("#declare A = 1\n#declare A = A + 1\n#declare V = <1, 2, 3>\n#declare V = V * 2 + x |");
    declare_all();
    EXPECT_EQ(symbols->kind(1), SymbolKind::float_value);
    EXPECT_DOUBLE_EQ(held<double>(*symbols, 1), 2.0);
    EXPECT_EQ(symbols->kind(2), SymbolKind::vector);
    EXPECT_EQ(held<Vector3>(*symbols, 2), Vector3(3, 4, 6));
    EXPECT_EQ(symbols->count(), 2);
}

TEST_F(Declarations, FloatOrVectorIsDecidedByTheExpression) {
    open("#declare F = 3 * 2\n#declare G = (1 + 1) * x\n#declare H = version |", 1.7);
    declare_all();
    EXPECT_DOUBLE_EQ(held<double>(*symbols, 1), 6.0);
    EXPECT_EQ(held<Vector3>(*symbols, 2), Vector3(2, 0, 0));
    EXPECT_EQ(symbols->kind(3), SymbolKind::float_value);
    EXPECT_DOUBLE_EQ(held<double>(*symbols, 3), 1.7);
}

TEST_F(Declarations, RedefinitionAsAnotherKindEndsTheRun) {
    struct Case {
        const char* text;
        int column;  // of the token read when the kind is known
        const char* message;
    };
    const Case cases[] = {
        {"#declare A = 1\n#declare A = <1, 2, 3> |", 24, "Attempted to redefine float identifier as vector identifier"},
        {"#declare A = colour red 1\n#declare A = pigment { colour red 1 } |", 14,
         "Attempted to redefine colour identifier as pigment identifier"},
        {"#declare A = finish { phong 1 }\n#declare A = 2 |", 16,
         "Attempted to redefine finish identifier as float identifier"},
    };
    for (const Case& c : cases) {
        open(c.text);
        EXPECT_EQ(exit_code_of([&] { declare_all(); }), 1) << c.text;
        EXPECT_EQ(host.log, error_at(2, c.column) + c.message) << c.text;
    }
}

TEST_F(Declarations, MalformedDeclarationsNameWhatWasExpected) {
    struct Case {
        const char* text;
        int column;
        const char* message;
    };
    const Case cases[] = {
        {"#declare sphere = 1 |", 10, "undeclared identifier expected but sphere found instead.\n"},
        {"#declare 3 = 1 |", 10, "undeclared identifier expected but float constant found instead.\n"},
        {"#declare A 1 |", 12, "= expected but float constant found instead.\n"},
    };
    for (const Case& c : cases) {
        open(c.text);
        EXPECT_EQ(exit_code_of([&] { declare_all(); }), 1) << c.text;
        EXPECT_EQ(host.log, error_at(1, c.column) + c.message) << c.text;
    }
}

TEST_F(Declarations, NineHundredNinetyNineFitAndTheThousandthIsTooMany) {
    settings.max_symbols = 2000;
    std::string text;
    for (int i = 1; i <= 999; ++i) text += "#declare D" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    open(text + "|");
    declare_all();
    EXPECT_EQ(symbols->count(), 999);
    EXPECT_DOUBLE_EQ(held<double>(*symbols, 999), 999.0);

    settings.max_symbols = 2000;
    open(text + "#declare D1000 = 1 |");
    EXPECT_EQ(exit_code_of([&] { declare_all(); }), 1);
    // (Progress dots come first on the error stream.)
    EXPECT_TRUE(host.err.ends_with("Too many constants \"DECLARED\"")) << host.err;
}

TEST_F(Declarations, EveryKindIsStoredAndNamedByItsToken) {
    open("#declare C = colour red 1 green 0.5\n"
         "#declare P = pigment { colour blue 1 }\n"
         "#declare N = normal { bumpy2 0.5 }\n"
         "#declare F = finish { phong 0.75 }\n"
         "#declare T = texture { pigment { P } }\n"
         "#declare M = colour_map { [0 colour red 1] }\n"
         "#declare K = camera { location <1, 2, 3> }\n"
         "#declare R = transform { translate x }\n"
         "#declare O = sphere { <0, 0, 0>, 1 }\n"
         "|\n C P N F T M K R O");
    declare_all();
    const int tokens[] = {TOKEN_COLOUR_ID,     TOKEN_PIGMENT_ID, TOKEN_NORMAL_ID,     TOKEN_FINISH_ID, TOKEN_TEXTURE_ID,
                          TOKEN_COLOUR_MAP_ID, TOKEN_CAMERA_ID,  TOKEN_TRANSFORM_ID, TOKEN_OBJECT_ID};
    for (int expected : tokens) {
        const Token& t = tokenizer->get_token();
        EXPECT_EQ(t.id, expected) << token_name(expected);
        EXPECT_NE(t.symbol_data, nullptr) << token_name(expected);
    }

    EXPECT_EQ(held<Colour>(*symbols, 1), Colour(1, 0.5, 0, 0));
    const Pigment& p = held<Pigment>(*symbols, 2);
    EXPECT_EQ(p.type, PigmentType::colour);
    EXPECT_EQ(*p.colour, Colour(0, 0, 1, 0));
    EXPECT_EQ(held<NormalModifier>(*symbols, 3).type, NormalType::bumpy2);
    EXPECT_DOUBLE_EQ(held<NormalModifier>(*symbols, 3).amount, 0.5);
    EXPECT_DOUBLE_EQ(held<Finish>(*symbols, 4).phong, 0.75);
    const Texture& t = held<Texture>(*symbols, 5);
    EXPECT_EQ(*t.pigment->colour, Colour(0, 0, 1, 0));
    EXPECT_EQ(std::get<ColourMapPtr>(symbols->value(6))->count(), 1);
    EXPECT_EQ(held<Camera>(*symbols, 7).location, Vector3(1, 2, 3));
    EXPECT_EQ(held<Camera>(*symbols, 7).direction, Camera().direction);
    EXPECT_EQ(transform_point(Vector3(), held<Transform>(*symbols, 8)), Vector3(1, 0, 0));
    EXPECT_NE(std::get<ObjectPtr>(symbols->value(9)), nullptr);
}

TEST_F(Declarations, RecordsStartFromTheParsesDefaults) {
    open("#declare F = finish { diffuse 0.5 }\n#declare P = pigment { quick_colour red 1 }\n"
         "#declare K = camera { up <0, 2, 0> } |");
    Texture& defaults = own_texture(reader->defaults.texture);
    defaults.finish->ambient = 0.3;
    defaults.pigment->type = PigmentType::colour;
    defaults.pigment->colour = Colour(0, 1, 0);
    reader->defaults.camera.location = Vector3(0, 0, -9);
    declare_all();

    const Finish& f = held<Finish>(*symbols, 1);
    EXPECT_DOUBLE_EQ(f.ambient, 0.3);
    EXPECT_DOUBLE_EQ(f.diffuse, 0.5);
    const Pigment& p = held<Pigment>(*symbols, 2);
    EXPECT_EQ(p.type, PigmentType::colour);
    EXPECT_EQ(*p.colour, Colour(0, 1, 0));
    EXPECT_EQ(p.quick_colour, Colour(1, 0, 0));
    EXPECT_EQ(held<Camera>(*symbols, 3).location, Vector3(0, 0, -9));
    EXPECT_EQ(held<Camera>(*symbols, 3).up, Vector3(0, 2, 0));
    // The defaults themselves are untouched.
    EXPECT_DOUBLE_EQ(reader->defaults.texture->finish->diffuse, 0.6);
    EXPECT_EQ(reader->defaults.texture->pigment->quick_colour, Colour(0.5, 0.5, 0.5));
}

TEST_F(Declarations, LaterTexturesOfOneDeclarationAreUpperLayers) {
    open("#declare T = texture { pigment { colour red 1 } }\n"
         "  texture { pigment { colour green 1 } }\n"
         "  texture { pigment { colour blue 1 } } |");
    declare_all();
    const Texture* t = &held<Texture>(*symbols, 1);
    // The entry points at the top layer, which is the last one written, and next_layer leads down:
    // blue, green, red, then null.
    for (const Colour& expected : {Colour(0, 0, 1), Colour(0, 1, 0), Colour(1, 0, 0)}) {
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(*t->pigment->colour, expected);
        t = t->next_layer.get();
    }
    EXPECT_EQ(t, nullptr);
}

TEST_F(Declarations, NonNumericKindsMayBuildOnTheirOwnOldValue) {
    // The old P must stay readable until its replacement is complete. The new pigment starts as a
    // copy of it, keeps the red colour and changes only the quick colour.
    open("#declare P = pigment { colour red 1 }\n#declare P = pigment { P quick_colour blue 1 } |");
    declare_all();
    const Pigment& p = held<Pigment>(*symbols, 1);
    EXPECT_EQ(*p.colour, Colour(1, 0, 0));
    EXPECT_EQ(p.quick_colour, Colour(0, 0, 1));
}

TEST_F(Declarations, ATokenReadAheadStillNamesALiveValueAfterRedeclaration) {
    // After the second declaration the lookahead "T" was classified while
    // it still named the first list.
    open("#declare T = texture { pigment { colour red 1 } }\n#declare T = texture { pigment { colour green 1 } }\nT");
    while (tokenizer->get_token().id == TOKEN_DECLARE) reader->parse_declare();
    ASSERT_EQ(tokenizer->token().id, TOKEN_TEXTURE_ID);
    const Texture* seen = declared_textures(tokenizer->token()).get();
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(*seen->pigment->colour, Colour(1, 0, 0));
}

TEST_F(Declarations, ABareNonObjectRightSideDeclaresNoObject) {
    open("#declare C = colour red 1\n#declare D = C\n");
    EXPECT_EQ(next_id(), TOKEN_DECLARE);
    reader->parse_declare();
    EXPECT_EQ(next_id(), TOKEN_DECLARE);
    reader->parse_declare();
    EXPECT_EQ(symbols->kind(2), SymbolKind::object);
    EXPECT_EQ(std::get<ObjectPtr>(symbols->value(2)), nullptr);
    // The statement loop meets the colour identifier next.
    EXPECT_EQ(next_id(), TOKEN_COLOUR_ID);
}

TEST_F(Declarations, ANewNameIsUndeclaredWithinItsOwnFirstDeclaration) {
    // The entry is reserved but holds no value yet, so the name must not
    // read as a declared identifier of some kind with nothing behind it.
    open("#declare V = <1, V, 2> |");
    EXPECT_EQ(exit_code_of([&] { declare_all(); }), 1);
    EXPECT_EQ(host.log, error_at(1, 18) + "float factor expected but undeclared identifier 'V' found instead.\n");

    open("#declare C = colour C |");
    EXPECT_EQ(next_id(), TOKEN_DECLARE);
    reader->parse_declare();
    EXPECT_EQ(symbols->kind(1), SymbolKind::colour);
    EXPECT_EQ(held<Colour>(*symbols, 1), Colour(0, 0, 0, 0));
    EXPECT_EQ(tokenizer->get_token().id, TOKEN_UNDECLARED_ID);
    EXPECT_STREQ(tokenizer->token().text, "C");
}

TEST_F(Declarations, ObjectIdentifierUsesAreIndependentCopies) {
    open("#declare S = sphere { <0, 0, 0>, 1 }\n#declare S2 = S |");
    declare_all();
    const SceneObject* original = std::get<ObjectPtr>(symbols->value(1)).get();
    const SceneObject* copy = std::get<ObjectPtr>(symbols->value(2)).get();
    ASSERT_NE(original, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(original, copy);
    Vector3 before = original->bbox_lower;
    // Moving the copy by 5 along x must leave the original's bounding box alone; if the two shared
    // one object, the lower corner would move as well.
    translate_object(std::get<ObjectPtr>(symbols->value(2)).get(), Vector3(5, 0, 0));
    EXPECT_EQ(original->bbox_lower, before);
}

TEST_F(Declarations, ReleaseEmptiesTheTableButSharedMapsLiveOn) {
    open("#declare M = colour_map { [0 colour red 1] [1 colour blue 1] }\n"
         "#declare P1 = pigment { painted3 colour_map { M } }\n"
         "#declare P2 = pigment { painted3 colour_map { M } } |\n M");
    declare_all();
    const ColourMapPtr& m = std::get<ColourMapPtr>(symbols->value(1));
    EXPECT_EQ(held<Pigment>(*symbols, 2).colour_map, m);
    EXPECT_EQ(held<Pigment>(*symbols, 3).colour_map, m);

    ColourMapPtr user = held<Pigment>(*symbols, 2).colour_map;
    symbols->release_declared();
    EXPECT_EQ(symbols->count(), 0);
    EXPECT_EQ((user.use_count() - 1), 0);
    EXPECT_EQ(user->count(), 2);
    // Names read from now on are undeclared.
    EXPECT_EQ(next_id(), TOKEN_UNDECLARED_ID);
}

TEST_F(Declarations, CheckRedefinitionRule) {
    open("|");
    EXPECT_FALSE(reader->check_redefinition(TOKEN_UNDECLARED_ID, TOKEN_FLOAT_ID));
    EXPECT_TRUE(reader->check_redefinition(TOKEN_PIGMENT_ID, TOKEN_PIGMENT_ID));
    EXPECT_EQ(exit_code_of([&] { reader->check_redefinition(TOKEN_OBJECT_ID, TOKEN_CAMERA_ID); }), 1);
    EXPECT_NE(host.log.find("Attempted to redefine object identifier as camera identifier"), std::string::npos);
}

}  // namespace
}  // namespace orv
