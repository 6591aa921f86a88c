/*
 * Checks how pixel coordinates become primary rays, using nothing but the camera vectors and the
 * image size. Most tests go through one helper that returns just the direction; the one on ray
 * state calls make_primary_ray itself, because it needs the other fields.
 */
#include "render/camera.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

Vector3 ray_through(const Camera& camera, int width, int height, double x, double y) {
    Ray ray;
    make_primary_ray(camera, ray, width, height, x, y);
    return ray.direction;
}

TEST(Camera, CentrePixelLooksExactlyAlongDirection) {
    const Camera camera;
    // Column 160 gives u = 0 and row 119 gives v = (239 - 119 - 120) / 240 = 0, so exact
    // comparison works; row 120 would already look slightly down.
    EXPECT_EQ(ray_through(camera, 320, 240, 160, 119), Vector3(0, 0, 1));
}

TEST(Camera, ImagePlaneSpansRightAndUpOnce) {
    const Camera camera;
    // Column 0 at u = -0.5; row 0 at v = (height / 2 - 1) / height.
    const Vector3 corner = ray_through(camera, 100, 50, 0, 0);
    const Vector3 expected = normalize(Vector3(-0.5 * 1.33, 24.0 / 50.0, 1.0));
    EXPECT_DOUBLE_EQ(corner.x, expected.x);
    EXPECT_DOUBLE_EQ(corner.y, expected.y);
    EXPECT_DOUBLE_EQ(corner.z, expected.z);
    // v falls as the row number grows.
    EXPECT_LT(ray_through(camera, 100, 50, 0, 49).y, 0.0);
}

TEST(Camera, DoublingDirectionHalvesVisibleExtent) {
    Camera camera;
    const Vector3 near_ray = ray_through(camera, 320, 240, 0, 0);
    camera.direction = {0, 0, 2};
    const Vector3 far_ray = ray_through(camera, 320, 240, 0, 0);
    // Dividing by z cancels the normalisation, leaving the image-plane offset over the direction's
    // length.
    EXPECT_DOUBLE_EQ(far_ray.x / far_ray.z, 0.5 * near_ray.x / near_ray.z);
    EXPECT_DOUBLE_EQ(far_ray.y / far_ray.z, 0.5 * near_ray.y / near_ray.z);
}

TEST(Camera, SupersampleFallsBetweenNeighbouringPixels) {
    const Camera camera;
    const Vector3 a = ray_through(camera, 320, 240, 10, 20);
    const Vector3 b = ray_through(camera, 320, 240, 11, 21);
    const Vector3 s = ray_through(camera, 320, 240, 10.25, 20.25);
    EXPECT_GT(s.x / s.z, a.x / a.z);
    EXPECT_LT(s.x / s.z, b.x / b.z);
    // The y comparisons run opposite to x because v falls as rows increase.
    EXPECT_LT(s.y / s.z, a.y / a.z);
    EXPECT_GT(s.y / s.z, b.y / b.z);
}

TEST(Camera, PrimaryRayIsUnitLongStartsOutsideRefractorsAndKeepsOrigin) {
    Camera camera;
    camera.right = {4, 0, 0};
    camera.up = {0, 3, 1};
    Ray ray;
    ray.origin = {1, 2, 3};
    // Non-default values show that the call resets both fields, as a reused ray needs, while the
    // origin remains the caller's to set.
    ray.containing_top = 4;
    ray.quadric_terms_valid = 1;
    make_primary_ray(camera, ray, 64, 48, 3, 40);
    EXPECT_NEAR(length(ray.direction), 1.0, 1e-15);
    EXPECT_EQ(ray.origin, Vector3(1, 2, 3));
    EXPECT_EQ(ray.containing_top, -1);
    EXPECT_EQ(ray.quadric_terms_valid, 0);
}

TEST(Camera, DefaultsLookAlongZFromTheOrigin) {
    const Camera camera;
    // The expected numbers in the tests above, such as 1.33, rest on these defaults.
    EXPECT_EQ(camera.location, Vector3(0, 0, 0));
    EXPECT_EQ(camera.direction, Vector3(0, 0, 1));
    EXPECT_EQ(camera.up, Vector3(0, 1, 0));
    EXPECT_EQ(camera.right, Vector3(1.33, 0, 0));
    EXPECT_EQ(camera.sky, Vector3(0, 1, 0));
}

}  // namespace
}  // namespace orv
