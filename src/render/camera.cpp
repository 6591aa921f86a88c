#include "render/camera.h"

#include <new>

#if __has_include("scene/diagnostics.h")
#include "scene/diagnostics.h"
#else
namespace orv {
[[noreturn]] void out_of_memory(const char* what);
}  // namespace orv
#endif

namespace orv {

std::unique_ptr<Camera> create_camera() {
    try {
        return std::make_unique<Camera>();
    } catch (const std::bad_alloc&) {
        out_of_memory("camera");
    }
}

std::unique_ptr<Camera> copy_camera(const Camera* camera) {
    if (!camera) return nullptr;
    auto copy = create_camera();
    *copy = *camera;
    return copy;
}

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
