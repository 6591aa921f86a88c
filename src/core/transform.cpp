#include "core/transform.h"

#include <cmath>
#include <cstring>
#include "core/record_allocation.h"

namespace orv {

// Matrix operations

void make_zero_matrix(Matrix m) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m[i][j] = 0.0;
}

void make_identity_matrix(Matrix m) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m[i][j] = i == j ? 1.0 : 0.0;
}

void matrix_multiply(Matrix result, const Matrix a, const Matrix b) {
    Matrix t;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            t[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j] + a[i][3] * b[3][j];
    std::memcpy(result, t, sizeof(Matrix));
}

void matrix_transpose(Matrix result, const Matrix m) {
    Matrix t;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) t[i][j] = m[j][i];
    std::memcpy(result, t, sizeof(Matrix));
}

// Transform records

Transform::Transform() {
    make_identity_matrix(matrix);
    make_identity_matrix(inverse);
}

std::unique_ptr<Transform> create_transform() {
    return allocate_record<Transform>("transform");
}

std::unique_ptr<Transform> copy_transform(const Transform* t) {
    return copy_record(t, "transform");
}

void compose_transforms(Transform& t, const Transform& s) {
    matrix_multiply(t.matrix, t.matrix, s.matrix);
    matrix_multiply(t.inverse, s.inverse, t.inverse);
}

// Elementary transforms

void make_translation_transform(Transform& t, const Vector3& v) {
    make_identity_matrix(t.matrix);
    t.matrix[3][0] = v.x;
    t.matrix[3][1] = v.y;
    t.matrix[3][2] = v.z;
    make_identity_matrix(t.inverse);
    t.inverse[3][0] = -v.x;
    t.inverse[3][1] = -v.y;
    t.inverse[3][2] = -v.z;
}

void make_scaling_transform(Transform& t, const Vector3& s) {
    make_identity_matrix(t.matrix);
    t.matrix[0][0] = s.x;
    t.matrix[1][1] = s.y;
    t.matrix[2][2] = s.z;
    make_identity_matrix(t.inverse);
    t.inverse[0][0] = 1.0 / s.x;
    t.inverse[1][1] = 1.0 / s.y;
    t.inverse[2][2] = 1.0 / s.z;
}

// The x rotation acts first, then y, then z: matrix = Rx·Ry·Rz and
// inverse = Rzᵀ·Ryᵀ·Rxᵀ, each rotation's inverse being its transpose.
void make_rotation_transform(Transform& t, const Vector3& angles) {
    constexpr double DEGREES_TO_RADIANS = 0.017453292519943295;
    const double ax = angles.x * DEGREES_TO_RADIANS;
    const double ay = angles.y * DEGREES_TO_RADIANS;
    const double az = angles.z * DEGREES_TO_RADIANS;
    const double cx = std::cos(ax), sx = std::sin(ax);
    const double cy = std::cos(ay), sy = std::sin(ay);
    const double cz = std::cos(az), sz = std::sin(az);

    Matrix r, rt;

    make_identity_matrix(t.matrix);
    t.matrix[1][1] = cx;
    t.matrix[1][2] = sx;
    t.matrix[2][1] = -sx;
    t.matrix[2][2] = cx;
    matrix_transpose(t.inverse, t.matrix);

    make_identity_matrix(r);
    r[0][0] = cy;
    r[0][2] = -sy;
    r[2][0] = sy;
    r[2][2] = cy;
    matrix_transpose(rt, r);
    matrix_multiply(t.matrix, t.matrix, r);
    matrix_multiply(t.inverse, rt, t.inverse);

    make_identity_matrix(r);
    r[0][0] = cz;
    r[0][1] = sz;
    r[1][0] = -sz;
    r[1][1] = cz;
    matrix_transpose(rt, r);
    matrix_multiply(t.matrix, t.matrix, r);
    matrix_multiply(t.inverse, rt, t.inverse);
}

void make_axis_rotation_transform(Transform& t, Vector3& axis, double angle) {
    axis = normalize(axis);
    const double x = axis.x, y = axis.y, z = axis.z;
    const double c = std::cos(angle), s = std::sin(angle), k = 1.0 - c;

    make_identity_matrix(t.matrix);
    t.matrix[0][0] = c + x * x * k;
    t.matrix[0][1] = x * y * k + z * s;
    t.matrix[0][2] = x * z * k - y * s;
    t.matrix[1][0] = x * y * k - z * s;
    t.matrix[1][1] = c + y * y * k;
    t.matrix[1][2] = y * z * k + x * s;
    t.matrix[2][0] = x * z * k + y * s;
    t.matrix[2][1] = y * z * k - x * s;
    t.matrix[2][2] = c + z * z * k;
    matrix_transpose(t.inverse, t.matrix);
}

// Stretches the canonical z-axis cone or cylinder and points it along the
// unit direction from the base point.
void make_orientation_transform(Transform& t, const Vector3& base, const Vector3& direction, double radius,
                                double length) {
    make_scaling_transform(t, Vector3(radius, radius, length));

    Vector3 axis = std::fabs(direction.z) == 1.0 ? Vector3(1.0, 0.0, 0.0) : Vector3(-direction.y, direction.x, 0.0);
    Transform step;
    make_axis_rotation_transform(step, axis, std::acos(direction.z));
    compose_transforms(t, step);

    make_translation_transform(step, base);
    compose_transforms(t, step);
}

// Points, directions and normals (row vectors from the left)

namespace {

Vector3 multiply_point(const Vector3& p, const Matrix m) {
    return {p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0],
            p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1],
            p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2]};
}

Vector3 multiply_direction(const Vector3& d, const Matrix m) {
    return {d.x * m[0][0] + d.y * m[1][0] + d.z * m[2][0],
            d.x * m[0][1] + d.y * m[1][1] + d.z * m[2][1],
            d.x * m[0][2] + d.y * m[1][2] + d.z * m[2][2]};
}

}  // namespace

Vector3 transform_point(const Vector3& p, const Transform& t) { return multiply_point(p, t.matrix); }

Vector3 inverse_transform_point(const Vector3& p, const Transform& t) { return multiply_point(p, t.inverse); }

Vector3 transform_direction(const Vector3& d, const Transform& t) { return multiply_direction(d, t.matrix); }

Vector3 inverse_transform_direction(const Vector3& d, const Transform& t) {
    return multiply_direction(d, t.inverse);
}

Vector3 transform_normal_vector(const Vector3& n, const Transform& t) {
    const Matrix& m = t.inverse;
    return {n.x * m[0][0] + n.y * m[0][1] + n.z * m[0][2],
            n.x * m[1][0] + n.y * m[1][1] + n.z * m[1][2],
            n.x * m[2][0] + n.y * m[2][1] + n.z * m[2][2]};
}

}  // namespace orv
