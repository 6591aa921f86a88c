#include "render/shading.h"

#include <cmath>

#include <string>
#include <typeinfo>

#include "core/object.h"
#include "core/run_exit.h"
#include "core/trace_context.h"
#include "platform/host.h"
#include "render/bounding_slabs.h"
#include "render/fog.h"
#include "render/light_source.h"
#include "render/render_job.h"
#include "render/wide_bvh.h"
#include "shapes/sphere.h"
#include "texture/image_map.h"
#include "texture/texture.h"

namespace orv {

namespace {

const RenderJob& job_of(const TraceContext& ctx) {
    static const RenderJob defaults;
    return ctx.job ? *ctx.job : defaults;
}

bool any_light(const Colour& c) {
    return std::fabs(c.red) > LIGHT_THRESHOLD || std::fabs(c.green) > LIGHT_THRESHOLD ||
           std::fabs(c.blue) > LIGHT_THRESHOLD;
}

bool all_below_threshold(const Colour& c) {
    return std::fabs(c.red) < LIGHT_THRESHOLD && std::fabs(c.green) < LIGHT_THRESHOLD &&
           std::fabs(c.blue) < LIGHT_THRESHOLD;
}

// The colour of one layer at a point: the quick colour of the texture's
// first layer when the quality asks for quick colours, else the layer's own
// pigment evaluated there.
Colour layer_colour(const Texture& first, const Texture& layer, const Vector3& point, QualityFlags quality_flags,
                    TraceContext& ctx) {
    if (quality_flags & QualityFlag::quick_colour) return first.pigment ? first.pigment->quick_colour : Colour();
    Colour c;
    if (layer.pigment) evaluate_pigment(c, *layer.pigment, point, ctx);
    return c;
}

// The light still passing after a layer of this colour: each component of
// the filter is multiplied by the layer's.
void pass_through_layer(Colour& filter, const Colour& layer) { filter *= layer; }

const Finish& finish_of(const Texture& layer) {
    static const Finish defaults;
    return layer.finish ? *layer.finish : defaults;
}

// A highlight of intensity i in the light's colour; a metallic finish tints
// it with the surface colour.
void add_highlight(double i, const Finish& finish, const Colour& colour, const Colour& light, Colour& sum) {
    const Colour tint = finish.metallic ? colour : Colour(1.0, 1.0, 1.0);
    sum += i * tint * light;
}

void phong_term(const Finish& finish, const Vector3& light_direction, const Vector3& ray_direction,
                const Vector3& normal, const Colour& colour, const Colour& light, Colour& sum) {
    // Mirror the viewing ray about the normal turned against it.
    double k = dot(ray_direction, normal);
    Vector3 facing;
    if (k < 0.0) {
        facing = normal;
        k = -k;
    } else {
        facing = -normal;
    }
    const Vector3 mirror = ray_direction + facing * (2.0 * k);

    const double light_length = length(light_direction);
    double c = light_length == 0.0 ? 0.0 : dot(mirror, light_direction) / light_length;
    if (c < 0.0) c = 0.0;
    if (finish.phong_size != 1.0) c = std::pow(c, finish.phong_size);

    add_highlight(finish.phong * c, finish, colour, light, sum);
}

void specular_term(const Finish& finish, const Vector3& light_direction, const Vector3& view,
                   const Vector3& normal, const Colour& colour, const Colour& light, Colour& sum) {
    const Vector3 halfway = (view + light_direction) * 0.5;
    const double normal_length = length(normal);
    const double halfway_length = length(halfway);
    double c = (normal_length == 0.0 || halfway_length == 0.0)
                   ? 0.0
                   : dot(halfway, normal) / (normal_length * halfway_length);
    if (c < 0.0) c = 0.0;
    if (finish.inverse_roughness != 1.0) c = std::pow(c, finish.inverse_roughness);

    add_highlight(finish.specular * c, finish, colour, light, sum);
}

void diffuse_term(const Finish& finish, const Vector3& light_direction, const Vector3& normal, const Colour& colour,
                  const Colour& light, double weight, Colour& sum, TraceContext& ctx) {
    double c = std::fabs(dot(normal, light_direction));
    if (finish.brilliance != 1.0) c = std::pow(c, finish.brilliance);

    double i = finish.diffuse * weight * c;
    if (finish.crand > 0.0) i -= finish.crand * ctx.random_draw() / 32767.0;

    sum += i * colour * light;
}

// One layer's ambient, diffuse and highlight light and its mirror ray.
void shade_layer(const Ray& ray, const Finish& finish, const Intersection& hit, Colour& colour,
                 const Colour& filter, Colour& result, const Vector3& normal, TraceContext& ctx,
                 QualityFlags quality_flags) {
    if (quality_flags & QualityFlag::flat) {
        // No lighting, and nothing shows through: the layer walk ends here.
        colour.filter = 0.0;
        result += colour * filter.filter;
        return;
    }

    const double weight = (1.0 - colour.filter) * filter.filter;

    Colour sum;
    const double a = finish.ambient * weight;
    if (a != 0.0) sum = Colour(colour.red * a, colour.green * a, colour.blue * a);

    add_light_contributions(finish, hit.point, ray, normal, colour, sum, weight, *hit.object, ctx);

    result += sum;

    if (quality_flags & QualityFlag::reflection) reflect_ray(finish.reflection, hit.point, ray, normal, result, ctx);
}

// A shadow hit between the point and the light: tints the light by the hit
// surface and answers whether the light is now blocked (the stack is then
// emptied).
bool block_light(const Intersection& hit, Colour& light_colour, IStack& stack, TraceContext& ctx) {
    ++ctx.stats.blocking_objects_found;
    filter_light_through(hit, light_colour, ctx);
    if (!all_below_threshold(light_colour)) return false;
    stack.clear();
    return true;
}

bool casts_shadow_at(const Intersection& hit, double distance) {
    return hit.object->no_shadow == 0 && hit.depth > SHADOW_TOLERANCE && hit.depth < distance - SHADOW_TOLERANCE;
}

// The hits of one object along the shadow ray, nearest last pushed first
// popped; answers whether the object blocked the light completely. `clean`
// is cleared when a hit only filtered the light.
// The same for a sphere without transform, bounds or clips, without a
// stack: its far hit is pushed first, the near one (when it differs) after
// it, so the near one is tried first.
bool plain_sphere_blocks_light(const Sphere& sphere, const Ray& light_ray, double distance, Colour& light_colour,
                               bool& clean, TraceContext& ctx) {
    ++ctx.stats.shadow_ray_tests;
    double t1, t2;
    if (!intersect_sphere(light_ray, sphere, t1, t2, ctx)) return false;
    const double popped[2] = {t2, t1};
    for (int i = t2 != t1 ? 0 : 1; i < 2; ++i) {
        Intersection hit;
        hit.depth = popped[i];
        hit.point = light_ray.origin + light_ray.direction * popped[i];
        hit.object = &sphere;
        if (!casts_shadow_at(hit, distance)) continue;
        ++ctx.stats.blocking_objects_found;
        filter_light_through(hit, light_colour, ctx);
        if (all_below_threshold(light_colour)) return true;
        clean = false;
    }
    return false;
}

// An intersection stack taken from the pool the first time it is asked for.
class LazyIStack {
public:
    explicit LazyIStack(IStackPool& pool) : pool_(pool) {}
    ~LazyIStack() {
        if (stack_) pool_.release_istack(stack_);
    }
    LazyIStack(const LazyIStack&) = delete;
    LazyIStack& operator=(const LazyIStack&) = delete;
    IStack& operator*() {
        if (!stack_) stack_ = pool_.get_istack();
        return *stack_;
    }
    // Emptying a stack not yet taken has nothing to do.
    void clear() {
        if (stack_) stack_->clear();
    }

private:
    IStackPool& pool_;
    IStack* stack_ = nullptr;
};

bool object_blocks_light(const SceneObject& object, const Ray& light_ray, double distance, Colour& light_colour,
                         LazyIStack& lazy_stack, bool& clean, TraceContext& ctx) {
    if (typeid(object) == typeid(Sphere)) {
        const auto& sphere = static_cast<const Sphere&>(object);
        if (!sphere.trans && !sphere.bound && !sphere.clip)
            return plain_sphere_blocks_light(sphere, light_ray, distance, light_colour, clean, ctx);
    }
    IStack& stack = *lazy_stack;
    ++ctx.stats.shadow_ray_tests;
    if (!ray_in_bounds(light_ray, object.bound.get(), ctx)) return false;
    if (!object.all_intersections(light_ray, stack, ctx)) return false;
    while (!stack.empty()) {
        const Intersection& hit = stack.pop();
        if (!casts_shadow_at(hit, distance)) continue;
        if (block_light(hit, light_colour, stack, ctx)) return true;
        clean = false;
    }
    return false;
}

}  // namespace

// Textures at a point

const Texture* resolve_texture(const Texture* texture, const Vector3& point) {
    while (texture && texture->kind != TextureKind::plain) {
        if (texture->kind == TextureKind::tiles) {
            texture = select_tile(*texture, point);
        } else if (texture->kind == TextureKind::material) {
            texture = select_material(*texture, point);
        } else {
            end_run_with_error_text("Bad texture type: " + std::to_string(static_cast<int>(texture->kind)) + "\n");
        }
    }
    return texture;
}

// Surface shading

void shade_hit(const Intersection& hit, Colour& result, const Ray& ray, TraceContext& ctx) {
    const QualityFlags quality_flags = job_of(ctx).quality_flags;

    const Vector3 normal = hit.normal_valid ? hit.stored_normal : hit.object->normal(hit.point, ctx);
    const Texture* texture = resolve_texture(hit.object->texture.get(), hit.point);

    Colour filter(1.0, 1.0, 1.0, 1.0);
    Vector3 first_normal = normal;
    bool first_layer = true;
    for (const Texture* layer = texture; layer && std::fabs(filter.filter) > LIGHT_THRESHOLD;
         layer = layer->next_layer.get()) {
        // Quick colours come from the first layer whatever the layer: intended.
        Colour colour = layer_colour(*texture, *layer, hit.point, quality_flags, ctx);

        Vector3 layer_normal = normal;
        // Intended: the top layer's normal modifier bumps every layer, not each layer's own.
        if ((quality_flags & QualityFlag::normals) && texture->normal)
            perturb_normal(layer_normal, *texture->normal, hit.point, ctx);
        if (dot(layer_normal, ray.direction) > 0.0) layer_normal = -layer_normal;
        if (first_layer) {
            first_normal = layer_normal;
            first_layer = false;
        }

        shade_layer(ray, finish_of(*layer), hit, colour, filter, result, layer_normal, ctx, quality_flags);
        pass_through_layer(filter, colour);
    }

    if (texture && std::fabs(filter.filter) > LIGHT_THRESHOLD && (quality_flags & QualityFlag::refraction)) {
        Colour transmitted;
        const bool refracts = finish_of(*texture).refraction > 0.0;
        transmit_ray(*texture, hit.point, ray, refracts ? &first_normal : nullptr, transmitted, ctx);
        result += filter * transmitted * filter.filter;
    }

    // A fog distance of 0 means no fog; a negative one is taken as none too,
    // as it is for rays that hit nothing.
    const RenderJob& job = job_of(ctx);
    if (job.fog_distance > 0.0) apply_fog(hit.depth, job.fog_colour, job.fog_distance, result);
}

void add_light_contributions(const Finish& finish, const Vector3& point, const Ray& ray, const Vector3& normal,
                             const Colour& colour, Colour& light_sum, double weight, const SceneObject& object,
                             TraceContext& ctx) {
    if (finish.diffuse == 0.0 && finish.specular == 0.0 && finish.phong == 0.0) return;

    const QualityFlags quality_flags = job_of(ctx).quality_flags;
    const Vector3 view = -ray.direction;
    static const std::vector<LightSource*> no_lights;
    const RenderJob& job = job_of(ctx);
    const std::vector<LightSource*>& lights = job.light_sources ? *job.light_sources : no_lights;

    // The trace context's light ray, kept between calls: every light sets
    // its origin and direction and marks its cached products stale; nothing
    // pushes onto a shadow ray's stack of containing objects, and nothing
    // lit from here shades another point before the loop ends.
    Ray& light_ray = ctx.light_ray;
    for (size_t i = 0; i < lights.size(); ++i) {
        const LightSource& light = *lights[i];
        double distance;
        Colour light_colour;
        light_ray_and_colour(light, distance, light_ray, point, light_colour);
        if (all_below_threshold(light_colour)) continue;

        if (!(object.type & ObjectFlag::unculled_lights) && dot(normal, light_ray.direction) < 0.0) continue;

        if (quality_flags & QualityFlag::shadows) {
            if (light.area_light && (quality_flags & QualityFlag::area_lights))
                area_light_shadow(light, static_cast<int>(i), distance, light_ray, point, light_colour, ctx);
            else
                point_shadow_test(light, static_cast<int>(i), distance, light_ray, light_colour, ctx);
        }
        if (!any_light(light_colour)) continue;

        const Vector3& l = light_ray.direction;
        if (finish.phong > 0.0) phong_term(finish, l, ray.direction, normal, colour, light_colour, light_sum);
        if (finish.specular > 0.0) specular_term(finish, l, view, normal, colour, light_colour, light_sum);
        if (finish.diffuse > 0.0) diffuse_term(finish, l, normal, colour, light_colour, weight, light_sum, ctx);
    }
}

// Shadows

void point_shadow_test(const LightSource& light, int light_index, double distance, const Ray& light_ray,
                       Colour& light_colour, TraceContext& ctx) {
    (void)light;
    if (ctx.shadow_cache.size() <= static_cast<size_t>(light_index))
        ctx.shadow_cache.resize(static_cast<size_t>(light_index) + 1, nullptr);
    const SceneObject* cached = ctx.shadow_cache[static_cast<size_t>(light_index)];

    // Taken from the pool only when an object is tested through its record.
    LazyIStack stack(ctx.istacks);

    // The object that blocked this light last time is tried first. When it
    // only filters the light this time, its factors must not be applied
    // ahead of the others': the light is given back unfiltered and the
    // object takes its place in the search below, so the colour does not
    // depend on what the cache held (which differs between threads). That
    // second test is not counted, so the figures stay those of one test.
    bool cached_filters = false;
    if (cached) {
        const Colour unfiltered = light_colour;
        bool clean_unused = true;
        if (object_blocks_light(*cached, light_ray, distance, light_colour, stack, clean_unused, ctx)) {
            ++ctx.stats.shadow_cache_hits;
            return;
        }
        stack.clear();
        if (!clean_unused) {
            cached_filters = true;
            light_colour = unfiltered;
        }
    }

    const RenderJob& job = job_of(ctx);
    if (job.slabs) {
        if (job.slabs->wide)
            wide_shadow_test(*job.slabs->wide, light_index, distance, light_ray, light_colour, ctx);
        else
            slab_shadow_test(*job.slabs, light_index, distance, light_ray, light_colour, ctx);
        return;
    }

    // Without slabs every object of the scene list is tried in turn.
    const SceneObject* candidate = nullptr;
    bool clean = true;
    static const ObjectList no_objects;
    for (const ObjectPtr& object : job.objects ? *job.objects : no_objects) {
        if (object.get() == cached) {
            if (!cached_filters) continue;
            const RenderStatistics counted = ctx.stats;
            bool clean_unused = true;
            const bool blocks =
                object_blocks_light(*object, light_ray, distance, light_colour, stack, clean_unused, ctx);
            ctx.stats = counted;
            if (blocks) break;
            stack.clear();
            continue;
        }
        if (object_blocks_light(*object, light_ray, distance, light_colour, stack, clean, ctx)) {
            // Only an object that blocks the light on its own is worth
            // trying first next time.
            if (clean) candidate = object.get();
            break;
        }
        stack.clear();
    }

    if (candidate) ctx.shadow_cache[static_cast<size_t>(light_index)] = candidate;
}

void filter_light_through(const Intersection& hit, Colour& light_colour, TraceContext& ctx) {
    const QualityFlags quality_flags = job_of(ctx).quality_flags;
    if (!(quality_flags & QualityFlag::shadows)) return;

    const Texture* texture = resolve_texture(hit.object->texture.get(), hit.point);
    if (!texture) {
        // A surface without a texture lets no light through.
        light_colour = Colour();
        return;
    }

    Colour filter(1.0, 1.0, 1.0, 1.0);
    for (const Texture* layer = texture; layer && std::fabs(filter.filter) > LIGHT_THRESHOLD;
         layer = layer->next_layer.get()) {
        pass_through_layer(filter, layer_colour(*texture, *layer, hit.point, quality_flags, ctx));
    }

    if (std::fabs(filter.filter) < LIGHT_THRESHOLD) {
        light_colour = Colour();
        return;
    }
    const double refraction = finish_of(*texture).refraction;
    const double k = refraction > 0.0 ? refraction * filter.filter : filter.filter;
    light_colour *= filter * k;
}

}  // namespace orv
