#include "texture/image_map.h"

#include <algorithm>
#include <cmath>

#include "core/run_exit.h"
#include "platform/host.h"
#include "texture/normal.h"
#include "texture/pigment.h"
#include "texture/texture.h"

namespace orv {

namespace {

constexpr double TWO_PI = 6.283185307179586476925286766559;

// The angle around the y axis of (x, z), 0 towards +x, growing towards -z
// after half a turn.
double angle_around_y(double x, double z) {
    // Also catches x = z = 0, where r would be 0 and the division below would fail; that point
    // gets half a turn.
    if (z == 0.0) return x > 0.0 ? 0.0 : M_PI;
    const double r = std::sqrt(x * x + z * z);
    // Rounding can push the ratio just past 1, where acos gives no number. acos covers only half a
    // turn, so negative z takes the other half: (0, 1) gives a quarter turn, (0, -1) three
    // quarters.
    const double theta = std::acos(std::clamp(x / r, -1.0, 1.0));
    return z < 0.0 ? TWO_PI - theta : theta;
}

// Once into the picture in each direction.
void wrap_once(double& c, double size) {
    // With size 10, -1 becomes 9 and 11 becomes 1, but 25 only becomes 15, so callers must stay
    // within one size of the picture.
    if (c < 0.0)
        c += size;
    else if (c >= size)
        c -= size;
}

[[noreturn]] void picture_index_out_of_range() { end_run_with_output_text("\nPicture index out of range\n"); }

// The projection: u across, v up, in pixels.
bool project(const Vector3& p, const Image& image, double& u, double& v) {
    const double width = image.width;
    const double height = image.height;
    // A planar map whose gradient leaves out a direction keeps 0 for that coordinate.
    u = v = 0.0;
    switch (image.map_type) {
        case SPHERICAL_MAP: {
            const double len = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
            if (len == 0.0) return false;
            const double x = p.x / len, z = p.z / len;
            u = (x == 0.0 && z == 0.0) ? 0.0 : angle_around_y(x, z) / TWO_PI * width;
            // asin runs from minus to plus a quarter turn, so v spans the height, and y = 0 lands
            // in the middle.
            v = (std::asin(std::clamp(p.y / len, -1.0, 1.0)) / M_PI + 0.5) * height;
            return true;
        }
        case CYLINDRICAL_MAP:
            if (image.once && (p.y < 0.0 || p.y > 1.0)) return false;
            // A negative y leaves v negative here; map_image_point wraps it after the flip.
            v = std::fmod(p.y * height, height);
            if (p.x == 0.0 && p.z == 0.0) return false;
            u = angle_around_y(p.x, p.z) / TWO_PI * width;
            return true;
        case TORUS_MAP: {
            const double major = image.gradient.x;
            const double r = std::sqrt(p.x * p.x + p.z * p.z);
            if (r == 0.0) return false;
            u = angle_around_y(p.x, p.z) / TWO_PI * width;
            const double f = r - major;
            // At the tube's centre line the angle is not a number, which the
            // range test below reports.
            double phi = std::acos(std::clamp(-f / std::sqrt(f * f + p.y * p.y), -1.0, 1.0));
            // v starts on the side of the tube facing the hole and runs underneath first. With
            // major radius 1, r = 1 and y = -0.5 give a quarter of the height, r = 1.5 and y = 0
            // give half, and r = 1 and y = 0.5 give three quarters.
            if (p.y > 0.0) phi = TWO_PI - phi;
            v = phi / TWO_PI * height;
            return true;
        }
        default: {
            const double c[3] = {p.x, p.y, p.z};
            const double g[3] = {image.gradient.x, image.gradient.y, image.gradient.z};
            // With the default gradient (1, -1, 0), x drives u, y drives v and z is ignored. At
            // width 100, x = 2.25 gives 225 and wraps to 25. If two axes have the same sign, the
            // later one wins.
            for (int axis = 0; axis < 3; ++axis) {
                if (g[axis] == 0.0) continue;
                if (image.once && (c[axis] < 0.0 || c[axis] > 1.0)) return false;
                if (g[axis] > 0.0)
                    u = std::fmod(c[axis] * width, width);
                else
                    v = std::fmod(c[axis] * height, height);
            }
            return true;
        }
    }
}

// The nearest pixel's colour added into result; its palette index, or -1.
int nearest_pixel(const Image& image, double u, double v, Colour& result) {
    // Blending asks for neighbours one pixel past an edge; wrapping makes row -1 the last row, so
    // the blend continues across the picture's border.
    wrap_once(u, image.width);
    wrap_once(v, image.height);
    // Callers keep (u, v) within one picture size of the picture; anything
    // else (not a number among it) lands on the nearest edge.
    int column = u >= 0.0 ? (u < image.width ? static_cast<int>(u) : image.width - 1) : 0;
    int row = v >= 0.0 ? (v < image.height ? static_cast<int>(v) : image.height - 1) : 0;
    const unsigned char* pixels = image.row(row);
    if (image.has_palette()) {
        const int index = pixels[column];
        // An index beyond the palette adds no colour but is still answered to the caller.
        if (index < image.colour_map_size && static_cast<size_t>(index) < image.colour_map.size()) {
            const ImageColour& c = image.colour_map[static_cast<size_t>(index)];
            result.red += c.red / 255.0;
            result.green += c.green / 255.0;
            result.blue += c.blue / 255.0;
            result.filter += c.filter / 255.0;
        }
        return index;
    }
    result.red += pixels[column] / 255.0;
    result.green += pixels[image.width + column] / 255.0;
    result.blue += pixels[2 * image.width + column] / 255.0;
    // The filter plane holds one value per pixel for the whole picture, so it needs the full pixel
    // index instead of the column within a row.
    if (!image.filter_plane.empty()) result.filter += image.filter_plane[image.pixel_index(column, row)] / 255.0;
    return -1;
}

}  // namespace

bool map_image_point(const Vector3& point, const Image& image, double& u, double& v) {
    if (!project(point, image, u, v)) return false;
    const double width = image.width;
    const double height = image.height;
    u += 0.001;
    // Without this nudge, v = 0 would flip to exactly the height and wrap to the top row; at
    // height 100 it now gives 99.999, the bottom row.
    v += 0.001;
    v = height - v;  // rows count from the top
    wrap_once(u, width);
    wrap_once(v, height);
    // A coordinate that is not a number fails these comparisons too, and so ends the run.
    if (u >= 0.0 && u < width && v >= 0.0 && v < height) return true;
    picture_index_out_of_range();
}

int image_lookup(const Image& image, double u, double v, Colour& result) {
    if (image.width <= 0 || image.height <= 0 || !image.pixels) return -1;
    if (image.interpolate == NEAREST_PIXEL) return nearest_pixel(image, u, v, result);
    if (image.interpolate != BILINEAR && image.interpolate != NORMALISED_DISTANCE) return 0;

    // The four neighbours (column and row offsets), in the order each kind
    // weighs them.
    static constexpr int bilinear_neighbours[4][2] = {{1, 0}, {0, 0}, {1, -1}, {0, -1}};
    static constexpr int distance_neighbours[4][2] = {{0, -1}, {1, -1}, {0, 0}, {1, 0}};
    const bool bilinear = image.interpolate == BILINEAR;
    const auto& neighbours = bilinear ? bilinear_neighbours : distance_neighbours;

    const double iu = std::trunc(u), iv = std::trunc(v);
    const double fu = u - iu, fv = v - iv;
    // Red, green, blue, filter and the palette index of each neighbour.
    double w[4][5];
    // Each neighbour starts from a fresh colour because nearest_pixel adds to what it is given.
    for (int k = 0; k < 4; ++k) {
        Colour c;
        w[k][4] = nearest_pixel(image, iu + neighbours[k][0], iv + neighbours[k][1], c);
        w[k][0] = c.red;
        w[k][1] = c.green;
        w[k][2] = c.blue;
        w[k][3] = c.filter;
    }

    // Squared distances to the neighbours in the order of distance_neighbours: the row above lies
    // at fv = 0 and the current row at fv = 1. Only d0 can be exactly 0, when both fractions are,
    // and the loop handles that case before dividing.
    const double d0 = fu * fu + fv * fv, d1 = (1 - fu) * (1 - fu) + fv * fv;
    const double d2 = (1 - fv) * (1 - fv) + fu * fu, d3 = (1 - fu) * (1 - fu) + (1 - fv) * (1 - fv);
    double value[5];
    // For u = 10.25 and v = 20.75 the bilinear weights are 0.5625 for pixel (10, 20), 0.1875 for
    // (11, 20), 0.1875 for (10, 19) and 0.0625 for (11, 19), which sum to 1. The palette index is
    // blended like a colour channel.
    for (int i = 0; i < 5; ++i) {
        if (fu == 0.0 && fv == 0.0)  // exactly on a pixel: the first neighbour alone
            value[i] = w[0][i];
        else if (bilinear)
            value[i] = (1 - fu) * fv * w[1][i] + fu * fv * w[0][i] + fu * (1 - fv) * w[2][i] +
                       (1 - fu) * (1 - fv) * w[3][i];
        else
            value[i] = (w[0][i] / d0 + w[1][i] / d1 + w[2][i] / d2 + w[3][i] / d3) /
                       (1 / d0 + 1 / d1 + 1 / d2 + 1 / d3);
    }
    // The interpolated colour is added as a whole.
    result += Colour(value[0], value[1], value[2], value[3]);
    // Indices lie within -1..255; distances too small to square leave a
    // weight that is not a number, and index 0.
    const double index = std::trunc(value[4] + 0.5);
    // Converting a value that is not finite to int is undefined, hence the test. True-colour
    // neighbours all carry -1, which rounds to 0 here, while the nearest-pixel path answers -1.
    return std::isfinite(index) ? static_cast<int>(index) : 0;
}

void image_map_colour(const Vector3& point, const Pigment& pigment, Colour& result) {
    const Image* image = pigment.image.get();
    double u, v;
    if (!image || !map_image_point(point, *image, u, v)) {
        // A miss overwrites the caller's colour, whereas a hit adds to it.
        result = Colour(1.0, 1.0, 1.0, 1.0);
        return;
    }
    image_lookup(*image, u, v, result);
}

void bump_map_normal(const Vector3& point, const NormalModifier& normal, Vector3& n) {
    const Image* image = normal.image.get();
    double u, v;
    // A miss leaves the normal unchanged.
    if (!image || !map_image_point(point, *image, u, v)) return;

    const double width = image->width, height = image->height;
    Colour c[3];
    int index[3];
    // Three heights are sampled: at the point, and one row further down, one column to either
    // side.
    index[0] = image_lookup(*image, u, v, c[0]);
    double u1 = u - 1.0, v1 = v + 1.0;
    wrap_once(u1, width);
    wrap_once(v1, height);
    index[1] = image_lookup(*image, u1, v1, c[1]);
    // Counted from the wrapped u1, this is one column right of u: at width 10, u = 0.5 gives u1 =
    // 9.5, then 11.5, which wraps to 1.5.
    double u2 = u1 + 2.0;
    wrap_once(u2, width);
    index[2] = image_lookup(*image, u2, v1, c[2]);

    const double a = normal.amount;
    double h[3];
    // Brightness stays within about 0 to 1 while an index can reach 255, so the same amount gives
    // far steeper bumps from indices.
    for (int k = 0; k < 3; ++k)
        h[k] = (!image->has_palette() || image->use_colour)
                   ? (0.229 * c[k].red + 0.587 * c[k].green + 0.114 * c[k].blue) * a
                   : index[k] * a;

    // Equal heights give (0, 1, 0), which leaves the normal's direction alone. The middle 1 also
    // keeps the length at 1 or more, so the division cannot fail.
    const Vector3 local(h[1] - h[2], 1.0, h[0] - h[1]);
    const Vector3 l = local / length(local);

    Vector3 t(-n.z, 0.0, n.x);  // n x (0, 1, 0)
    // For a normal along y the cross product vanishes, so the x axis stands in as the tangent. The
    // comparison with 1 expects n to have unit length.
    if (length(t) < 1e-9) {
        n = std::fabs(n.y - 1.0) < 0.001 ? Vector3(0.0, 1.0, 0.0) : Vector3(0.0, -1.0, 0.0);
        t = Vector3(1.0, 0.0, 0.0);
    }
    t = normalize(t);
    const Vector3 s = normalize(cross(t, n));
    // t, n and s form a perpendicular frame, with the local y axis along the old normal.
    n = normalize(t * l.x + n * l.y + s * l.z);
}

const Texture* select_material(const Texture& material, const Vector3& point) {
    const Texture* first = material.materials.get();
    const Image* image = material.material_image.get();
    if (!first || !image) return first;

    // The picture is looked up in the material's own space, so its transform is undone first.
    const Vector3 p = material.transform ? inverse_transform_point(point, *material.transform) : point;
    int k = 0;
    double u, v;
    if (map_image_point(p, *image, u, v)) {
        Colour c;
        const int index = image_lookup(*image, u, v, c);
        // A true-colour picture selects by its red byte, scaled back to 0 to 255.
        k = image->has_palette() ? index : static_cast<int>(c.red * 255.0);
    }
    const int count = material.material_count;
    if (count > 0 && k > count) k %= count;
    // image_lookup answers -1 for an image without pixels, which selects the first texture, as a
    // miss does.
    if (k < 0) k = 0;
    const Texture* t = first;
    // The walk stops at the end of the list, so a large k yields the last texture, not null. The
    // pointer answered belongs to the material's list.
    for (int i = 0; i < k && t->next_material; ++i) t = t->next_material.get();
    return t;
}

}  // namespace orv
