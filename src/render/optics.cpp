#include "render/optics.h"

#include <cmath>

#include "core/trace_context.h"
#include "render/render_job.h"
#include "render/trace.h"
#include "texture/texture.h"

namespace orv {

namespace {

const Finish& first_finish(const Texture& texture) {
    static const Finish defaults;
    return texture.finish ? *texture.finish : defaults;
}

double atmosphere_index(const TraceContext& ctx) { return ctx.job ? ctx.job->atmosphere_ior : 1.0; }

// Traces a secondary ray one level deeper than the ray that spawned it.
Colour trace_deeper(const Ray& ray, TraceContext& ctx) {
    Colour seen;
    ++ctx.trace_level;
    trace_ray(ray, seen, ctx);
    --ctx.trace_level;
    return seen;
}

void add_rgb(Colour& result, const Colour& c, double k) {
    result.red += c.red * k;
    result.green += c.green * k;
    result.blue += c.blue * k;
}

}  // namespace

Vector3 mirror_direction(const Vector3& direction, const Vector3& normal) {
    // Turn the normal against the incoming ray; k = |D · N|.
    double k = dot(direction, normal);
    Vector3 facing = normal;
    if (k >= 0.0) {
        facing = -normal;
    } else {
        k = -k;
    }
    // Normalised: rays are unit length for the shapes, and without it the
    // rounding of each bounce grows until a ray between facing mirrors slips
    // out through the glass after a dozen reflections.
    return normalize(direction + facing * (2.0 * k));
}

void reflect_ray(double amount, const Vector3& point, const Ray& ray, const Vector3& normal, Colour& result,
                 TraceContext& ctx) {
    if (amount == 0.0) return;
    ++ctx.stats.reflected_rays;

    Ray reflected;
    reflected.direction = mirror_direction(ray.direction, normal);
    // Off the surface, so that the ray does not meet the point it leaves.
    reflected.origin = point + reflected.direction * REFLECTED_RAY_OFFSET;
    reflected.quadric_terms_valid = 0;
    copy_containing(reflected, ray);

    add_rgb(result, trace_deeper(reflected, ctx), amount);
}

void transmit_ray(const Texture& texture, const Vector3& point, const Ray& ray, const Vector3* normal,
                  Colour& result, TraceContext& ctx) {
    Ray through;
    through.origin = point;
    through.quadric_terms_valid = 0;
    copy_containing(through, ray);

    if (!normal) {
        // A filtering surface that does not refract: straight on, inside
        // the same objects as before.
        through.direction = ray.direction;
        ++ctx.stats.transmitted_rays;
        add_rgb(result, trace_deeper(through, ctx), 1.0);
        return;
    }

    const Finish& finish = first_finish(texture);
    ++ctx.stats.refracted_rays;

    const Vector3& d = ray.direction;
    double k = dot(d, *normal);
    Vector3 facing = *normal;
    if (k > 0.0) {
        facing = -*normal;
    } else {
        k = -k;
    }

    // Ratio of the index on the incoming side to the one on the far side.
    double n;
    if (through.containing_top < 0) {
        // From outside every object into this one.
        push_containing(through, &texture, finish.ior);
        n = atmosphere_index(ctx) / finish.ior;
    } else if (through.containing_textures[through.containing_top] == &texture) {
        // Out of the innermost object into the one around it, or into the open.
        pop_containing(through);
        const double outside =
            through.containing_top < 0 ? atmosphere_index(ctx) : through.containing_iors[through.containing_top];
        n = finish.ior / outside;
    } else {
        // Into this object from inside another.
        const double current = through.containing_iors[through.containing_top];
        push_containing(through, &texture, finish.ior);
        n = current / finish.ior;
    }

    const double t = 1.0 + n * n * (k * k - 1.0);
    if (t >= 0.0) through.direction = normalize(facing * (n * k - std::sqrt(t)) + d * n);
    // Beyond the critical angle nothing passes. An index of 0 (a ratio that
    // is infinite, or 0 / 0) or one so large that the bent direction is lost
    // in rounding is taken the same way at every angle, the limit of ever
    // larger ratios, rather than tracing a direction that is not a number.
    if (!(t >= 0.0) || !std::isfinite(through.direction.x) || !std::isfinite(through.direction.y) ||
        !std::isfinite(through.direction.z)) {
        // Total internal reflection: the light that would have passed is
        // mirrored back inside.
        reflect_ray(1.0 - finish.reflection, point, ray, *normal, result, ctx);
        return;
    }

    add_rgb(result, trace_deeper(through, ctx), finish.refraction);
}

}  // namespace orv
