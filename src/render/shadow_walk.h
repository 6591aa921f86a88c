#pragma once
// The point shadow test through a tree, after the light's cached blocker
// (if any) failed to block: the nearest hits between the point and the
// light one after another, each blocking object counted and its surface
// filtering the light, until the light is used up or nothing is left before
// it. Hits nearer to the point or to the light than the shadow tolerance
// are passed by, as without a tree. Updates the light's shadow cache when a
// single object blocked the light on its own.
//
// `nearest(ray, hit, &object, ctx)` is the tree's nearest-hit search: the
// nearest hit closer than hit.depth, and the leaf object it belongs to.
#include <cmath>

#include "core/colour.h"
#include "core/intersection.h"
#include "core/object.h"
#include "core/ray.h"
#include "core/trace_context.h"
#include "render/shading.h"

namespace orv {

inline bool light_used_up(const Colour& c) {
    return std::fabs(c.red) < LIGHT_THRESHOLD && std::fabs(c.green) < LIGHT_THRESHOLD &&
           std::fabs(c.blue) < LIGHT_THRESHOLD;
}

template <class Nearest>
void shadow_walk(Nearest&& nearest, int light_index, double distance, const Ray& light_ray, Colour& light_colour,
                 TraceContext& ctx) {
    if (ctx.shadow_cache.size() <= static_cast<size_t>(light_index))
        ctx.shadow_cache.resize(static_cast<size_t>(light_index) + 1, nullptr);
    const SceneObject* cached = ctx.shadow_cache[static_cast<size_t>(light_index)];

    const SceneObject* candidate = nullptr;
    bool clean = true;
    // The ray moves on past every surface that lets light through; it is
    // copied only then.
    const Ray* current = &light_ray;
    Ray moved;
    auto move_to = [&](const Intersection& hit) {
        if (current != &moved) {
            moved = light_ray;
            current = &moved;
        }
        moved.origin = hit.point;
        moved.quadric_terms_valid = 0;
        distance -= hit.depth;
    };

    for (;;) {
        ++ctx.stats.shadow_ray_tests;
        Intersection hit;
        hit.depth = distance;
        const SceneObject* object = nullptr;
        if (!nearest(*current, hit, &object, ctx)) break;
        if (hit.depth >= distance - SHADOW_TOLERANCE) break;
        // A hit that does not move the ray on would be found again forever.
        if (!(hit.depth > 0.0) || hit.point == current->origin) break;
        if (hit.depth <= SHADOW_TOLERANCE) {
            // The surface the ray starts on: passed by, as without slabs.
            move_to(hit);
            continue;
        }
        if (hit.object->no_shadow == 0 && object != cached) {
            ++ctx.stats.blocking_objects_found;
            filter_light_through(hit, light_colour, ctx);
            if (light_used_up(light_colour)) {
                // Only an object that blocks the light on its own is worth
                // trying first next time.
                if (clean) candidate = object;
                break;
            }
        }
        move_to(hit);
        clean = false;
    }

    if (candidate) ctx.shadow_cache[static_cast<size_t>(light_index)] = candidate;
}

}  // namespace orv
