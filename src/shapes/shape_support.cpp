/*
 * Bounds a transformed box by carrying its eight corners through the matrix and keeping the
 * extreme coordinates.
 */
#include "shapes/shape_support.h"

#include <algorithm>

namespace orv {

void transform_bbox(Vector3& bbox_lower, Vector3& bbox_lengths, const Transform& t) {
    const Vector3 lo = bbox_lower;
    const Vector3 hi = bbox_lower + bbox_lengths;
    Vector3 mn, mx;
    for (int corner = 0; corner < 8; ++corner) {
        // Bits 0, 1 and 2 of corner pick hi or lo for x, y and z: corner 5 is (hi.x, lo.y, hi.z).
        const Vector3 p((corner & 1) ? hi.x : lo.x, (corner & 2) ? hi.y : lo.y, (corner & 4) ? hi.z : lo.z);
        const Vector3 q = transform_point(p, t);
        if (corner == 0) {
            mn = mx = q;
        } else {
            mn = Vector3(std::min(mn.x, q.x), std::min(mn.y, q.y), std::min(mn.z, q.z));
            mx = Vector3(std::max(mx.x, q.x), std::max(mx.y, q.y), std::max(mx.z, q.z));
        }
    }
    bbox_lower = mn;
    bbox_lengths = mx - mn;
}

}  // namespace orv
