#pragma once
// The "camera" block: location, direction, up, right, sky, look_at and the
// transformations, applied in the order written.
#include "core/vector.h"
#include "render/camera.h"

namespace orv {

// After "camera": reads "{" ... "}" into the camera. A camera identifier in
// first place replaces the camera by a copy of the declared one.
void parse_camera(Camera& camera);

// Aims the camera at a point, keeping the lengths of direction, up and right
// and the handedness of the three.
void camera_look_at(Camera& camera, const Vector3& point);

}  // namespace orv
