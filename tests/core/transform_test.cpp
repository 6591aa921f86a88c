#include "core/transform.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orv {
namespace {

// An absolute tolerance, which suits the small coordinates used here; much larger values could
// exceed it through rounding alone.
constexpr double EPS = 1e-12;

void expect_near(const Vector3& actual, const Vector3& expected) {
    EXPECT_NEAR(actual.x, expected.x, EPS);
    EXPECT_NEAR(actual.y, expected.y, EPS);
    EXPECT_NEAR(actual.z, expected.z, EPS);
}

// matrix · inverse must be the identity for every transform built here.
void expect_inverse_exact(const Transform& t) {
    const Matrix product = t.matrix * t.inverse;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(product[i][j], i == j ? 1.0 : 0.0, EPS) << i << "," << j;
}

struct RotationCase {
    Vector3 point, angles, expected;
};

class RotationOrder : public ::testing::TestWithParam<RotationCase> {};

TEST_P(RotationOrder, TurnsPointsAboutXThenYThenZ) {
    const RotationCase& c = GetParam();
    const Transform t = rotation_transform(c.angles);
    expect_near(transform_point(c.point, t), c.expected);
    // Going back from the expected point tests the stored inverse separately from the forward
    // matrix.
    expect_near(inverse_transform_point(c.expected, t), c.point);
    expect_inverse_exact(t);
}

INSTANTIATE_TEST_SUITE_P(
    Transform, RotationOrder,
    ::testing::Values(RotationCase{{0, 1, 0}, {90, 0, 0}, {0, 0, 1}},    // +y towards +z
                      RotationCase{{0, 0, 1}, {0, 90, 0}, {1, 0, 0}},    // +z towards +x
                      RotationCase{{1, 0, 0}, {0, 0, 90}, {0, 1, 0}},    // +x towards +y
                      RotationCase{{0, 1, 0}, {90, 90, 0}, {1, 0, 0}},   // x first: y→z, then z→x
                      RotationCase{{0, 1, 0}, {0, 90, 90}, {-1, 0, 0}},  // y leaves +y alone, z turns it to -x
                      RotationCase{{1, 0, 0}, {90, 0, 90}, {0, 1, 0}},   // x leaves +x alone, then z
                      RotationCase{{1, 2, 3}, {0, 0, 0}, {1, 2, 3}}));

// The elementary factories say what they made, so that an object may keep
// its own arithmetic for them; anything composed is general.
TEST(Transform, ElementaryTransformsKnowTheirKindAndAmount) {
    struct Case {
        Transform t;
        TransformKind kind;
        Vector3 amount;
    };
    const Vector3 v(1, -2, 3.5);
    for (const Case& c : {Case{translation_transform(v), TransformKind::translation, v},
                          Case{rotation_transform(v), TransformKind::rotation, v},
                          Case{scaling_transform(v), TransformKind::scaling, v},
                          Case{Transform{}, TransformKind::general, {}},
                          Case{translation_transform(v) * scaling_transform(v), TransformKind::general, {}},
                          Case{axis_rotation_transform(v, 0.5), TransformKind::general, {}},
                          Case{as_general_transform(scaling_transform(v)), TransformKind::general, {}}}) {
        EXPECT_EQ(c.t.kind, c.kind);
        EXPECT_EQ(c.t.amount, c.amount);
    }
    Transform t = translation_transform(v);
    t *= Transform{};
    EXPECT_EQ(t.kind, TransformKind::general);
    EXPECT_EQ(as_general_transform(rotation_transform(v)).matrix, rotation_transform(v).matrix);
}

TEST(Transform, NewTransformIsIdentityInBothMatrices) {
    auto t = create_transform();
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(t->matrix[i][j], i == j ? 1.0 : 0.0);
            EXPECT_EQ(t->inverse[i][j], i == j ? 1.0 : 0.0);
        }
}

TEST(Transform, TranslationThenScalingAppliesInOrderWritten) {
    const Transform t = translation_transform({1, 0, 0}) * scaling_transform({2, 2, 2});
    // Moving first gives 1 + 1 = 2, then doubling gives 4. The opposite order would give 1 * 2 + 1
    // = 3.
    expect_near(transform_point({1, 0, 0}, t), {4, 0, 0});
    expect_near(inverse_transform_point({4, 0, 0}, t), {1, 0, 0});
    expect_inverse_exact(t);
}

TEST(Transform, ComposedRotationAndTranslationKeepExactInverse) {
    // Unequal scales make the order matter: an inverse composed in the same order as the matrix,
    // instead of reversed, would not cancel it.
    Transform t = scaling_transform({2, 3, 0.5});
    t *= rotation_transform({30, -45, 60});
    t *= translation_transform({5, -1, 2});
    expect_inverse_exact(t);
    const Vector3 p{0.3, -7, 11};
    expect_near(inverse_transform_point(transform_point(p, t), t), p);
    expect_near(inverse_transform_direction(transform_direction(p, t), t), p);
}

TEST(Transform, DirectionsIgnoreTranslationPointsDoNot) {
    const Transform t = translation_transform({1, 2, 3});
    expect_near(transform_point({1, 1, 1}, t), {2, 3, 4});
    expect_near(transform_direction({1, 1, 1}, t), {1, 1, 1});
    expect_near(inverse_transform_point({1, 1, 1}, t), {0, -1, -2});
    expect_near(inverse_transform_direction({1, 1, 1}, t), {1, 1, 1});
}

TEST(Transform, NormalUsesTransposeOfInverseUnnormalised) {
    const Transform t = scaling_transform({2, 1, 1});
    // The surface stretches along x, so its normal shrinks there: 1 * 1/2 = 0.5. The result keeps
    // its length of about 1.118, so a caller needing a unit normal has to normalise it.
    expect_near(transform_normal_vector({1, 1, 0}, t), {0.5, 1, 0});
}

TEST(Transform, ScalingInverseHoldsReciprocals) {
    const Transform t = scaling_transform({2, 4, -8});
    // Powers of two have exact reciprocals in binary floating point, so these can be compared
    // without a tolerance.
    EXPECT_EQ(t.inverse[0][0], 0.5);
    EXPECT_EQ(t.inverse[1][1], 0.25);
    EXPECT_EQ(t.inverse[2][2], -0.125);
    EXPECT_EQ(t.inverse[3][3], 1.0);
}

TEST(Transform, AxisRotationNormalisesAxisAndTurnsRightHanded) {
    // The axis has length 5 on purpose: used without normalising, it would distort the matrix. The
    // angle is in radians, unlike the degrees of rotation_transform.
    const Transform t = axis_rotation_transform({0, 0, 5}, M_PI / 2);
    expect_near(transform_point({1, 0, 0}, t), {0, 1, 0});
    expect_inverse_exact(t);
}

TEST(Transform, AxisRotationAboutXMatchesRotationFromDegrees) {
    const Transform a = axis_rotation_transform({1, 0, 0}, 0.7);
    // Dividing by the radians in one degree turns 0.7 radians into about 40.1 degrees, so both
    // builders describe the same turn.
    const Transform r = rotation_transform({0.7 / 0.017453292519943295, 0, 0});
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(a.matrix[i][j], r.matrix[i][j], EPS);
}

TEST(Transform, OrientationStretchesAndPointsTheZAxis) {
    // Along +z: no turn, only the stretch and the move.
    Transform t = orientation_transform({1, 2, 3}, {0, 0, 1}, 2.0, 5.0);
    // The last argument stretches z and the third stretches x and y: 1 * 5 + 3 = 8 here, and 1 * 2
    // + 1 = 3 on the next line.
    expect_near(transform_point({0, 0, 1}, t), {1, 2, 8});
    expect_near(transform_point({1, 0, 0}, t), {3, 2, 3});
    expect_inverse_exact(t);

    // Along -z (|z| exactly 1): the turn is half a circle about x.
    t = orientation_transform({0, 0, 0}, {0, 0, -1}, 1.0, 4.0);
    // A direction opposite to z leaves no unique turning axis, as the cross product of the two is
    // zero, so this case needs its own check.
    expect_near(transform_point({0, 0, 1}, t), {0, 0, -4});

    // Along +x: the canonical axis is carried onto x.
    t = orientation_transform({0, 1, 0}, {1, 0, 0}, 1.0, 3.0);
    expect_near(transform_point({0, 0, 1}, t), {3, 1, 0});
    expect_inverse_exact(t);
}

TEST(Transform, MatrixProductAndTransposeWorkOnValues) {
    Matrix a{};
    a[0][1] = 2;
    a[1][0] = 3;
    a[2][2] = 1;
    a[3][3] = 1;
    // Source and destination are the same object, so the result has to be complete before a is
    // overwritten.
    a = transpose(a);
    EXPECT_EQ(a[0][1], 3);
    EXPECT_EQ(a[1][0], 2);
    Matrix b = Matrix::identity();
    b[0][0] = 10;
    a = a * b;  // row 1 of a is (2, 0, 0, 0): scaled by 10 in column 0
    EXPECT_EQ(a[1][0], 20);
    EXPECT_EQ(a[0][1], 3);
    EXPECT_EQ(a * Matrix::identity(), a);
}

TEST(Transform, CopyIsIndependentAndNullStaysNull) {
    EXPECT_EQ(copy_transform(nullptr), nullptr);
    Transform t = translation_transform({1, 2, 3});
    auto copy = copy_transform(&t);
    // Changing the source after copying shows that the copy holds its own matrix: its x offset
    // stays 1, and its inverse still has -3 for z.
    t.matrix[3][0] = 99;
    EXPECT_EQ(copy->matrix[3][0], 1);
    EXPECT_EQ(copy->inverse[3][2], -3);
}

}  // namespace
}  // namespace orv
