#pragma once
// The "camera" block: location, direction, up, right, sky, look_at and the
// transformations, applied in the order written.
#include "core/vector.h"
#include "render/camera.h"

namespace orv {

// Aims the camera at a point, keeping the lengths of direction, up and right
// and the handedness of the three.
void camera_look_at(Camera& camera, const Vector3& point);

}  // namespace orv
