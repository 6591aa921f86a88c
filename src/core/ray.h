#pragma once
// A ray with the bookkeeping that shapes and refraction need: the cached
// quadric products and the stack of refracting objects the ray is inside.
#include "core/vector.h"

namespace orv {

struct Texture;

constexpr int MAX_CONTAINING = 10;

struct Ray {
    Vector3 origin;
    Vector3 direction;  // unit length; every caster normalises it

    // Quadric terms, in this order: x², y², z², dx², dy², dz², x·dx, y·dy,
    // z·dz, x·y, x·z, y·z, dx·dy, dx·dz, dy·dz, y·dx + x·dy, z·dx + x·dz,
    // z·dy + y·dz.
    double quadric_terms[18] = {};

    int containing_top = -1;
    const Texture* containing_textures[MAX_CONTAINING] = {};
    double containing_iors[MAX_CONTAINING] = {};
    int quadric_terms_valid = 0;
};

void compute_quadric_terms(Ray& ray);

inline void init_containing(Ray& ray) { ray.containing_top = -1; }

// These end the run (after closing the outputs) when the containing stack
// overflows or underflows.
void copy_containing(Ray& to, const Ray& from);
void push_containing(Ray& ray, const Texture* texture, double ior);
void pop_containing(Ray& ray);

}  // namespace orv
