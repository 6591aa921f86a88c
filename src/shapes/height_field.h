#pragma once
// The height field: a terrain made from a picture, one grid sample per
// pixel, each square of four samples split into two triangles. In grid
// space x is the column, z the row (0 at the picture's bottom row) and y
// the height 0..65535; `trans` carries grid space into object space. The
// grid is cut into square blocks that know their lowest and highest sample,
// so a ray walks from block to block and inside a block from cell to cell,
// testing only the cells whose heights it can reach.
//
// The grid (heights, blocks, vertex normals) is built once while the scene
// is read and shared, read-only, by every copy of the field.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/object.h"
#include "orvane/host.h"
#include "texture/texture.h"      // SceneObject holds its Texture

namespace orv {

using orvane::Host;


struct Image;

struct HeightBlock {
    uint16_t min = 65535;
    uint16_t max = 0;
};

struct HeightFieldGrid {
    int width = 0;   // samples per row of the picture; the grid has width + 1 columns
    int height = 0;  // rows of the picture; the grid has height + 1 rows
    double block_size = 1.0;
    double inverse_block_size = 1.0;
    int block_columns = 0;  // blocks along x
    int block_rows = 0;     // blocks along z
    std::vector<HeightBlock> blocks;  // blocks[x block * block_rows + z block]
    std::vector<uint16_t> map;        // map[z * (width + 1) + x]
    // Unit vertex normals times 32767, three per sample (smooth fields only).
    std::vector<int16_t> vertex_normals;

    uint16_t at(int z, int x) const { return map[static_cast<size_t>(z) * (width + 1) + x]; }
    const HeightBlock& block(int bx, int bz) const { return blocks[static_cast<size_t>(bx) * block_rows + bz]; }
    Vector3 vertex_normal(int z, int x) const {
        const int16_t* n = &vertex_normals[3 * (static_cast<size_t>(z) * (width + 1) + x)];
        return {static_cast<double>(n[0]), static_cast<double>(n[1]), static_cast<double>(n[2])};
    }
};

// The height of grid sample (x, z) for x < width, z < height; the grid's
// last row and column repeat the ones before them.
using HeightSample = std::function<uint16_t(int x, int z)>;

// Builds the grid from the samples: heights, block ranges and, for a smooth
// field, the vertex normals (with a progress dot on the standard error
// stream of `dots`, when given, every block row). `samples_read`, when
// given, runs once every sample has been taken, before the normals are
// computed, so the source of the samples can be released early. Running out
// of memory ends the run.
std::shared_ptr<const HeightFieldGrid> build_height_field_grid(int width, int height, const HeightSample& sample,
                                                               bool smooth,
                                                               const std::function<void()>& samples_read = {},
                                                               Host* dots = nullptr);

class HeightField : public SceneObject, public ShapeKeywordTarget {
public:
    // Creation defaults: identity transform, empty grid box, no grid.
    HeightField();

    // Outside a CSG the walk stops at the first cell that is hit; as a CSG
    // child (ObjectFlag::in_csg) every hit along the ray is reported.
    bool all_intersections(const Ray& ray, IStack& stack, TraceContext& ctx) const override;
    bool inside(const Vector3& point, TraceContext& ctx) const override;
    Vector3 normal(const Vector3& point, TraceContext& ctx) const override;
    // Shares the grid; the transform and the grid box are the copy's own.
    ObjectPtr copy() const override;
    void transform(const Transform& t) override;
    void invert() override;

    // "water_level" (in height units) raises the bottom of the grid box;
    // "smooth" asks for vertex normals when the grid is built.
    void set_water_level(double level) override;
    void set_smooth() override { smooth = 1; }

    // Sets the grid box for a picture of the given extent in samples,
    // (1, water level, 1) .. (x_extent - 2, 65536, z_extent - 2), and
    // composes the scaling by (1 / x_extent, 1 / 65536, 1 / z_extent) that
    // puts the grid into the unit cube.
    void set_grid_space(double x_extent, double z_extent);
    // Takes the grid; the object's box stays as it is.
    void set_grid(std::shared_ptr<const HeightFieldGrid> g);

    std::unique_ptr<Transform> trans;  // grid space to object space
    Vector3 box_lower;                 // grid-space box rays are clipped to
    Vector3 box_upper;
    std::shared_ptr<const HeightFieldGrid> grid;
    int inverted = 0;
    int smooth = 0;

private:
    void update_object_box();
};

// A height field with the creation defaults ("height field" on out of memory).
std::unique_ptr<HeightField> create_height_field();

// The height of picture column x in grid row z (z 0 is the picture's
// bottom row): "gif" palette index x 256; "pot" the byte of the left half
// x 256 plus the byte at x + width in the right half; "tga" palette index
// x 256, or for true colour red x 256 + green; "png" as "tga", except that
// grey and 16-bit pictures give the 16-bit samples of their height plane.
uint16_t picture_height(const Image& image, int x, int z);

// Builds the field's grid from the picture read for it (the field's
// "smooth" decides whether vertex normals are made). The picture's rows are
// released as soon as every sample has been taken from them.
void build_height_field(HeightField& field, Image& image, Host* dots = nullptr);


}  // namespace orv
