#pragma once
// A picture read for an image map, bump map, material map or height field,
// with the settings that say how 3-D points land on it. The format readers
// (imagefiles: targa_reader, gif_reader, iff_reader, dump_reader,
// png_reader) fill the picture; the
// scene parser fills the settings; while rays are traced it is read-only and
// shared by every copy of its pigment, normal or texture.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <functional>
#include <string>
#include <vector>

#include "core/flag_set.h"
#include "core/vector.h"
#include "platform/library_path.h"

namespace orv {

// One palette entry, each component 0..255.
struct ImageColour {
    uint16_t red = 0, green = 0, blue = 0, filter = 0;
};

// `map_type` values; any other is planar.
constexpr int PLANAR_MAP = 0;
constexpr int SPHERICAL_MAP = 1;
constexpr int CYLINDRICAL_MAP = 2;
constexpr int TORUS_MAP = 5;

// `file_type` values; a set of them is the file types a map allows.
enum class PictureType : unsigned {
    none = 0,
    gif = 1,
    pot = 2,
    dump = 4,
    iff = 8,
    tga = 16,
    png = 64,
};
template <> inline constexpr bool is_flag_enum<PictureType> = true;
using PictureTypes = FlagSet<PictureType>;

// `interpolate` values.
constexpr int NEAREST_PIXEL = 0;
constexpr int BILINEAR = 2;
constexpr int NORMALISED_DISTANCE = 4;

// The largest picture a reader accepts, in pixels (16384 x 4096). Sizes
// come from the file, so they are checked before anything is allocated.
constexpr int64_t MAX_PICTURE_PIXELS = int64_t{1} << 26;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

struct Image {
    int map_type = PLANAR_MAP;
    PictureType file_type = PictureType::none;
    int interpolate = NEAREST_PIXEL;
    int once = 0;        // 1: planar and cylindrical maps do not repeat
    int use_colour = 0;  // bump maps on palette pictures: 1 brightness, 0 index
    // Planar axis selection (positive: u, negative: v); for the torus map
    // x is the major radius.
    Vector3 gradient{1.0, -1.0, 0.0};

    double width_real = 0.0;
    double height_real = 0.0;
    int width = 0;
    int height = 0;
    int colour_map_size = 0;  // 0 for a true-colour picture
    std::vector<ImageColour> colour_map;

    // The rows, top row first: a palette picture keeps `width` index bytes
    // per row, a true-colour picture `width` red, then `width` green, then
    // `width` blue bytes. Rows start cleared (black, or index 0).
    std::unique_ptr<unsigned char[], FreeDeleter> pixels;

    // Planes only some pictures carry (PNG), one value per pixel, row by
    // row, top row first; empty otherwise. `filter_plane`: the filter of a
    // true-colour pixel (from an alpha channel: 255 - alpha). `height_plane`:
    // 16-bit samples for height fields, from grey or 16-bit pictures.
    std::vector<unsigned char> filter_plane;
    std::vector<uint16_t> height_plane;

    bool has_palette() const { return colour_map_size > 0; }
    size_t row_bytes() const { return static_cast<size_t>(width) * (has_palette() ? 1 : 3); }
    unsigned char* row(int r) { return pixels.get() + static_cast<size_t>(r) * row_bytes(); }
    const unsigned char* row(int r) const { return pixels.get() + static_cast<size_t>(r) * row_bytes(); }
    size_t pixel_index(int column, int r) const { return static_cast<size_t>(r) * width + column; }
};

using ImagePtr = std::shared_ptr<Image>;

// A new image with the defaults above ("image file" on out of memory).
ImagePtr create_image();

// What a picture reader is handed besides the name: how the run finds and
// records the files it reads, and how it looks for a user stop (every
// buffer of a picture of any size is a chance to stop; none: no polling).
struct PictureAccess {
    FileSearch files;
    std::function<void()> poll_stop;
};

// The picture readers by file type. They live in imagefiles, above the scene
// parser that calls them; the driver hands the table to the scene reader.
// A reader fills the picture of the image from the named file and ends the
// run on every error (RunFailure).
using PictureReader = void (*)(Image& image, const std::string& name, const PictureAccess& access);
struct PictureReaders {
    PictureReader gif = nullptr;  // "gif" and "pot"
    PictureReader dump = nullptr;
    PictureReader iff = nullptr;
    PictureReader tga = nullptr;
    PictureReader png = nullptr;
};

// Sets the size and allocates cleared rows: palette rows when the image has
// a colour map (colour_map_size > 0), else true-colour rows. False, with
// nothing allocated, for a negative size or one beyond MAX_PICTURE_PIXELS,
// or when memory runs out.
bool allocate_picture(Image& image, int width, int height);

}  // namespace orv
