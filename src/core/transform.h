#pragma once
// 4x4 transforms with their exact inverse. Points are row vectors
// multiplied from the left, so in a product A · B the effect of A comes first.
#include <memory>

#include "core/vector.h"

namespace orv {

using Matrix = double[4][4];

void make_zero_matrix(Matrix m);
void make_identity_matrix(Matrix m);
void matrix_multiply(Matrix result, const Matrix a, const Matrix b);  // result may alias a or b
void matrix_transpose(Matrix result, const Matrix m);                // result may alias m

struct Transform {
    Matrix matrix;
    Matrix inverse;
    Transform();  // identity in both
};

std::unique_ptr<Transform> create_transform();
std::unique_ptr<Transform> copy_transform(const Transform* t);

// t applies its old effect first and then s's.
void compose_transforms(Transform& t, const Transform& s);

void make_translation_transform(Transform& t, const Vector3& v);
void make_scaling_transform(Transform& t, const Vector3& s);
// Angles in degrees about x, then y, then z.
void make_rotation_transform(Transform& t, const Vector3& angles);
// Angle in radians; the axis is normalised in place.
void make_axis_rotation_transform(Transform& t, Vector3& axis, double angle);
void make_orientation_transform(Transform& t, const Vector3& base, const Vector3& direction, double radius,
                                double length);

Vector3 transform_point(const Vector3& p, const Transform& t);
Vector3 inverse_transform_point(const Vector3& p, const Transform& t);
Vector3 transform_direction(const Vector3& d, const Transform& t);
Vector3 inverse_transform_direction(const Vector3& d, const Transform& t);
// n times the transpose of the inverse; not normalised.
Vector3 transform_normal_vector(const Vector3& n, const Transform& t);

}  // namespace orv
