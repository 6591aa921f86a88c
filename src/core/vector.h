/*
 * Supplies a three-component value type and the arithmetic on it that the transforms build upon.
 * Operators return new values, apart from the compound assignments, which change the left side;
 * length and normalize are derived from dot.
 */
#pragma once
// Points, directions, normals, scale factors and rotation angles (degrees).
#include <cmath>

namespace orv {

struct Vector3 {
    double x = 0.0, y = 0.0, z = 0.0;

    constexpr Vector3() = default;
    constexpr Vector3(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}

    constexpr Vector3 operator+(const Vector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vector3 operator-(const Vector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vector3 operator-() const { return {-x, -y, -z}; }
    constexpr Vector3 operator*(double k) const { return {x * k, y * k, z * k}; }
    // A zero divisor is not caught: at run time it yields infinities or NaN.
    constexpr Vector3 operator/(double k) const { return {x / k, y / k, z / k}; }
    Vector3& operator+=(const Vector3& o) { x += o.x; y += o.y; z += o.z; return *this; }
    Vector3& operator-=(const Vector3& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    Vector3& operator*=(double k) { x *= k; y *= k; z *= k; return *this; }
    // Compares exactly, without a tolerance; a vector holding a NaN is not equal even to itself.
    constexpr bool operator==(const Vector3& o) const = default;
};

constexpr Vector3 operator*(double k, const Vector3& v) { return v * k; }

constexpr double dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The order of the arguments sets the sign: x cross y gives z, y cross x gives -z. Parallel
// vectors give zero.
constexpr Vector3 cross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Component-wise product (scaling by a vector of factors).
constexpr Vector3 multiply(const Vector3& a, const Vector3& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }

// For (3, 4, 0) this is the root of 25, which is 5.
inline double length(const Vector3& v) { return std::sqrt(dot(v, v)); }

// Callers guarantee a non-zero length or test for it themselves.
inline Vector3 normalize(const Vector3& v) { return v / length(v); }

}  // namespace orv
