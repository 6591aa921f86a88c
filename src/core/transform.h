#pragma once
// 4x4 transforms with their exact inverse. Points are row vectors
// multiplied from the left, so in a product A · B the effect of A comes first.
#include <cstdint>
#include <memory>

#include "core/vector.h"

namespace orv {

struct Matrix {
    double m[4][4];

    double* operator[](int i) { return m[i]; }
    const double* operator[](int i) const { return m[i]; }
    constexpr bool operator==(const Matrix& o) const = default;

    static constexpr Matrix identity() {
        return {{{1.0, 0.0, 0.0, 0.0}, {0.0, 1.0, 0.0, 0.0}, {0.0, 0.0, 1.0, 0.0}, {0.0, 0.0, 0.0, 1.0}}};
    }
};

Matrix operator*(const Matrix& a, const Matrix& b);
Matrix transpose(const Matrix& m);

// What a transform was made as. An object moved by one of the elementary
// kinds may keep its own exact arithmetic for it (a sphere adds the offset
// to its centre) instead of taking on the matrix; a product is general.
enum class TransformKind : uint8_t { general, translation, rotation, scaling };

struct Transform {
    Matrix matrix = Matrix::identity();
    Matrix inverse = Matrix::identity();
    TransformKind kind = TransformKind::general;
    // The offset, the angles in degrees or the factors of an elementary
    // transform; nothing for a general one.
    Vector3 amount;

    // This transform's effect first, then s's.
    Transform& operator*=(const Transform& s) {
        matrix = matrix * s.matrix;
        inverse = s.inverse * inverse;
        kind = TransformKind::general;
        amount = Vector3();
        return *this;
    }
};

// The same matrices as a general transform, for objects that must take an
// elementary transform as a matrix.
inline Transform as_general_transform(Transform t) {
    t.kind = TransformKind::general;
    t.amount = Vector3();
    return t;
}

// t's effect first, then s's.
inline Transform operator*(Transform t, const Transform& s) { return t *= s; }

// Heap transforms of the texture records; running out of memory ends the run.
std::unique_ptr<Transform> create_transform();
std::unique_ptr<Transform> copy_transform(const Transform* t);  // null for null

// The elementary transforms, each of its kind.
Transform translation_transform(const Vector3& v);
Transform scaling_transform(const Vector3& s);
// Angles in degrees about x, then y, then z.
Transform rotation_transform(const Vector3& angles);
// The general transforms below are products or matrices of their own.
// Angle in radians about the axis (normalised here).
Transform axis_rotation_transform(const Vector3& axis, double angle);
// Stretches the canonical z-axis cone or cylinder of radius 1 and length 1
// and points it along the unit direction from the base point.
Transform orientation_transform(const Vector3& base, const Vector3& direction, double radius, double length);

// Points, directions and normals (row vectors from the left). They run for
// every ray that meets a transformed shape, so they are always inlined:
// left to GCC, whether they are depends on how large the rest of the
// calling file is.

[[gnu::always_inline]] inline Vector3 multiply_point(const Vector3& p, const Matrix& m) {
    return {p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0],
            p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1],
            p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2]};
}

[[gnu::always_inline]] inline Vector3 multiply_direction(const Vector3& d, const Matrix& m) {
    return {d.x * m[0][0] + d.y * m[1][0] + d.z * m[2][0],
            d.x * m[0][1] + d.y * m[1][1] + d.z * m[2][1],
            d.x * m[0][2] + d.y * m[1][2] + d.z * m[2][2]};
}

[[gnu::always_inline]] inline Vector3 transform_point(const Vector3& p, const Transform& t) {
    return multiply_point(p, t.matrix);
}
[[gnu::always_inline]] inline Vector3 inverse_transform_point(const Vector3& p, const Transform& t) {
    return multiply_point(p, t.inverse);
}
[[gnu::always_inline]] inline Vector3 transform_direction(const Vector3& d, const Transform& t) {
    return multiply_direction(d, t.matrix);
}
[[gnu::always_inline]] inline Vector3 inverse_transform_direction(const Vector3& d, const Transform& t) {
    return multiply_direction(d, t.inverse);
}

// n times the transpose of the inverse; not normalised.
[[gnu::always_inline]] inline Vector3 transform_normal_vector(const Vector3& n, const Transform& t) {
    const Matrix& m = t.inverse;
    return {n.x * m[0][0] + n.y * m[0][1] + n.z * m[0][2],
            n.x * m[1][0] + n.y * m[1][1] + n.z * m[1][2],
            n.x * m[2][0] + n.y * m[2][1] + n.z * m[2][2]};
}

}  // namespace orv
