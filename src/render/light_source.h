#pragma once
// Light sources. A light is a scene object: it sits in the object tree like a
// shape (drawn only through its "looks_like" object, which never casts a
// shadow) and is also listed in the frame's `light_sources`, which is what
// shading walks. A light is a point light or a spotlight, and may be an area
// light: a grid of point lights spanned by two axes.
//
// Shading state that changes while rendering is kept out of this record so
// that the scene stays read-only during rendering: the one-object shadow
// cache of each light lives in the trace context (`TraceContext::shadow_cache`,
// indexed by the light's position in `SceneFrame::light_sources`).
#include <cstdint>
#include <vector>

#include "core/colour.h"
#include "core/object.h"
#include "texture/texture.h"  // SceneObject owns its Texture

namespace orv {

struct TraceContext;

// `light_type` values.
constexpr uint8_t POINT_LIGHT = 1;
constexpr uint8_t SPOT_LIGHT = 2;

constexpr long MAX_AREA_LIGHT_SAMPLES = 1L << 22;

class LightSource : public SceneObject {
public:
    // Creation defaults: a white point light at the origin; type bits
    // ObjectFlag::patch | ObjectFlag::compound | ObjectFlag::light_source, no_shadow 1.
    LightSource();

    // Through the looks-like object when there is one (and the ray passes its
    // bounds); a light without one is never hit and contains no point.
    bool all_intersections(const Ray& ray, IStack& stack, TraceContext& ctx) const override;
    bool inside(const Vector3& point, TraceContext& ctx) const override;
    Vector3 normal(const Vector3& point, TraceContext& ctx) const override;
    // A deep copy of the looks-like object.
    ObjectPtr copy() const override;
    // center and points_at move; the area axes do not.
    void transform(const Transform& t) override;
    void invert() override;

    ObjectPtr looks_like;  // visible shape, owned; none for an invisible light
    Colour colour{1.0, 1.0, 1.0, 0.0};
    Vector3 center{0.0, 0.0, 0.0};
    Vector3 points_at{0.0, 0.0, 1.0};  // spotlight aim point ("point_at")
    Vector3 axis1{0.0, 0.0, 1.0};      // area light: full extent along the first axis
    Vector3 axis2{0.0, 1.0, 0.0};      // area light: full extent along the second axis
    double tightness = 10.0;           // spotlight exponent
    double cos_radius = 0.35;          // cosine of the full-intensity half-angle
    double cos_falloff = 0.35;         // cosine of the half-angle where light reaches 0
    uint8_t light_type = POINT_LIGHT;
    uint8_t area_light = 0;
    uint8_t jitter = 0;
    uint8_t track = 0;  // kept for the scene language; rendering ignores it
    int area_size1 = 0;
    int area_size2 = 0;
    int adaptive_level = 100;
    // The colours of an area light's sample lights are scratch of the
    // area-light test and live in the trace context, not here.
};

// A light with the creation defaults ("light_source" on out of memory).
std::unique_ptr<LightSource> create_light_source();

// The number of sample lights of an area light's grid, area_size1 rows of
// area_size2 (0 when either size is below 1); "area light" on out of memory
// for grids beyond MAX_AREA_LIGHT_SAMPLES, which no machine could sample.
long sample_grid_size(const LightSource& light);

// The ray from a point to the light's centre (unit direction, quadric terms
// invalid), its length, and the light colour arriving there before shadows
// (the light's colour, spotlight attenuation applied). A point at the
// light's centre gets no light and a zero direction.
void light_ray_and_colour(const LightSource& light, double& distance, Ray& light_ray, const Vector3& point,
                          Colour& colour);

// 1 for a point light; for a spotlight the fall-off towards the edge of its
// cone for a light ray leaving the lit point.
double spot_attenuation(const LightSource& light, const Ray& light_ray);

// Shadow test of an area light over its sample grid (render/area_light.cpp):
// colour holds the light arriving at the point before shadows and receives
// the average light of the samples taken. The four corners of the grid are
// tested, then each quarter is subdivided while the level is below the
// light's adaptive level or its corners differ by more than 0.1; with
// jitter each sample position moves by up to half a grid step, drawn from
// the run's generator. A grid of no samples is tested from the centre.
void area_light_shadow(const LightSource& light, int light_index, double distance, const Ray& light_ray,
                       const Vector3& point, Colour& colour, TraceContext& ctx);

}  // namespace orv
