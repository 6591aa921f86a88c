#include "shapes/height_field.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <cmath>
#include <optional>
#include <vector>

#include "core/trace_context.h"
#include "shapes/object_transform.h"
#include "texture/image.h"
#include "support/recording_host.h"

namespace orv {
namespace {

Ray make_ray(const Vector3& origin, const Vector3& direction) {
    Ray ray;
    ray.origin = origin;
    ray.direction = normalize(direction);
    return ray;
}

// A field over the samples, in grid space itself (identity transform) unless
// `unit_cube` asks for the transform the parser gives it.
// Progress dots of the build go to `dots` when given.
std::unique_ptr<HeightField> make_field(int w, int h, const HeightSample& sample, bool smooth = false,
                                        bool unit_cube = false, double water = 0.0, Host* dots = nullptr) {
    auto f = create_height_field();
    f->smooth = smooth ? 1 : 0;
    if (unit_cube) {
        f->set_grid_space(w, h);
    } else {
        f->box_lower = Vector3(1, 0, 1);
        f->box_upper = Vector3(w - 2.0, 65536, h - 2.0);
    }
    f->set_water_level(water);
    f->set_grid(build_height_field_grid(w, h, sample, smooth, {}, dots));
    return f;
}

uint16_t rolling(int x, int z) {
    return static_cast<uint16_t>(20000 + 12000 * std::sin(x * 0.21) * std::cos(z * 0.17) + 150 * ((x * 7 + z * 3) % 11));
}

class HeightFieldTest : public ::testing::Test {
protected:
    std::vector<Intersection> hits(const SceneObject& object, const Ray& ray) {
        PooledIStack stack(ctx.istacks);
        std::vector<Intersection> out;
        if (object.all_intersections(ray, *stack, ctx))
            for (unsigned i = 0; i < stack->size(); ++i) out.push_back(stack->at(i));
        return out;
    }
    std::optional<Intersection> nearest(const SceneObject& object, const Ray& ray) {
        Intersection best;
        if (!intersect_object(best, object, ray, ctx)) return std::nullopt;
        return best;
    }

    testing::RecordingProgram host_;
    TraceContext ctx;
};

TEST_F(HeightFieldTest, HundredByHundredHasBlocksOfElevenSamples) {
    // A spike on the boundary column shared by the first two block columns.
    auto f = make_field(100, 100, [](int x, int z) { return uint16_t(x == 11 && z == 5 ? 9000 : 100); });
    const HeightFieldGrid& g = *f->grid;
    EXPECT_EQ(g.block_size, 11.0);
    EXPECT_DOUBLE_EQ(g.inverse_block_size, 1.0 / 11);
    EXPECT_EQ(g.block_columns, 10);
    EXPECT_EQ(g.block_rows, 10);
    EXPECT_EQ(g.block(0, 0).max, 9000);
    EXPECT_EQ(g.block(1, 0).max, 9000);
    EXPECT_EQ(g.block(2, 0).max, 100);
    EXPECT_EQ(g.block(0, 1).max, 100);
    EXPECT_EQ(g.block(1, 0).min, 100);
    // The extra last row and column repeat the ones before them.
    auto ramp = make_field(100, 100, [](int x, int z) { return uint16_t(x * 100 + z); });
    EXPECT_EQ(ramp->grid->at(100, 100), ramp->grid->at(99, 99));
    EXPECT_EQ(ramp->grid->at(100, 3), 3 * 100 + 99);
    EXPECT_EQ(ramp->grid->block(9, 9).max, 99 * 100 + 99);
}

// The exhaustive answer: every triangle of every cell, hits within the grid box.
std::optional<double> brute_force_depth(const HeightField& f, const Ray& ray) {
    const HeightFieldGrid& g = *f.grid;
    const Vector3 p = inverse_transform_point(ray.origin, *f.trans);
    const Vector3 d = inverse_transform_direction(ray.direction, *f.trans);
    std::optional<double> best;
    auto plane_hit = [&](const Vector3& a, const Vector3& b, const Vector3& c) {
        const Vector3 n = cross(b - a, c - a);
        const double den = dot(n, d);
        if (den == 0) return;
        const double t = dot(n, a - p) / den;
        if (t < 0.001) return;
        const Vector3 q = p + d * t;
        // inside the triangle, seen from above
        auto side = [&](const Vector3& u, const Vector3& v) {
            return (v.x - u.x) * (q.z - u.z) - (v.z - u.z) * (q.x - u.x);
        };
        const double s1 = side(a, b), s2 = side(b, c), s3 = side(c, a);
        if (!((s1 >= -1e-9 && s2 >= -1e-9 && s3 >= -1e-9) || (s1 <= 1e-9 && s2 <= 1e-9 && s3 <= 1e-9))) return;
        if (q.x < f.box_lower.x || q.x > f.box_upper.x || q.z < f.box_lower.z || q.z > f.box_upper.z) return;
        if (q.y < f.box_lower.y) return;
        if (!best || t < *best) best = t;
    };
    for (int r = 0; r < g.height; ++r)
        for (int c = 0; c < g.width; ++c) {
            const Vector3 a(c, g.at(r, c), r), b(c + 1, g.at(r, c + 1), r), e(c, g.at(r + 1, c), r + 1),
                h(c + 1, g.at(r + 1, c + 1), r + 1);
            plane_hit(a, b, e);
            plane_hit(b, e, h);
        }
    return best;
}

// Rays across many blocks, in every direction, find what an exhaustive
// search finds.
TEST_F(HeightFieldTest, WalkFindsTheNearestHitOfTheExhaustiveSearch) {
    auto f = make_field(60, 45, rolling, false, true);
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / double(1 << 24);
    };
    int compared = 0, found = 0;
    for (int i = 0; i < 400; ++i) {
        const Vector3 origin(next() * 3 - 1, 0.2 + next() * 0.8, next() * 3 - 1);
        const Vector3 target(next(), next() * 0.5, next());
        const Ray ray = make_ray(origin, target - origin);
        const auto expected = brute_force_depth(*f, ray);
        const auto got = nearest(*f, ray);
        ++compared;
        ASSERT_EQ(got.has_value(), expected.has_value()) << "ray " << i;
        if (!got) continue;
        ++found;
        EXPECT_NEAR(got->depth, *expected, 1e-9) << "ray " << i;
    }
    EXPECT_GT(found, compared / 4);
    // Rays along the axes and close to them, where slopes degenerate.
    for (const Vector3 d : {Vector3(0, -0.3, 1), Vector3(1, -0.2, 0), Vector3(1e-7, -1, 0), Vector3(0, -1, 3e-6),
                            Vector3(-4e-6, -1, 2e-6), Vector3(1, -0.5, 1e-7), Vector3(-1e-7, -0.4, -1)})
        for (int i = 0; i < 20; ++i) {
            const Vector3 origin(0.1 + next() * 0.8, 0.6, 0.1 + next() * 0.8);
            const Ray ray = make_ray(origin - normalize(d) * 0.05, d);
            const auto expected = brute_force_depth(*f, ray);
            const auto got = nearest(*f, ray);
            ASSERT_EQ(got.has_value(), expected.has_value()) << d.x << " " << d.y << " " << d.z << " ray " << i;
            if (got) {
                EXPECT_NEAR(got->depth, *expected, 1e-9);
            }
        }
}

TEST_F(HeightFieldTest, LongLowRayCrossesManyBlocksToADistantHill) {
    // Flat at 1000, one hill near the far corner.
    auto f = make_field(400, 400, [](int x, int z) { return uint16_t(x > 350 && x < 360 && z > 350 && z < 360 ? 40000 : 1000); });
    EXPECT_EQ(f->grid->block_size, 21.0);
    const Ray ray = make_ray({2, 20000, 2}, {1, 0, 1});
    auto h = nearest(*f, ray);
    ASSERT_TRUE(h);
    // The hill's slope starts in cell 350 (height 1000 at x = 350, 40000 at 351).
    const double along = h->point.x;
    EXPECT_GT(along, 350.0);
    EXPECT_LT(along, 351.0);
    EXPECT_NEAR(h->point.y, 20000, 1e-6);
    EXPECT_NEAR(h->depth, std::sqrt(2.0) * (along - 2), 1e-6);
}

TEST_F(HeightFieldTest, WaterLevelCutsTheFieldOff) {
    auto f = make_field(50, 50, [](int x, int) { return uint16_t(x == 25 ? 30000 : 0); }, false, false, 20000);
    // Just above the water: the ridge stands out of it.
    auto above = nearest(*f, make_ray({2, 20000.5, 10.5}, {1, 0, 0}));
    ASSERT_TRUE(above);
    EXPECT_GT(above->point.x, 24.0);
    EXPECT_LT(above->point.x, 25.0);
    // Just below it: outside the grid box, nothing.
    EXPECT_FALSE(nearest(*f, make_ray({2, 19999.5, 10.5}, {1, 0, 0})));
    // Down onto the flat part, which lies under the water: nothing either.
    EXPECT_FALSE(nearest(*f, make_ray({10.5, 60000, 10.5}, {0, -1, 0})));
}

TEST_F(HeightFieldTest, RayStraightDownFindsTheSurface) {
    auto f = make_field(30, 30, [](int x, int z) { return uint16_t(1000 * x + 10 * z); });
    for (const Vector3 at : {Vector3(10.25, 0, 12.5), Vector3(5, 0, 5), Vector3(20.75, 0, 3.1)}) {
        auto h = nearest(*f, make_ray({at.x, 65000, at.z}, {0, -1, 0}));
        ASSERT_TRUE(h) << at.x << ", " << at.z;
        EXPECT_NEAR(h->point.y, 1000 * at.x + 10 * at.z, 1e-6);
    }
}

// A field scaled down to 1e-154 sees rays whose grid coordinates are far
// beyond any int, or NaN: they find nothing, and the inside test and the
// normal stay on the grid.
TEST_F(HeightFieldTest, RaysAndPointsFarOutOfTheGridsScaleEndCleanly) {
    auto f = make_field(30, 30, [](int x, int z) { return uint16_t(1000 * x + 10 * z); }, true, true);
    scale_object(f.get(), Vector3(1.5e-154, 1.5e-154, 1.5e-154));
    for (const Vector3 from : {Vector3(-3, 2, -5), Vector3(1e-155, 1e-155, -1), Vector3(0.5, 0.5, 0.5)}) {
        const Ray ray = make_ray(from, Vector3(0, 0, 0) - from);
        hits(*f, ray);  // any hits it finds, without running off the grid
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(f->inside(Vector3(nan, 0, nan), ctx));
    f->normal(Vector3(nan, nan, nan), ctx);  // under UBSan: no float-to-int conversion out of range
    EXPECT_TRUE(std::isfinite(f->normal(Vector3(1e300, 0, -1e300), ctx).y));
}

TEST_F(HeightFieldTest, RayStartingInsideTheBoxWalksFromItsOrigin) {
    auto f = make_field(30, 30, [](int, int) { return uint16_t(500); });
    auto h = nearest(*f, make_ray({15.5, 520, 15.5}, {0.3, -1, 0.2}));
    ASSERT_TRUE(h);
    EXPECT_NEAR(h->point.y, 500, 1e-6);
    EXPECT_FALSE(nearest(*f, make_ray({15.5, 520, 15.5}, {0.3, 1, 0.2})));
}

TEST_F(HeightFieldTest, FlatHitsCarryTheirTriangleNormal) {
    // h = 64 x + 32 z over the unit cube: the world surface is
    // y = (64 w / 65536) x' + (32 h / 65536) z' with w = h = 64.
    auto f = make_field(64, 64, [](int x, int z) { return uint16_t(64 * x + 32 * z); }, false, true);
    auto h = nearest(*f, make_ray({0.5, 2, 0.5}, {0, -1, 0}));
    ASSERT_TRUE(h);
    const Vector3 expected = normalize(Vector3(-64.0 * 64 / 65536, 1, -32.0 * 64 / 65536));
    ASSERT_EQ(h->normal_valid, 1);
    EXPECT_NEAR(h->stored_normal.x, expected.x, 1e-12);
    EXPECT_NEAR(h->stored_normal.y, expected.y, 1e-12);
    EXPECT_NEAR(h->stored_normal.z, expected.z, 1e-12);
    const Vector3 n = f->normal(h->point, ctx);
    EXPECT_NEAR(dot(n, expected), 1.0, 1e-12);
}

TEST_F(HeightFieldTest, SmoothNormalsBlendTheVertexNormals) {
    // A ridge along z: the flat normals jump across it, the smooth ones turn.
    auto sample = [](int x, int) { return uint16_t(x <= 10 ? 100 * x : 2000 - 100 * x); };
    auto flat = make_field(20, 20, sample);
    auto smooth = make_field(20, 20, sample, true, false, 0.0, &host_);
    ASSERT_FALSE(smooth->grid->vertex_normals.empty());
    EXPECT_TRUE(flat->grid->vertex_normals.empty());

    // At a sample position the smooth normal is that sample's own.
    const Vector3 at_sample(7, 700, 5);
    const Vector3 stored = normalize(smooth->grid->vertex_normal(5, 7));
    const Vector3 n = smooth->normal(at_sample, ctx);
    EXPECT_NEAR(dot(n, stored), 1.0, 1e-12);
    // On the ridge line the vertex normal stands straight up ...
    EXPECT_NEAR(normalize(smooth->grid->vertex_normal(5, 10)).y, 1.0, 1e-4);
    EXPECT_GT(smooth->normal({10, 1000, 5.5}, ctx).y, 0.999);
    // ... while the flat normal beside it is the slope's.
    const Vector3 slope = flat->normal({9.5, 950, 5.2}, ctx);
    EXPECT_NEAR(slope.x, -100 / std::sqrt(100.0 * 100 + 1), 1e-9);
    // Smooth hits leave the normal to the shape.
    auto h = nearest(*smooth, make_ray({9.5, 5000, 5.5}, {0, -1, 0}));
    ASSERT_TRUE(h);
    EXPECT_EQ(h->normal_valid, 0);
    EXPECT_EQ(std::string(host_.err).find_first_not_of('.'), std::string::npos);
    EXPECT_EQ(host_.err.size(), 5u);  // rows 0, 5, 10, 15 and 20: blocks of 5 samples
}

TEST_F(HeightFieldTest, InCsgEveryCrossingOfARidgeIsReported) {
    auto f = make_field(40, 20, [](int x, int) { return uint16_t(x == 20 ? 30000 : 0); });
    const Ray ray = make_ray({2, 10000, 10.5}, {1, 0, 0});
    EXPECT_EQ(hits(*f, ray).size(), 1u);
    f->type |= ObjectFlag::in_csg;
    auto both = hits(*f, ray);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_NEAR(both[0].point.x, 19 + 1.0 / 3, 1e-9);
    EXPECT_NEAR(both[1].point.x, 20 + 2.0 / 3, 1e-9);
    EXPECT_EQ(ctx.stats.height_field.tests, 2);
    EXPECT_EQ(ctx.stats.height_field.succeeded, 3);
    EXPECT_EQ(ctx.stats.height_field_box.tests, 2);
}

TEST_F(HeightFieldTest, InsideFollowsTheSurfaceAndTheWater) {
    auto f = make_field(20, 20, [](int x, int) { return uint16_t(1000 * x); }, false, false, 3000);
    EXPECT_TRUE(f->inside({5.5, 5000, 5}, ctx));    // under the surface at 5500
    EXPECT_FALSE(f->inside({5.5, 6000, 5}, ctx));   // over it
    EXPECT_TRUE(f->inside({1.5, 2000, 5}, ctx));    // under the water
    EXPECT_FALSE(f->inside({2.2, 3100, 5.1}, ctx));  // terrain under the water counts as raised to it
    EXPECT_TRUE(f->inside({3.5, 3200, 5}, ctx));
    EXPECT_FALSE(f->inside({-0.5, 100, 5}, ctx));   // beside the grid
    f->invert();
    EXPECT_FALSE(f->inside({1.5, 2000, 5}, ctx));
    EXPECT_TRUE(f->inside({5.5, 6000, 5}, ctx));
}

TEST_F(HeightFieldTest, TinyGridsNeverHitAndNeverReadOutside) {
    for (int size : {1, 2, 3}) {
        auto f = make_field(size, size, [](int, int) { return uint16_t(100); }, true);
        EXPECT_FALSE(nearest(*f, make_ray({0.5, 1000, 0.5}, {0, -1, 0}))) << size;
        EXPECT_FALSE(nearest(*f, make_ray({-5, 50, -5}, {1, 0.01, 1}))) << size;
        if (size < 3) {
            EXPECT_FALSE(f->inside({0.5, 50, 0.5}, ctx)) << size;
        }
        EXPECT_EQ(f->normal({0.5, 100, 0.5}, ctx).y, 1.0) << size;
    }
    auto empty = make_field(0, 0, [](int, int) { return uint16_t(0); });
    EXPECT_FALSE(nearest(*empty, make_ray({0, 10, 0}, {0, -1, 0})));
}

TEST_F(HeightFieldTest, CopiesShareTheGridAndOwnTheirTransform) {
    auto f = make_field(30, 30, rolling, false, true);
    ObjectPtr copy = f->copy();
    auto& c = dynamic_cast<HeightField&>(*copy);
    EXPECT_EQ(c.grid.get(), f->grid.get());
    c.transform(translation_transform({5, 0, 0}));
    auto moved = nearest(c, make_ray({5.5, 2, 0.5}, {0, -1, 0}));
    auto original = nearest(*f, make_ray({0.5, 2, 0.5}, {0, -1, 0}));
    ASSERT_TRUE(moved && original);
    EXPECT_NEAR(moved->depth, original->depth, 1e-12);
    EXPECT_NEAR(c.bbox_lower.x, f->bbox_lower.x + 5, 1e-12);
}

// Large pictures: the grid holds two bytes per sample and, for a smooth
// field, six more for its normal; the picture itself is released as soon as
// its samples are taken, and a progress dot marks every block row.
TEST_F(HeightFieldTest, LargePicturesBuildWithinTheirGridAndShowProgress) {
    for (int size : {2048, 4096}) {
        Image picture;
        picture.file_type = PictureType::tga;
        ASSERT_TRUE(allocate_picture(picture, size, size));
        for (int y = 0; y < size; ++y) {
            unsigned char* row = picture.row(y);
            for (int x = 0; x < size; ++x) {
                row[x] = static_cast<unsigned char>(100 + (x / 64 + y / 64) % 50);  // red
                row[size + x] = static_cast<unsigned char>(x ^ y);                    // green
            }
        }
        const uint16_t corner = picture_height(picture, 7, 3);  // picture row size - 4
        EXPECT_EQ(corner, picture.row(size - 4)[7] * 256 + picture.row(size - 4)[size + 7]);

        auto f = create_height_field();
        f->smooth = 1;
        f->set_grid_space(size, size);
        host_.clear_records();
        build_height_field(*f, picture, &host_);
        EXPECT_FALSE(picture.pixels) << "the picture is kept after the build";

        const HeightFieldGrid& g = *f->grid;
        const size_t samples = static_cast<size_t>(size + 1) * (size + 1);
        EXPECT_EQ(g.map.size(), samples);
        EXPECT_EQ(g.vertex_normals.size(), 3 * samples);
        EXPECT_LE(g.map.capacity() * 2 + g.vertex_normals.capacity() * 2, 8 * samples + 64);
        EXPECT_EQ(g.at(3, 7), corner);
        // Block size ceil(sqrt(size + 1)): 46 for 2048, 65 for 4096.
        const int n = static_cast<int>(g.block_size);
        EXPECT_EQ(n, size == 2048 ? 46 : 65);
        EXPECT_EQ(host_.err, std::string(size / n + 1, '.'));

        // A ray straight down onto the middle of the unit cube.
        auto hit = nearest(*f, make_ray({0.5003, 2, 0.5007}, {0, -1, 0}));
        ASSERT_TRUE(hit) << size;
        const double x = 0.5003 * size, z = 0.5007 * size;
        const double lo = std::min({g.at(int(z), int(x)), g.at(int(z), int(x) + 1), g.at(int(z) + 1, int(x)),
                                    g.at(int(z) + 1, int(x) + 1)});
        const double hi = std::max({g.at(int(z), int(x)), g.at(int(z), int(x) + 1), g.at(int(z) + 1, int(x)),
                                    g.at(int(z) + 1, int(x) + 1)});
        EXPECT_GE(hit->point.y * 65536, lo - 1e-6);
        EXPECT_LE(hit->point.y * 65536, hi + 1e-6);
    }
}

}  // namespace
}  // namespace orv
