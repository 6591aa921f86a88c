#pragma once
// Implicit surfaces given by a polynomial in x, y and z ("poly" of order 2
// to 15, "cubic", "quartic" and "torus"). The solid is where the polynomial
// is negative. Rays are tested in object space: the ray goes through the
// inverse of `trans`, the polynomial becomes one in the ray depth and its
// real roots come from the solvers in poly_solvers.h. Transformations never
// touch the coefficients; they accumulate in `trans`.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/object.h"
#include "texture/texture.h"      // SceneObject owns its Texture

namespace orv {

constexpr int MIN_POLY_ORDER = 2;
constexpr int MAX_POLY_ORDER = 15;
// Roots nearer than this (object space, along the unit direction) are the
// surface the ray starts on.
constexpr double POLY_DEPTH_TOLERANCE = 1e-4;
// A point counts as outside from this value of the polynomial up.
constexpr double POLY_INSIDE_TOLERANCE = 1e-3;

// (n + 1)(n + 2)(n + 3) / 6: one coefficient per monomial x^i y^j z^k with
// i + j + k <= n.
constexpr int poly_term_count(int order) { return (order + 1) * (order + 2) * (order + 3) / 6; }

// The position of x^i y^j z^k in the term order of `coefficients`: x
// exponent from n down to 0, within it the y exponent from n - i down, within
// that the z exponent from n - i - j down.
int poly_term_index(int order, int i, int j, int k);

class Poly : public SceneObject, public ShapeKeywordTarget {
public:
    explicit Poly(int order);

    bool all_intersections(const Ray& ray, IStack& stack, TraceContext& ctx) const override;
    bool inside(const Vector3& point, TraceContext& ctx) const override;
    // The unit gradient; (1, 0, 0) where the gradient vanishes.
    Vector3 normal(const Vector3& point, TraceContext& ctx) const override;
    ObjectPtr copy() const override;
    void transform(const Transform& t) override;
    void invert() override;
    void set_sturm() override { sturm = 1; }

    int32_t sturm = 0;
    std::unique_ptr<Transform> trans;  // none until the first transformation
    int16_t inverted = 0;
    int32_t order;
    std::vector<double> coefficients;  // poly_term_count(order), term order
};

// A poly of the order with every coefficient 0 (out of memory: "poly" for
// the record, "coefficients for POLY" for the array).
std::unique_ptr<Poly> create_poly(int order);

// n over k, exact; 0 outside 0 <= k <= n.
double binomial(int n, int k);

// The polynomial's value and gradient at a point (object space).
double evaluate_poly(const Vector3& p, int order, const double* coefficients);
Vector3 poly_gradient(const Vector3& p, int order, const double* coefficients);

// The real roots along an object-space ray with unit direction, in the order
// the solvers report them (roots holds at least `order` entries). Order 1
// and 2 are solved directly; higher orders expand into a polynomial in t
// and use the closed forms up to degree 4 unless `sturm` is set; every root
// is then polished by Newton steps.
int intersect_poly(const Vector3& origin, const Vector3& direction, int order, const double* coefficients,
                   bool sturm, double* roots);

// "<", the coefficients of the order in term order (commas optional), ">".
void parse_poly_coefficients(int order, double* coefficients);

}  // namespace orv
