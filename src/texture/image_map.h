#pragma once
// Looking up pictures: how a 3-D point lands on an image (planar, spherical,
// cylindrical and torus projections, "once"), the pixel lookup with and
// without interpolation, and the three features built on it: the image map
// pigment, the bump map normal and the material map's texture choice.
// Nothing here decodes or allocates; the picture is read-only.
#include "core/colour.h"
#include "core/vector.h"
#include "texture/image.h"

namespace orv {

struct Pigment;
struct NormalModifier;
struct Texture;

// Picture coordinates (u across, v down from the top row) of a point.
// False when the point is not mapped ("once" outside the unit square, or a
// degenerate projection). A mapped point that still falls outside the
// picture ends the run with "\nPicture index out of range\n".
bool map_image_point(const Vector3& point, const Image& image, double& u, double& v);

// Adds the picture's colour at (u, v) into result and returns the palette
// index (-1 for a true-colour picture without interpolation; 0 for an
// interpolation kind the image does not know, which adds nothing).
int image_lookup(const Image& image, double u, double v, Colour& result);

// Image map pigment at a point in pigment space: the picture's colour added
// into result, or result white and fully filtering where nothing is mapped.
void image_map_colour(const Vector3& point, const Pigment& pigment, Colour& result);

// Bump map at a point in pattern space: tilts the normal by the picture's
// brightness (or palette index) slopes, scaled by the modifier's amount.
void bump_map_normal(const Vector3& point, const NormalModifier& normal, Vector3& n);

// The texture of a material texture's list that its picture picks at a
// point (object space; the material texture's own transform applies).
const Texture* select_material(const Texture& material, const Vector3& point);

}  // namespace orv
