/*
 * Fills a ray's cached products and maintains its stack of containing textures and iors. The index
 * containing_top points at the newest entry and is -1 when the stack is empty. Push and pop test
 * the limit before they move the index, and end the run instead of leaving the range.
 */
#include "core/ray.h"

#include "core/run_exit.h"

namespace orv {

void compute_quadric_terms(Ray& ray) {
    const Vector3& o = ray.origin;
    const Vector3& d = ray.direction;
    double* q = ray.quadric_terms;
    q[0] = o.x * o.x;
    q[1] = o.y * o.y;
    q[2] = o.z * o.z;
    q[3] = d.x * d.x;
    q[4] = d.y * d.y;
    q[5] = d.z * d.z;
    q[6] = o.x * d.x;
    q[7] = o.y * d.y;
    q[8] = o.z * d.z;
    q[9] = o.x * o.y;
    q[10] = o.x * o.z;
    q[11] = o.y * o.z;
    q[12] = d.x * d.y;
    q[13] = d.x * d.z;
    q[14] = d.y * d.z;
    q[15] = o.y * d.x + o.x * d.y;
    q[16] = o.z * d.x + o.x * d.z;
    q[17] = o.z * d.y + o.y * d.z;
    // Nothing here clears the flag when origin or direction changes later; the products describe
    // the ray as it was at this call.
    ray.quadric_terms_valid = 1;
}

// The stack is checked before anything is copied, so a bad source never
// leaves an out-of-range top in the destination.
void copy_containing(Ray& to, const Ray& from) {
    if (from.containing_top >= MAX_CONTAINING) end_run_with_message("ERROR - Containing Index too high\n");
    to.containing_top = from.containing_top;
    for (int i = 0; i < MAX_CONTAINING; ++i) {
        to.containing_textures[i] = from.containing_textures[i];
        to.containing_iors[i] = from.containing_iors[i];
    }
}

void push_containing(Ray& ray, const Texture* texture, double ior) {
    // From top 8 a push fills slot 9, the last one; from top 9 the run ends.
    if (ray.containing_top + 1 >= MAX_CONTAINING) end_run_with_message("Too many nested refracting objects\n");
    ++ray.containing_top;
    ray.containing_textures[ray.containing_top] = texture;
    ray.containing_iors[ray.containing_top] = ior;
}

void pop_containing(Ray& ray) {
    if (ray.containing_top - 1 < -1) end_run_with_message("Too many exits from refractions\n");
    --ray.containing_top;
}

}  // namespace orv
