#pragma once
// Secondary rays of a shaded point: the mirror ray of a layer with a
// reflection amount, and the ray through a surface whose layers let light
// pass, bent by Snell's law when the finish refracts.
//
// A ray carries the stack of refracting textures it is inside (core/ray.h);
// each secondary ray is a local holding its own copy of that stack, so the
// stack unwinds with the recursion and nothing is allocated per ray. The
// recursion level lives in the trace context.
#include "core/colour.h"
#include "core/ray.h"
#include "core/vector.h"

namespace orv {

struct Texture;
struct TraceContext;

// Reflected rays start this far off the surface along their direction.
constexpr double REFLECTED_RAY_OFFSET = 0.002;

// The unit direction of the mirror ray of D about the normal N (either
// orientation of N gives the same mirror).
Vector3 mirror_direction(const Vector3& direction, const Vector3& normal);

// Adds amount × the colour seen in the mirror direction to result's red,
// green and blue. An amount of exactly 0 traces nothing; any other amount,
// even a negative one, traces one reflected ray.
void reflect_ray(double amount, const Vector3& point, const Ray& ray, const Vector3& normal, Colour& result,
                 TraceContext& ctx);

// Adds the colour seen through the surface of a texture at the point to
// result's red, green and blue. Without a normal the ray goes straight on
// (a transmitted ray, the containing stack unchanged); with one it is
// refracted with the index ratio of the two sides, taken from the
// containing stack and the finish of the texture's first layer, and
// weighted by the finish's refraction. Total internal reflection turns it
// into a mirror ray weighted 1 - reflection.
void transmit_ray(const Texture& texture, const Vector3& point, const Ray& ray, const Vector3* normal,
                  Colour& result, TraceContext& ctx);

}  // namespace orv
