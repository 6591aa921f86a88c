#pragma once
// Shading of a surface point: the texture layers with their ambient, diffuse
// and highlight light, light from every source with its shadow test, and the
// reflected and transmitted rays (render/optics.h) that join in.
//
// Everything here reads the scene and the settings through the trace
// context's job (ctx.job) and changes only the trace context, so any number
// of threads may shade at once.
#include "core/colour.h"
#include "core/intersection.h"
#include "core/ray.h"
#include "core/vector.h"
#include "render/optics.h"  // the secondary rays shading spawns

namespace orv {

struct Finish;
struct Texture;
struct TraceContext;
class LightSource;
class SceneObject;

// A colour component counts as light when its absolute value exceeds this.
constexpr double LIGHT_THRESHOLD = 0.003;
// Shadow hits must lie this far from the lit point and from the light.
constexpr double SHADOW_TOLERANCE = 0.001;

// Colour of the surface point of a hit seen along the ray (fog included).
void shade_hit(const Intersection& hit, Colour& result, const Ray& ray, TraceContext& ctx);

// The plain texture that applies at a point: tiles and material textures are
// resolved down to a plain one. A kind that is none of the three writes
// "Bad texture type: %d\n" to the standard error stream, closes the outputs
// and ends the run.
const Texture* resolve_texture(const Texture* texture, const Vector3& point);

// Diffuse light and highlights from every light source into the light sum S
// of one layer of colour C with opaque weight w.
void add_light_contributions(const Finish& finish, const Vector3& point, const Ray& ray, const Vector3& normal,
                             const Colour& colour, Colour& light_sum, double weight, const SceneObject& object,
                             TraceContext& ctx);

// Attenuates the light colour by everything between the start of the light
// ray and the light (distance away), trying the light's cached blocker
// first. light_index is the light's position in the frame's light list.
void point_shadow_test(const LightSource& light, int light_index, double distance, const Ray& light_ray,
                       Colour& light_colour, TraceContext& ctx);

// Light passing through the surface of a hit: tinted by the layers' colours
// and their filter, blocked where they do not filter (with QualityFlag::shadows only).
void filter_light_through(const Intersection& hit, Colour& light_colour, TraceContext& ctx);

}  // namespace orv
