// Map lookups: projections, "once", interpolation, palettes and filters,
// bump map normals and material map choices, on pictures made here.
#include "texture/image_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "core/run_exit.h"
#include "support/recording_host.h"
#include "texture/normal.h"
#include "texture/pigment.h"
#include "texture/texture.h"

namespace orv {
namespace {

// A true-colour picture whose pixel (x, y) has red x, green y, blue 7.
ImagePtr coordinate_picture(int width, int height) {
    auto image = std::make_shared<Image>();
    EXPECT_TRUE(allocate_picture(*image, width, height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            image->row(y)[x] = static_cast<unsigned char>(x);
            image->row(y)[width + x] = static_cast<unsigned char>(y);
            image->row(y)[2 * width + x] = 7;
        }
    return image;
}

// A palette picture of the given indices (one row per list), with a palette
// of `entries` colours: entry i is (i, 2i, 3i), filter 0.
ImagePtr palette_picture(const std::vector<std::vector<int>>& rows, int entries) {
    auto image = std::make_shared<Image>();
    image->colour_map_size = entries;
    for (int i = 0; i < entries; ++i)
        image->colour_map.push_back({static_cast<uint16_t>(i), static_cast<uint16_t>(2 * i), static_cast<uint16_t>(3 * i), 0});
    EXPECT_TRUE(allocate_picture(*image, static_cast<int>(rows[0].size()), static_cast<int>(rows.size())));
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x) image->row(static_cast<int>(y))[x] = static_cast<unsigned char>(rows[y][x]);
    return image;
}

struct Pixel {
    int column, row;
};

// The pixel the nearest lookup reads for a point (red and green bytes of a
// coordinate picture), or {-1, -1} when the point is not mapped.
Pixel pixel_at(const Image& image, const Vector3& p) {
    double u, v;
    if (!map_image_point(p, image, u, v)) return {-1, -1};
    Colour c;
    image_lookup(image, u, v, c);
    return {static_cast<int>(std::lround(c.red * 255)), static_cast<int>(std::lround(c.green * 255))};
}

bool operator==(const Pixel& a, const Pixel& b) { return a.column == b.column && a.row == b.row; }
std::ostream& operator<<(std::ostream& o, const Pixel& p) { return o << "(" << p.column << ", " << p.row << ")"; }

TEST(ImageMapProjection, PlanarPutsColumnZeroAtXZeroAndTheBottomRowAtYZero) {
    const ImagePtr image = coordinate_picture(100, 100);
    EXPECT_EQ(pixel_at(*image, {0.5, 0.5, 0.0}), (Pixel{50, 49}));
    EXPECT_EQ(pixel_at(*image, {0.0, 0.0, 0.0}), (Pixel{0, 99}));
    EXPECT_EQ(pixel_at(*image, {0.999, 0.999, 0.0}), (Pixel{99, 0}));
    // Repeats without "once", also for negative coordinates.
    EXPECT_EQ(pixel_at(*image, {1.2, 0.5, 0.0}), pixel_at(*image, {0.2, 0.5, 0.0}));
    EXPECT_EQ(pixel_at(*image, {-0.25, 0.5, 0.0}), pixel_at(*image, {0.75, 0.5, 0.0}));
    // z plays no part with the default gradient.
    EXPECT_EQ(pixel_at(*image, {0.5, 0.5, 42.0}), (Pixel{50, 49}));
}

TEST(ImageMapProjection, PlanarGradientChoosesTheAxes) {
    ImagePtr image = coordinate_picture(10, 10);
    image->gradient = Vector3(0, 0, 1);  // u from z, v stays 0 (the bottom row)
    EXPECT_EQ(pixel_at(*image, {0.7, 0.7, 0.35}), (Pixel{3, 9}));
}

TEST(ImageMapProjection, OnceShowsThroughOutsideTheUnitSquare) {
    ImagePtr image = coordinate_picture(10, 10);
    image->once = 1;
    EXPECT_EQ(pixel_at(*image, {1.2, 0.5, 0.0}), (Pixel{-1, -1}));
    EXPECT_EQ(pixel_at(*image, {0.5, -0.1, 0.0}), (Pixel{-1, -1}));
    EXPECT_EQ(pixel_at(*image, {0.5, 0.5, 0.0}), (Pixel{5, 4}));

    Pigment pigment;
    pigment.type = PigmentType::image_map;
    pigment.image = image;
    Colour c;
    image_map_colour({1.2, 0.5, 0.0}, pigment, c);
    EXPECT_EQ(c, Colour(1, 1, 1, 1));
}

TEST(ImageMapProjection, SphericalPolesAndEquator) {
    ImagePtr image = coordinate_picture(40, 20);
    image->map_type = SPHERICAL_MAP;
    EXPECT_EQ(pixel_at(*image, {1.0, 0.0, 0.0}), (Pixel{0, 9}));    // equator at +x
    EXPECT_EQ(pixel_at(*image, {0.0, 0.0, 1.0}), (Pixel{10, 9}));   // a quarter turn
    EXPECT_EQ(pixel_at(*image, {0.0, 0.0, -1.0}), (Pixel{30, 9}));  // three quarters
    EXPECT_EQ(pixel_at(*image, {0.0, 1.0, 0.0}).column, 0);
    // Exactly at the north pole the wrap reads the bottom row; just below
    // it the top row.
    EXPECT_EQ(pixel_at(*image, {0.0, 1.0, 0.0}).row, 19);
    EXPECT_EQ(pixel_at(*image, {0.01, 1.0, 0.0}).row, 0);
    EXPECT_EQ(pixel_at(*image, {0.0, 0.0, 0.0}), (Pixel{-1, -1}));
}

TEST(ImageMapProjection, CylindricalWrapsAroundYAndRepeatsUpIt) {
    ImagePtr image = coordinate_picture(40, 20);
    image->map_type = CYLINDRICAL_MAP;
    EXPECT_EQ(pixel_at(*image, {2.0, 0.25, 0.0}), (Pixel{0, 14}));
    EXPECT_EQ(pixel_at(*image, {-2.0, 0.25, 0.0}), (Pixel{20, 14}));
    EXPECT_EQ(pixel_at(*image, {0.0, 1.25, 3.0}), (Pixel{10, 14}));
    EXPECT_EQ(pixel_at(*image, {0.0, 0.5, 0.0}), (Pixel{-1, -1}));  // on the axis
    image->once = 1;
    EXPECT_EQ(pixel_at(*image, {0.0, 1.25, 3.0}), (Pixel{-1, -1}));
}

TEST(ImageMapProjection, TorusMeasuresAroundTheRingAndTheTube) {
    ImagePtr image = coordinate_picture(40, 20);
    image->map_type = TORUS_MAP;
    image->gradient = Vector3(2.0, 0, 0);  // major radius 2
    // The tube angle starts at the inner equator (the bottom row, after the
    // flip) and is half way round at the outer one.
    EXPECT_EQ(pixel_at(*image, {1.5, 0.0, 0.0}), (Pixel{0, 19}));
    EXPECT_EQ(pixel_at(*image, {2.5, 0.0, 0.0}), (Pixel{0, 9}));
    // A quarter round the ring; below and above the tube.
    EXPECT_EQ(pixel_at(*image, {0.0, -0.5, 2.0}), (Pixel{10, 14}));
    EXPECT_EQ(pixel_at(*image, {0.0, 0.5, 2.0}), (Pixel{10, 4}));
}

TEST(ImageMapProjection, PointOnTheTubeCentreIsOutOfRange) {
    testing::RecordingProgram host;
    ImagePtr image = coordinate_picture(4, 4);
    image->map_type = TORUS_MAP;
    image->gradient = Vector3(2.0, 0, 0);
    double u, v;
    EXPECT_THROW(testing::as_run_phase(host, [&] { map_image_point({2.0, 0.0, 0.0}, *image, u, v); }), RunEnded);
    EXPECT_EQ(host.out, "\nPicture index out of range\n");
}

TEST(ImageLookup, PaletteIndicesBeyondThePaletteAddNothing) {
    const ImagePtr image = palette_picture({{1, 9}}, 4);
    image->colour_map[1].filter = 255;
    Colour c(0.5, 0.5, 0.5, 0.0);
    EXPECT_EQ(image_lookup(*image, 0.5, 0.5, c), 1);
    EXPECT_EQ(c, Colour(0.5 + 1 / 255.0, 0.5 + 2 / 255.0, 0.5 + 3 / 255.0, 1.0));
    Colour d;
    EXPECT_EQ(image_lookup(*image, 1.5, 0.5, d), 9);
    EXPECT_EQ(d, Colour());
}

TEST(ImageLookup, BilinearWeighsFourNeighbours) {
    ImagePtr image = coordinate_picture(4, 4);
    image->interpolate = BILINEAR;
    Colour exact;
    image_lookup(*image, 1.0, 2.0, exact);
    EXPECT_EQ(exact, Colour(2 / 255.0, 2 / 255.0, 7 / 255.0));  // the neighbour (iu + 1, iv)

    // fu = 0.25, fv = 0.75 between columns 1, 2 and rows 1 (iv - 1), 2 (iv).
    Colour c;
    image_lookup(*image, 1.25, 2.75, c);
    EXPECT_NEAR(c.red * 255, 1.25, 1e-9);
    EXPECT_NEAR(c.green * 255, 1.75, 1e-9);
    EXPECT_NEAR(c.blue * 255, 7.0, 1e-9);
}

TEST(ImageLookup, NormalisedDistanceFavoursTheNearestNeighbour) {
    ImagePtr image = palette_picture({{0, 4}, {8, 12}}, 16);
    image->interpolate = NORMALISED_DISTANCE;
    // Centre of the four: the plain average of indices 0, 4, 8, 12.
    Colour c;
    EXPECT_EQ(image_lookup(*image, 0.5, 1.5, c), 6);
    EXPECT_NEAR(c.red * 255, 6.0, 1e-9);
    // Close to (iu, iv - 1), the neighbour at index 0.
    Colour d;
    EXPECT_EQ(image_lookup(*image, 0.01, 1.01, d), 0);
    EXPECT_LT(d.red * 255, 0.5);
    // An interpolation kind the image does not know adds nothing.
    image->interpolate = 3;
    Colour e;
    EXPECT_EQ(image_lookup(*image, 0.5, 1.5, e), 0);
    EXPECT_EQ(e, Colour());
}

// Both kinds build the interpolated colour and index from the neighbours'
// values with their own formula, and add that colour to the result as a
// whole: the sums are compared bit for bit.
TEST(ImageLookup, InterpolationFollowsEachKindsFormulaExactly) {
    ImagePtr image = palette_picture({{10, 200}, {77, 3}}, 256);
    const double red[2][2] = {{10 / 255.0, 200 / 255.0}, {77 / 255.0, 3 / 255.0}};  // [row][column]
    const struct {
        double u, v;
    } points[] = {{0.05, 1.05}, {0.3, 1.7}, {0.85, 1.15}, {0.5, 1.5}};
    for (const auto& p : points) {
        const double fu = p.u - std::trunc(p.u), fv = p.v - std::trunc(p.v);

        image->interpolate = NORMALISED_DISTANCE;
        const double d0 = fu * fu + fv * fv, d1 = (1 - fu) * (1 - fu) + fv * fv;
        const double d2 = (1 - fv) * (1 - fv) + fu * fu, d3 = (1 - fu) * (1 - fu) + (1 - fv) * (1 - fv);
        const double distance_red = (red[0][0] / d0 + red[0][1] / d1 + red[1][0] / d2 + red[1][1] / d3) /
                                    (1 / d0 + 1 / d1 + 1 / d2 + 1 / d3);
        const double distance_index =
            (10 / d0 + 200 / d1 + 77 / d2 + 3 / d3) / (1 / d0 + 1 / d1 + 1 / d2 + 1 / d3);
        Colour c(0.5, 0.0, 0.0, 0.0);
        EXPECT_EQ(image_lookup(*image, p.u, p.v, c), static_cast<int>(distance_index + 0.5)) << p.u;
        EXPECT_EQ(c.red, 0.5 + distance_red) << p.u << " " << p.v;

        image->interpolate = BILINEAR;
        const double bilinear_red = (1 - fu) * fv * red[1][0] + fu * fv * red[1][1] + fu * (1 - fv) * red[0][1] +
                                    (1 - fu) * (1 - fv) * red[0][0];
        Colour b(0.5, 0.0, 0.0, 0.0);
        image_lookup(*image, p.u, p.v, b);
        EXPECT_EQ(b.red, 0.5 + bilinear_red) << p.u << " " << p.v;
    }
}

// Bump maps

NormalModifier bump_map(ImagePtr image, double amount) {
    NormalModifier n;
    n.type = NormalType::bump_map;
    n.image = std::move(image);
    n.amount = amount;
    return n;
}

TEST(BumpMap, AmountZeroOnlyNormalises) {
    const NormalModifier modifier = bump_map(coordinate_picture(4, 4), 0.0);
    Vector3 n(0.0, 0.0, -2.0);
    bump_map_normal({0.3, 0.6, 0.0}, modifier, n);
    EXPECT_NEAR(n.x, 0.0, 1e-12);
    EXPECT_NEAR(n.y, 0.0, 1e-12);
    EXPECT_NEAR(n.z, -1.0, 1e-12);
    Vector3 down(0.0, -1.0, 0.0);  // the frame falls back to t = (1, 0, 0)
    bump_map_normal({0.3, 0.6, 0.0}, modifier, down);
    EXPECT_NEAR(down.y, -1.0, 1e-12);
}

// The slopes: a picture whose brightness grows by 1/255 per column tilts a
// normal facing -z towards -x, by the amount.
TEST(BumpMap, BrightnessSlopeTiltsTheNormal) {
    ImagePtr image = coordinate_picture(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) image->row(y)[8 + x] = image->row(y)[16 + x] = static_cast<unsigned char>(x);
    image->use_colour = 1;
    const NormalModifier modifier = bump_map(image, 100.0);
    Vector3 n(0.0, 0.0, -1.0);
    bump_map_normal({0.45, 0.45, 0.0}, modifier, n);
    // h1 (column 3), h2 (column 2), h3 (column 4): l = (h2 - h3, 1, h1 - h2)
    // with a brightness step of (0.229 + 0.587 + 0.114) / 255 x 100.
    const double step = 0.93 / 255.0 * 100.0;
    const Vector3 l = normalize(Vector3(-2 * step, 1.0, step));
    // Frame of n = (0, 0, -1): t = (1, 0, 0), s = t x n = (0, 1, 0).
    EXPECT_NEAR(n.x, l.x, 1e-9);
    EXPECT_NEAR(n.y, l.z, 1e-9);
    EXPECT_NEAR(n.z, -l.y, 1e-9);
}

TEST(BumpMap, UseIndexTakesPaletteIndicesAsHeights) {
    // Indices grow along the row, colours are all the same grey.
    ImagePtr image = palette_picture({{0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}}, 4);
    for (ImageColour& c : image->colour_map) c = {50, 50, 50, 0};
    Vector3 by_colour(0, 0, -1), by_index(0, 0, -1);
    image->use_colour = 1;
    bump_map_normal({0.6, 0.5, 0.0}, bump_map(image, 0.1), by_colour);
    EXPECT_NEAR(by_colour.z, -1.0, 1e-12);  // flat grey: no slope
    image->use_colour = 0;
    bump_map_normal({0.6, 0.5, 0.0}, bump_map(image, 0.1), by_index);
    EXPECT_LT(by_index.x, -0.01);
}

// Material maps

// A material texture over the picture with `count` plain textures.
NewTexturePtr material_over(ImagePtr image, int count, std::vector<const Texture*>& textures) {
    NewTexturePtr material = create_material_texture();
    material->material_image = std::move(image);
    TexturePtr chain;
    textures.assign(static_cast<size_t>(count), nullptr);
    for (int i = count - 1; i >= 0; --i) {
        NewTexturePtr t = create_texture();
        t->next_material = chain;
        textures[static_cast<size_t>(i)] = t.get();
        chain = t;
    }
    material->materials = chain;
    material->material_count = count;
    return material;
}

TEST(MaterialMap, PaletteIndexChoosesATextureWrappingAfterTheCount) {
    std::vector<const Texture*> t;
    NewTexturePtr material = material_over(palette_picture({{0, 1, 2, 3, 4, 5}}, 6), 3, t);
    const Texture* expected[6] = {t[0], t[1], t[2], t[2], t[1], t[2]};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(select_material(*material, {(k + 0.5) / 6.0, 0.5, 0.0}), expected[k]) << "index " << k;

    // The material texture's own transform moves the picture.
    TexturePtr moved = material;
    translate_textures(moved, Vector3(1.0 / 6.0, 0, 0));
    EXPECT_EQ(select_material(*moved, {1.5 / 6.0, 0.5, 0.0})->next_material.get(),
              select_material(*moved, {2.5 / 6.0, 0.5, 0.0}));
    ASSERT_TRUE(moved->transform);
}

TEST(MaterialMap, TrueColourPictureChoosesByRed) {
    std::vector<const Texture*> t;
    NewTexturePtr material = material_over(coordinate_picture(3, 1), 2, t);  // red 0, 1, 2
    EXPECT_EQ(select_material(*material, {0.1, 0.5, 0.0}), t[0]);
    EXPECT_EQ(select_material(*material, {0.5, 0.5, 0.0}), t[1]);
    EXPECT_EQ(select_material(*material, {0.9, 0.5, 0.0}), t[1]);
}

}  // namespace
}  // namespace orv
