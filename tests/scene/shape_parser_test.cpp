#include "scene/shape_parser.h"

#include <gtest/gtest.h>

#include "scene/keywords.h"
#include "scene/parser_fixture.h"
#include "shapes/sphere.h"

namespace orv {
namespace {

class ShapeBlocks : public testing::ParserFixture {};

TEST_F(ShapeBlocks, OnlyShapesOfTheTracerHaveARoutine) {
    for (int id : {TOKEN_SPHERE, TOKEN_PLANE, TOKEN_BOX, TOKEN_QUADRIC, TOKEN_CONE, TOKEN_CYLINDER, TOKEN_DISC,
                   TOKEN_TRIANGLE, TOKEN_SMOOTH_TRIANGLE, TOKEN_POLY, TOKEN_CUBIC, TOKEN_QUARTIC, TOKEN_TORUS,
                   TOKEN_BLOB, TOKEN_BICUBIC_PATCH, TOKEN_HEIGHT_FIELD})
        EXPECT_NE(shape_parse_routine(id), nullptr) << token_name(id);
    for (int id : {TOKEN_UNION, TOKEN_PIGMENT})
        EXPECT_EQ(shape_parse_routine(id), nullptr) << token_name(id);
}

// A keyword without a routine starts no object and stays for the caller.
TEST_F(ShapeBlocks, AWordThatStartsNoShapeIsPushedBack) {
    Tokenizer& tokenizer = open("pigment { colour red 1 }");
    EXPECT_EQ(reader_->parse_object(), nullptr);
    EXPECT_EQ(tokenizer.get_token().id, TOKEN_PIGMENT);
}

TEST_F(ShapeBlocks, CommaBetweenParametersIsOptional) {
    for (const char* scene : {"sphere { <1, 2, 3>, 4 }", "sphere { <1, 2, 3> 4 }"}) {
        ASSERT_EQ(parse(scene), 0) << scene;
        const auto& s = object_as<Sphere>(0);
        EXPECT_EQ(s.center, Vector3(1, 2, 3)) << scene;
        EXPECT_EQ(s.radius, 4.0) << scene;
    }
}

// The error comes as soon as the token after the keyword is no brace; the two spaces before "<"
// belong to the message.
TEST_F(ShapeBlocks, ShapeBlockNeedsItsBrace) {
    EXPECT_EQ(parse("sphere <0, 0, 0>, 1"), EXIT_RUN_ERROR);
    EXPECT_TRUE(contains(host_.log, "Missing { after sphere,  < found instead.\n"));
}

}  // namespace
}  // namespace orv
