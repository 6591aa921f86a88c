#include "render/camera.h"

namespace orv {

// u runs from -0.5 at column 0 across the width; v falls as the row number
// grows, rows counting down from the top of the image.
void make_primary_ray(const Camera& camera, Ray& ray, int width, int height, double x, double y) {
    const double u = (x - width * 0.5) / width;
    const double v = (height - 1 - y - height * 0.5) / height;
    const Vector3 d = camera.up * v + camera.right * u + camera.direction;
    ray.direction = d / length(d);
    init_containing(ray);
    ray.quadric_terms_valid = 0;
}

}  // namespace orv
