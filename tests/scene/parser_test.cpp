// Scene statements: the statement loop, global settings, "default", "fog"
// and "background".
#include "scene/parser.h"

#include <gtest/gtest.h>

#include "render/light_source.h"
#include "scene/parser_fixture.h"
#include "shapes/sphere.h"
#include "texture/texture.h"

namespace orv {
namespace {

class SceneStatements : public testing::ParserFixture {};

// The frame holds the light twice: objects owns it and light_sources keeps a plain pointer to the
// same instance, so the two addresses must agree. The camera adds nothing to objects, which is why
// the count stays at one.
TEST_F(SceneStatements, ALightSourceAloneIsAScene) {
    EXPECT_EQ(parse("camera { location <0, 0, -5> }\nlight_source { <1, 2, 3> colour red 1 }\n"), 0);
    ASSERT_EQ(frame().objects.size(), 1u);
    ASSERT_EQ(frame().light_sources.size(), 1u);
    EXPECT_EQ(frame().light_sources[0], frame().objects[0].get());
    EXPECT_EQ(frame().light_sources[0]->center, Vector3(1, 2, 3));
    EXPECT_EQ(frame().camera.location, Vector3(0, 0, -5));
}

// A declared sphere goes to the symbol table and not to the frame, so this scene still counts as
// empty. The position line lands in host_.log while the message itself lands in host_.err.
TEST_F(SceneStatements, DeclarationsAloneEndWithNoObjectsInScene) {
    EXPECT_EQ(parse("#declare A = 1\n#declare S = sphere { <0, 0, 0>, 1 }\n"), EXIT_RUN_ERROR);
    EXPECT_TRUE(contains(host_.log, "\nError in file " + scene_file() + " line "));
    EXPECT_EQ(host_.err, "No objects in scene");
}

TEST_F(SceneStatements, AStatementPositionNeedsAnObjectOrDirective) {
    EXPECT_EQ(parse("sphere { <0, 0, 0>, 1 }\n}"), EXIT_RUN_ERROR);
    EXPECT_EQ(host_.log, "\nError in file " + scene_file() + " line 2 column 1\nobject or directive expected but } found instead.\n");
}

TEST_F(SceneStatements, GlobalSettings) {
    EXPECT_EQ(parse("max_intersections 2.9 max_trace_level 7 version 1.0 sphere { <0, 0, 0>, 1 }"), 0);
    EXPECT_EQ(options_.max_intersections, 2);
    EXPECT_EQ(settings_.max_trace_level, 7.0);
    EXPECT_EQ(settings_.language_version, 1.0);
}

TEST_F(SceneStatements, MaxIntersectionsIsTheReadersToHandOn) {
    open("max_intersections 3 sphere { <0, 0, 0>, 1 }");
    ASSERT_EQ(ends_with([&] { reader_->read_frame(frame()); }), 0);
    EXPECT_EQ(reader_->options.max_intersections, 3);
}

TEST_F(SceneStatements, MaxIntersectionsIsRememberedAtItsLineForTheStacksMessage) {
    open("sphere { <0, 0, 0>, 1 }\n\n max_intersections\n 3\n");
    ASSERT_EQ(ends_with([&] { reader_->read_frame(frame()); }), 0);
    EXPECT_EQ(reader_->capacity_origin, "\nError in file " + scene_file() + " line 3 column 2\n");
    // Without the statement the stacks' messages name no line.
    open("sphere { <0, 0, 0>, 1 }\n");
    ASSERT_EQ(ends_with([&] { reader_->read_frame(frame()); }), 0);
    EXPECT_EQ(reader_->capacity_origin, "");
}

TEST_F(SceneStatements, EveryParseStartsFromAFreshFrame) {
    options_.antialias_threshold = 0.1;
    ASSERT_EQ(parse("fog { distance 3 } background { colour blue 1 } camera { location <1, 1, 1> }\n"
                    "light_source { <0, 0, 0> colour red 1 } sphere { <0, 0, 0>, 1 }"),
              0);
    ASSERT_EQ(parse("sphere { <0, 0, 0>, 1 }"), 0);
    EXPECT_EQ(frame().objects.size(), 1u);
    EXPECT_TRUE(frame().light_sources.empty());
    EXPECT_EQ(frame().fog_distance, 0.0);
    EXPECT_EQ(frame().background_colour, Colour());
    EXPECT_EQ(frame().camera.location, Vector3(0, 0, 0));
    EXPECT_EQ(frame().antialias_threshold, 0.1);
    EXPECT_EQ(frame().atmosphere_ior, 1.0);
}

// The rgb form leaves the fourth component at 0. With the distance keyword written out, no warning
// may mention it, even at the fixture's version 2.0.
TEST_F(SceneStatements, FogTakesDistanceAndColour) {
    ASSERT_EQ(parse("fog { distance 20 colour rgb <0.5, 0.25, 1> } sphere { <0, 0, 0>, 1 }"), 0);
    EXPECT_EQ(frame().fog_distance, 20.0);
    EXPECT_EQ(frame().fog_colour, Colour(0.5, 0.25, 1, 0));
    EXPECT_FALSE(contains(host_.out, "distance"));
}

TEST_F(SceneStatements, FogWithABareDistanceWarnsFromVersionOnePointFive) {
    ASSERT_EQ(parse("fog { 30 colour red 1 } sphere { <0, 0, 0>, 1 }"), 0);
    EXPECT_EQ(frame().fog_distance, 30.0);
    EXPECT_TRUE(contains(host_.out, "Should use distance keyword."));

    settings_.language_version = 1.0;
    ASSERT_EQ(parse("fog { 30 colour red 1 } sphere { <0, 0, 0>, 1 }"), 0);
    EXPECT_EQ(frame().fog_distance, 30.0);
    EXPECT_FALSE(contains(host_.out, "distance"));
}

TEST_F(SceneStatements, BackgroundHoldsOnlyAColour) {
    ASSERT_EQ(parse("background { colour red 1 green 0.5 } sphere { <0, 0, 0>, 1 }"), 0);
    EXPECT_EQ(frame().background_colour, Colour(1, 0.5, 0, 0));

    // A bare rgb is refused here although a pigment accepts it: the block wants the colour keyword
    // first. Messages spell that keyword "color".
    EXPECT_EQ(parse("background { rgb <1, 0, 0> } sphere { <0, 0, 0>, 1 }"), EXIT_RUN_ERROR);
    EXPECT_TRUE(contains(host_.log, "color expected but rgb found instead.\n"));
}

// Defaults

TEST_F(SceneStatements, DefaultFinishAppliesToLaterObjectsOnly) {
    ASSERT_EQ(parse("sphere { <0, 0, 0>, 1 }\n"
                    "default { finish { ambient 0.3 } }\n"
                    "sphere { <1, 0, 0>, 1 }\n"),
              0);
    // Objects run from the last written to the first.
    EXPECT_EQ(object_as<Sphere>(0).texture->finish->ambient, 0.3);
    // The earlier sphere keeps ambient 0.1, so a default statement must not write into the texture
    // that objects read before it already use.
    EXPECT_EQ(object_as<Sphere>(1).texture->finish->ambient, 0.1);
}

TEST_F(SceneStatements, DefaultPigmentAndNormalReachObjectsWithoutTextures) {
    ASSERT_EQ(parse("default { pigment { colour red 1 } normal { bumpy1 0.5 } }\n"
                    "sphere { <0, 0, 0>, 1 }\n"),
              0);
    const Texture& t = *object_as<Sphere>(0).texture;
    ASSERT_TRUE(t.pigment->colour);
    EXPECT_EQ(*t.pigment->colour, Colour(1, 0, 0, 0));
    ASSERT_TRUE(t.normal);
    EXPECT_EQ(t.normal->amount, 0.5);
    EXPECT_TRUE(object_as<Sphere>(0).type & ObjectFlag::unculled_lights);
}

TEST_F(SceneStatements, DefaultTextureNeedsNoPigmentButLaterTexturesDo) {
    EXPECT_EQ(parse("default { texture { finish { ambient 0.2 } } } sphere { <0, 0, 0>, 1 }"), 0);
    EXPECT_EQ(object_as<Sphere>(0).texture->finish->ambient, 0.2);

    // Outside "default" a texture that closes without a pigment ends the run, even though the same
    // block was accepted above.
    EXPECT_EQ(parse("sphere { <0, 0, 0>, 1 texture { finish { ambient 0.2 } } }"), EXIT_RUN_ERROR);
    EXPECT_TRUE(contains(host_.log, "pigment identifier expected but"));
}

TEST_F(SceneStatements, DefaultTextureMustBeOnePlainLayer) {
    // Neither scene holds an object, so the error must be raised while the default statement is
    // read; at the end of the scene the message would be "No objects in scene" instead.
    EXPECT_EQ(parse("default { texture { tiles { texture { pigment { colour red 1 } } tile2 "
                    "texture { pigment { colour blue 1 } } } } }"),
              EXIT_RUN_ERROR);
    EXPECT_EQ(host_.err, "Default texture cannot be material map or tiles");

    // Two textures in a row in one declaration form a layered list, and naming T brings in both
    // layers.
    EXPECT_EQ(parse("#declare T = texture { pigment { colour red 1 } } texture { pigment { colour blue 1 } }\n"
                    "default { texture { T } }"),
              EXIT_RUN_ERROR);
    EXPECT_EQ(host_.err, "Default texture cannot be layered");
}

TEST_F(SceneStatements, DefaultCameraIsWhereCameraDeclarationsStart) {
    ASSERT_EQ(parse("default { camera { location <0, 0, -3> } }\n"
                    "#declare C = camera { up <0, 2, 0> }\n"
                    "sphere { <0, 0, 0>, 1 }\n"),
              0);
    // The frame's camera was copied before the statements.
    EXPECT_EQ(frame().camera.location, Vector3(0, 0, 0));

    // Now C is used. It began as a copy of the default camera, so it brings location <0, 0, -3>
    // along with its own up vector, and "camera { C }" hands both to the frame.
    ASSERT_EQ(parse("default { camera { location <0, 0, -3> } }\n"
                    "#declare C = camera { up <0, 2, 0> }\n"
                    "camera { C } sphere { <0, 0, 0>, 1 }\n"),
              0);
    EXPECT_EQ(frame().camera.location, Vector3(0, 0, -3));
    EXPECT_EQ(frame().camera.up, Vector3(0, 2, 0));
}

}  // namespace
}  // namespace orv
