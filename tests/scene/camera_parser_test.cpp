/*
 * Parses scenes that hold camera blocks and checks the camera the frame ends up with. The tests of
 * valid blocks go through one helper, which adds a sphere to the text, expects exit code 0 and
 * hands back the frame's camera; the error tests parse their text directly and look for the
 * message in the host's log. Items of a block act one after another on the camera as it then
 * stands, so their order is part of what is tested.
 */
#include "scene/camera_parser.h"

#include <gtest/gtest.h>

#include <cmath>

#include "scene/parser_fixture.h"

namespace orv {
namespace {

class CameraBlock : public testing::ParserFixture {
protected:
    // The frame's camera after a scene with this camera block.
    const Camera& camera(const std::string& block) {
        // Log and error text are printed on failure, as the exit code alone would not tell which
        // item was refused.
        EXPECT_EQ(parse(block + "\nsphere { <0, 0, 0>, 1 }"), 0) << host_.log << host_.err;
        return frame().camera;
    }
};

void expect_near(const Vector3& actual, const Vector3& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-12);
    EXPECT_NEAR(actual.y, expected.y, 1e-12);
    EXPECT_NEAR(actual.z, expected.z, 1e-12);
}

TEST_F(CameraBlock, VectorsAreSetInTheOrderWritten) {
    const Camera& c = camera("camera { location <1, 2, 3> direction <0, 0, 2> up <0, 3, 0> right <4, 0, 0> sky <0, 0, 1> }");
    EXPECT_EQ(c.location, Vector3(1, 2, 3));
    EXPECT_EQ(c.direction, Vector3(0, 0, 2));
    EXPECT_EQ(c.up, Vector3(0, 3, 0));
    EXPECT_EQ(c.right, Vector3(4, 0, 0));
    EXPECT_EQ(c.sky, Vector3(0, 0, 1));
}

TEST_F(CameraBlock, LookAtAlongZKeepsTheDefaultVectors) {
    const Camera& c = camera("camera { location <0, 0, -5> look_at <0, 0, 0> }");
    expect_near(c.direction, {0, 0, 1});
    expect_near(c.up, {0, 1, 0});
    expect_near(c.right, {1.33, 0, 0});
}

// Looking from the origin towards +x with the default camera: direction
// along x, right along +z scaled by its old length (left-handed), up along y.
TEST_F(CameraBlock, LookAtTurnsTheCameraAndKeepsLengthsAndHandedness) {
    const Camera& c = camera("camera { direction <0, 0, 2> up <0, 3, 0> look_at <10, 0, 0> }");
    expect_near(c.direction, {2, 0, 0});
    // As the view turns from +z to +x, right turns from +x to -z and keeps its length 1.33.
    expect_near(c.right, {0, 0, -1.33});
    expect_near(c.up, {0, 3, 0});

    // A right-handed camera keeps its handedness.
    const Camera& r = camera("camera { right <-1.33, 0, 0> look_at <10, 0, 0> }");
    expect_near(r.right, {0, 0, 1.33});
}

TEST_F(CameraBlock, LookAtBeforeLocationAimsFromTheOldLocation) {
    const Camera& c = camera("camera { look_at <10, 0, 0> location <0, 0, -5> }");
    EXPECT_EQ(c.location, Vector3(0, 0, -5));
    // The aim was <10, 0, 0> - <0, 0, 0> when look_at was read; the later location does not turn
    // the camera again.
    expect_near(c.direction, {1, 0, 0});

    const Camera& d = camera("camera { location <0, 0, -5> look_at <10, 0, 0> }");
    expect_near(d.direction, normalize({10, 0, 5}));
}

TEST_F(CameraBlock, TranslateMovesOnlyTheLocation) {
    const Camera& c = camera("camera { location <1, 0, 0> translate <0, 2, 0> }");
    EXPECT_EQ(c.location, Vector3(1, 2, 0));
    EXPECT_EQ(c.direction, Vector3(0, 0, 1));
}

TEST_F(CameraBlock, RotateTurnsLocationAndVectorsButNotSky) {
    const Camera& c = camera("camera { location <0, 0, -5> rotate <0, 90, 0> }");
    expect_near(c.location, {-5, 0, 0});
    expect_near(c.direction, {1, 0, 0});
    expect_near(c.right, {0, 0, -1.33});
    expect_near(c.up, {0, 1, 0});
    // Compared exactly, since the rotation must leave sky untouched rather than turn it by a
    // rounded matrix.
    EXPECT_EQ(c.sky, Vector3(0, 1, 0));
}

TEST_F(CameraBlock, ScaleAndTransformMoveVectorsAsDirections) {
    // Scaling takes the location from <1, 0, 0> to <2, 0, 0> and the translation takes it to <3,
    // 1, 1>. The vectors get the factor 2 but no translation, so right becomes 2 * 1.33 = 2.66.
    const Camera& c = camera("#declare T = transform { scale 2 translate <1, 1, 1> }\n"
                             "camera { location <1, 0, 0> transform T }");
    expect_near(c.location, {3, 1, 1});
    expect_near(c.direction, {0, 0, 2});
    expect_near(c.up, {0, 2, 0});
    expect_near(c.right, {2.66, 0, 0});
    EXPECT_EQ(c.sky, Vector3(0, 1, 0));
}

TEST_F(CameraBlock, TransformNeedsATransformIdentifier) {
    EXPECT_EQ(parse("camera { transform <1, 0, 0> } sphere { <0, 0, 0>, 1 }"), EXIT_RUN_ERROR);
    EXPECT_TRUE(contains(host_.log, "transform identifier expected but < found instead.\n"));
}

TEST_F(CameraBlock, CameraIdentifierReplacesTheCameraAndLaterItemsModifyIt) {
    // C brings its own location, so nothing of <9, 9, 9> remains: <0, 1, 0> + <1, 0, 0>.
    const Camera& c = camera("#declare C = camera { location <0, 1, 0> }\n"
                             "camera { location <9, 9, 9> } camera { C translate <1, 0, 0> }");
    EXPECT_EQ(c.location, Vector3(1, 1, 0));
}

TEST_F(CameraBlock, UnknownItemEndsTheBlockAtItsBrace) {
    EXPECT_EQ(parse("camera { location <0, 0, 0> pigment { colour red 1 } }"), EXIT_RUN_ERROR);
    EXPECT_TRUE(contains(host_.log, "No matching } in camera, pigment found instead.\n"));
}

}  // namespace
}  // namespace orv
