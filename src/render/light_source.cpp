#include "render/light_source.h"

#include <cmath>
#include <new>

#include "core/record_allocation.h"
#include "core/trace_context.h"
#include "render/shading.h"
#include "shapes/object_transform.h"

namespace orv {

namespace {

// Hermite step from 0 below a to 1 above b.
double smooth_step(double a, double b, double x) {
    if (x < a) return 0.0;
    if (x > b) return 1.0;
    if (a == b) return 0.0;
    const double t = (x - a) / (b - a);
    return t * t * (3.0 - 2.0 * t);
}

}  // namespace

// LightSource Public Methods

LightSource::LightSource() : SceneObject(ObjectFlag::patch | ObjectFlag::compound | ObjectFlag::light_source) { no_shadow = 1; }

std::unique_ptr<LightSource> create_light_source() { return allocate_record<LightSource>("light_source"); }

long sample_grid_size(const LightSource& light) {
    if (light.area_size1 < 1 || light.area_size2 < 1) return 0;
    const long samples = static_cast<long>(light.area_size1) * light.area_size2;
    if (samples > MAX_AREA_LIGHT_SAMPLES) out_of_memory("area light");
    return samples;
}

bool LightSource::all_intersections(const Ray& ray, IStack& stack, TraceContext& ctx) const {
    if (!looks_like || !ray_in_bounds(ray, looks_like->bound.get(), ctx)) return false;
    return looks_like->all_intersections(ray, stack, ctx);
}

bool LightSource::inside(const Vector3& point, TraceContext& ctx) const {
    return looks_like && inside_object(point, *looks_like, ctx);
}

// Hits name the looks-like shape, never the light, so this is reached only
// through a caller that asks the light directly.
Vector3 LightSource::normal(const Vector3& point, TraceContext& ctx) const {
    return looks_like ? looks_like->normal(point, ctx) : Vector3();
}

ObjectPtr LightSource::copy() const {
    std::unique_ptr<LightSource> light = create_light_source();
    light->looks_like = copy_object(looks_like.get());
    light->colour = colour;
    light->center = center;
    light->points_at = points_at;
    light->axis1 = axis1;
    light->axis2 = axis2;
    light->tightness = tightness;
    light->cos_radius = cos_radius;
    light->cos_falloff = cos_falloff;
    light->light_type = light_type;
    light->area_light = area_light;
    light->jitter = jitter;
    light->track = track;
    light->area_size1 = area_size1;
    light->area_size2 = area_size2;
    light->adaptive_level = adaptive_level;
    return light;
}

// A translation moves the points by adding the offset, and the object that
// shows the light with them. Any other transform goes through the matrix,
// and the shown object takes it as a matrix too.
void LightSource::transform(const Transform& t) {
    if (t.kind == TransformKind::translation) {
        center += t.amount;
        points_at += t.amount;
        transform_object(looks_like.get(), t);
        return;
    }
    center = transform_point(center, t);
    points_at = transform_point(points_at, t);
    axis1 = transform_direction(axis1, t);
    axis2 = transform_direction(axis2, t);
    transform_object(looks_like.get(), as_general_transform(t));
}

void LightSource::invert() { invert_object(looks_like.get()); }

// Light arriving at a point

void light_ray_and_colour(const LightSource& light, double& distance, Ray& light_ray, const Vector3& point,
                          Colour& colour) {
    colour = light.colour;
    light_ray.origin = point;
    light_ray.quadric_terms_valid = 0;
    const Vector3 to_light = light.center - point;
    distance = length(to_light);
    if (!(distance > 0.0) || !std::isfinite(distance)) {
        // A point at the light's centre (or a light beyond every finite
        // distance) has no direction to the light: no light arrives there.
        light_ray.direction = Vector3();
        colour = Colour();
        return;
    }
    light_ray.direction = to_light * (1.0 / distance);

    // The filter is scaled too; nothing reads a light colour's filter.
    colour *= spot_attenuation(light, light_ray);
}

double spot_attenuation(const LightSource& light, const Ray& light_ray) {
    if (light.light_type != SPOT_LIGHT) return 1.0;

    Vector3 axis = light.points_at - light.center;
    const double axis_length = length(axis);
    if (!(axis_length > 0.0)) return 0.0;
    axis = axis / axis_length;

    // Cosine between the spot axis and the direction from the light to the point.
    const double c = -dot(light_ray.direction, axis);
    if (!(c > 0.0)) return 0.0;

    double r = std::pow(c, light.tightness);
    if (light.cos_radius > 0.0) r *= smooth_step(light.cos_falloff, light.cos_radius, c);
    return r;
}

}  // namespace orv
