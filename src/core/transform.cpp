#include "core/transform.h"

#include <cmath>

#include "core/record_allocation.h"

namespace orv {

// Matrix operations

Matrix operator*(const Matrix& a, const Matrix& b) {
    // Matrix gives its entries no default values, so the loops must write all sixteen.
    Matrix t;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            t[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j] + a[i][3] * b[3][j];
    return t;
}

Matrix transpose(const Matrix& m) {
    Matrix t;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) t[i][j] = m[j][i];
    return t;
}

// Transform records

std::unique_ptr<Transform> create_transform() {
    return allocate_record<Transform>("transform");
}

std::unique_ptr<Transform> copy_transform(const Transform* t) {
    return copy_record(t, "transform");
}

// Elementary transforms

Transform translation_transform(const Vector3& v) {
    Transform t;
    t.matrix[3][0] = v.x;
    t.matrix[3][1] = v.y;
    t.matrix[3][2] = v.z;
    t.inverse[3][0] = -v.x;
    t.inverse[3][1] = -v.y;
    t.inverse[3][2] = -v.z;
    t.kind = TransformKind::translation;
    t.amount = v;
    return t;
}

Transform scaling_transform(const Vector3& s) {
    Transform t;
    t.matrix[0][0] = s.x;
    t.matrix[1][1] = s.y;
    t.matrix[2][2] = s.z;
    t.inverse[0][0] = 1.0 / s.x;
    t.inverse[1][1] = 1.0 / s.y;
    t.inverse[2][2] = 1.0 / s.z;
    t.kind = TransformKind::scaling;
    t.amount = s;
    return t;
}

// The x rotation acts first, then y, then z: matrix = Rx·Ry·Rz and
// inverse = Rzᵀ·Ryᵀ·Rxᵀ, each rotation's inverse being its transpose.
Transform rotation_transform(const Vector3& angles) {
    constexpr double DEGREES_TO_RADIANS = 0.017453292519943295;
    const double ax = angles.x * DEGREES_TO_RADIANS;
    const double ay = angles.y * DEGREES_TO_RADIANS;
    const double az = angles.z * DEGREES_TO_RADIANS;
    const double cx = std::cos(ax), sx = std::sin(ax);
    const double cy = std::cos(ay), sy = std::sin(ay);
    const double cz = std::cos(az), sz = std::sin(az);

    Transform t;
    t.matrix[1][1] = cx;
    t.matrix[1][2] = sx;
    t.matrix[2][1] = -sx;
    t.matrix[2][2] = cx;
    t.inverse = transpose(t.matrix);

    Matrix r = Matrix::identity();
    r[0][0] = cy;
    r[0][2] = -sy;
    r[2][0] = sy;
    r[2][2] = cy;
    t.matrix = t.matrix * r;
    t.inverse = transpose(r) * t.inverse;

    r = Matrix::identity();
    r[0][0] = cz;
    r[0][1] = sz;
    r[1][0] = -sz;
    r[1][1] = cz;
    t.matrix = t.matrix * r;
    t.inverse = transpose(r) * t.inverse;
    t.kind = TransformKind::rotation;
    t.amount = angles;
    return t;
}

// The transpose is the inverse just because the axis has unit length here; a zero axis would fill
// the matrix with NaN. About (0, 0, 1) by a quarter turn, matrix[0][1] is 1, so x turns to y as in
// rotation_transform.
Transform axis_rotation_transform(const Vector3& axis, double angle) {
    const Vector3 a = normalize(axis);
    const double x = a.x, y = a.y, z = a.z;
    const double c = std::cos(angle), s = std::sin(angle), k = 1.0 - c;

    Transform t;
    t.matrix[0][0] = c + x * x * k;
    t.matrix[0][1] = x * y * k + z * s;
    t.matrix[0][2] = x * z * k - y * s;
    t.matrix[1][0] = x * y * k - z * s;
    t.matrix[1][1] = c + y * y * k;
    t.matrix[1][2] = y * z * k + x * s;
    t.matrix[2][0] = x * z * k + y * s;
    t.matrix[2][1] = y * z * k - x * s;
    t.matrix[2][2] = c + z * z * k;
    t.inverse = transpose(t.matrix);
    return t;
}

Transform orientation_transform(const Vector3& base, const Vector3& direction, double radius, double length) {
    // The turning axis is the cross product of z and the direction. It vanishes when the direction
    // is along z, so the x axis stands in, with an angle of 0 or pi.
    const Vector3 axis =
        std::fabs(direction.z) == 1.0 ? Vector3(1.0, 0.0, 0.0) : Vector3(-direction.y, direction.x, 0.0);
    // The stretch comes first, while the shape still lies along z. The end point (0, 0, 1) goes to
    // (0, 0, length), then to length times the direction, then to that plus the base.
    return scaling_transform(Vector3(radius, radius, length)) * axis_rotation_transform(axis, std::acos(direction.z)) *
           translation_transform(base);
}

}  // namespace orv
