#pragma once
// Pinhole camera: a location and the vectors that span the image plane.
#include "core/ray.h"
#include "core/vector.h"

namespace orv {

struct Camera {
    Vector3 location{0.0, 0.0, 0.0};
    Vector3 direction{0.0, 0.0, 1.0};  // to the centre of the image plane
    Vector3 up{0.0, 1.0, 0.0};         // full height of the image plane
    Vector3 right{1.33, 0.0, 0.0};     // full width of the image plane
    Vector3 sky{0.0, 1.0, 0.0};        // the world's up, used by look_at
};

// Points ray through image position (x, y) (doubles, so that supersamples
// fall between pixels); the origin is left untouched. Column width / 2 of
// row height / 2 - 1 looks exactly along direction.
void make_primary_ray(const Camera& camera, Ray& ray, int width, int height, double x, double y);

}  // namespace orv
