#pragma once
// Small routines every shape kind shares: committing a hit that survives the
// clip list and the box of a transformed box.
#include "core/object.h"
#include "core/trace_context.h"

namespace orv {

// Pushes the hit (depth, point, the object itself) when the point lies inside
// every object of the object's clip list. True when it was pushed.
inline bool push_clipped_hit(IStack& stack, double depth, const Vector3& point, const SceneObject& object,
                             TraceContext& ctx) {
    if (!point_in_clips(point, object.clip.get(), ctx)) return false;
    stack.push_intersection(depth, point, &object);
    return true;
}

// Replaces the box by the box spanning its eight corners carried through t.
void transform_bbox(Vector3& bbox_lower, Vector3& bbox_lengths, const Transform& t);

}  // namespace orv
