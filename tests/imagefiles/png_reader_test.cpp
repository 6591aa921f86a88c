// The PNG picture reader on the committed fixtures (every colour type, the
// values stated in make_png_fixtures.py), and on cut, damaged and hostile
// files.
#include <gtest/gtest.h>

#include <zlib.h>

#include "imagefiles/picture_fixtures.h"
#include "imagefiles/png_reader.h"
#include "support/recording_host.h"

namespace orv {
namespace {

using namespace testing;

struct PngCase {
    const char* file;
    int width, height;
    bool palette;
    std::vector<RgbValue> pixels;   // top row first, through the palette
    std::vector<int> filters;       // per pixel (palette entries or the filter plane); empty: all 0
    std::vector<int> heights;       // the 16-bit height plane; empty: the picture has none
};

const PngCase CASES[] = {
    {"png_rgb.png", 3, 2, false,
     {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {10, 20, 30}, {200, 100, 50}, {255, 255, 255}}, {}, {}},
    {"png_rgba.png", 3, 2, false,
     {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {10, 20, 30}, {200, 100, 50}, {255, 255, 255}},
     {0, 127, 255, 255, 191, 0}, {}},
    // 16-bit samples round to the nearest byte; heights keep red's 16 bits.
    {"png_rgb16.png", 2, 1, false, {{18, 128, 255}, {1, 1, 127}}, {}, {0x1234, 0x00FF}},
    {"png_grey.png", 3, 2, false,
     {{0, 0, 0}, {17, 17, 17}, {128, 128, 128}, {200, 200, 200}, {254, 254, 254}, {255, 255, 255}}, {},
     {0, 17 * 257, 128 * 257, 200 * 257, 254 * 257, 65535}},
    {"png_grey16.png", 3, 2, false,
     {{0, 0, 0}, {1, 1, 1}, {18, 18, 18}, {128, 128, 128}, {254, 254, 254}, {255, 255, 255}}, {},
     {0, 258, 4660, 32768, 65280, 65535}},
    {"png_grey2.png", 4, 1, false, {{0, 0, 0}, {85, 85, 85}, {170, 170, 170}, {255, 255, 255}}, {},
     {0, 85 * 257, 170 * 257, 65535}},
    {"png_grey_alpha.png", 2, 1, false, {{40, 40, 40}, {90, 90, 90}}, {0, 200}, {40 * 257, 90 * 257}},
    {"png_grey_trns.png", 2, 1, false, {{100, 100, 100}, {101, 101, 101}}, {255, 0}, {100 * 257, 101 * 257}},
    {"png_palette.png", 3, 2, true,
     {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {10, 20, 30}, {200, 100, 50}, {255, 255, 255}}, {}, {}},
    {"png_palette4.png", 3, 2, true,
     {{255, 255, 255}, {200, 100, 50}, {10, 20, 30}, {0, 0, 255}, {0, 255, 0}, {255, 0, 0}}, {}, {}},
    {"png_palette_alpha.png", 3, 2, true,
     {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {10, 20, 30}, {200, 100, 50}, {255, 255, 255}},
     {255, 127, 0, 0, 0, 0}, {}},
};

int filter_of(const Image& image, int x, int y) {
    if (image.has_palette()) return image.colour_map.at(image.row(y)[x]).filter;
    return image.filter_plane.empty() ? 0 : image.filter_plane.at(image.pixel_index(x, y));
}

class PngReader : public ::testing::Test {
protected:
    RecordingProgram host;
    ScratchDir dir;
};

TEST_F(PngReader, EveryColourTypeReadsItsStatedValues) {
    for (const PngCase& c : CASES) {
        Image image;
        ASSERT_EQ(read_picture(read_png_image, image, fixture(c.file), host), -1) << c.file << host.err << host.log;
        ASSERT_EQ(image.width, c.width) << c.file;
        ASSERT_EQ(image.height, c.height) << c.file;
        EXPECT_EQ(image.width_real, c.width) << c.file;
        EXPECT_EQ(image.has_palette(), c.palette) << c.file;
        if (c.palette) EXPECT_EQ(image.colour_map_size, 6) << c.file;
        EXPECT_EQ(pixels_of(image), c.pixels) << c.file;
        EXPECT_EQ(std::vector<int>(image.height_plane.begin(), image.height_plane.end()), c.heights) << c.file;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const size_t i = static_cast<size_t>(y * c.width + x);
                EXPECT_EQ(filter_of(image, x, y), c.filters.empty() ? 0 : c.filters[i]) << c.file << " " << i;
            }
    }
}

TEST_F(PngReader, InterlacedPictureReadsAsItsRows) {
    Image image;
    ASSERT_EQ(read_picture(read_png_image, image, fixture("png_rgb_interlaced.png"), host), -1) << host.err;
    ASSERT_EQ(image.width, 9);
    ASSERT_EQ(image.height, 7);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) EXPECT_EQ(pixel_of(image, x, y), (RgbValue{x * 28, y * 36, (x + y) * 10}));
}

// The chunks of a PNG file, to damage them with correct checksums so that
// libpng reads the damaged data instead of stopping at the checksum.
struct Chunk {
    size_t start;  // the length field
    uint32_t length;
};

std::vector<Chunk> chunks_of(const Bytes& b) {
    std::vector<Chunk> out;
    for (size_t i = 8; i + 12 <= b.size();) {
        const uint32_t n = (uint32_t{b[i]} << 24) | (uint32_t{b[i + 1]} << 16) | (uint32_t{b[i + 2]} << 8) | b[i + 3];
        if (i + 12 + n > b.size()) break;
        out.push_back({i, n});
        i += 12 + n;
    }
    return out;
}

void fix_checksums(Bytes& b) {
    for (const Chunk& c : chunks_of(b)) {
        const uLong crc = crc32(0, b.data() + c.start + 4, c.length + 4);
        for (int k = 0; k < 4; ++k) b[c.start + 8 + c.length + k] = static_cast<unsigned char>(crc >> (24 - 8 * k));
    }
}

// A cut copy fails with the premature-end message unless the cut spares
// every byte before the final IEND chunk, which the reader does not need.
TEST_F(PngReader, CutCopiesEndTheRunNamingTheFile) {
    for (const char* file : {"png_rgb.png", "png_palette_alpha.png", "png_grey16.png", "png_rgb_interlaced.png"}) {
        const Bytes bytes = read_bytes(fixture(file));
        const size_t iend = chunks_of(bytes).back().start;
        const std::string name = dir.file("cut.png");
        for (size_t n = 0; n < bytes.size(); ++n) {
            write_bytes(name, Bytes(bytes.begin(), bytes.begin() + static_cast<long>(n)));
            host.clear_records();
            Image image;
            const int code = read_picture(read_png_image, image, name, host);
            if (n >= iend) {
                EXPECT_EQ(code, -1) << file << " cut at " << n;
                continue;
            }
            ASSERT_EQ(code, 1) << file << " cut at " << n;
            EXPECT_EQ(host.err, "Premature EOF in image file: " + name + "\n") << file << " cut at " << n;
        }
    }
}

// Overwritten bytes, with and without the chunk checksums made right again:
// the run ends with a message naming the file, or the picture reads with
// its full size; never a crash or a read out of bounds (the sanitizer
// build's check).
TEST_F(PngReader, DamagedCopiesEndCleanly) {
    const std::string name = dir.file("bad.png");
    for (const char* file : {"png_rgba.png", "png_palette4.png", "png_grey16.png", "png_rgb_interlaced.png"}) {
        const Bytes bytes = read_bytes(fixture(file));
        int ended = 0;
        for (uint32_t seed = 0; seed < 300; ++seed) {
            Bytes damaged = corrupted(bytes, seed, 1 + static_cast<int>(seed % 3));
            if (seed % 2) fix_checksums(damaged);
            write_bytes(name, damaged);
            host.clear_records();
            Image image;
            const int code = read_picture(read_png_image, image, name, host);
            ASSERT_TRUE(code == -1 || code == 1) << file << " seed " << seed;
            if (code == 1) {
                ++ended;
                EXPECT_NE((host.err + host.log).find(name), std::string::npos) << file << " seed " << seed;
            } else {
                ASSERT_TRUE(image.pixels);
                if (image.has_palette()) EXPECT_EQ(image.colour_map.size(), static_cast<size_t>(image.colour_map_size));
            }
        }
        EXPECT_GT(ended, 100) << file;
    }
}

// An IHDR chunk of the given size, the rest of png_rgb.png after it.
Bytes with_size(uint32_t width, uint32_t height) {
    Bytes b = read_bytes(fixture("png_rgb.png"));
    for (int k = 0; k < 4; ++k) {
        b[16 + k] = static_cast<unsigned char>(width >> (24 - 8 * k));
        b[20 + k] = static_cast<unsigned char>(height >> (24 - 8 * k));
    }
    fix_checksums(b);
    return b;
}

TEST_F(PngReader, HostileHeadersEndTheRunBeforeAnythingIsAllocated) {
    const std::string name = dir.file("big.png");
    const struct {
        uint32_t width, height;
        std::string log, err;
    } cases[] = {
        {20000, 20000, "Cannot allocate memory for image: " + name + "\n", ""},  // within libpng's limits
        // within the picture size limit, but far more than the file holds
        {8000, 8000, "", "Premature EOF in image file: " + name + "\n"},
        {0, 2, "", "Bad PNG file " + name + ": Invalid IHDR data\n"},
        {0x7FFFFFFF, 1, "", "Bad PNG file " + name + ": Invalid IHDR data\n"},
    };
    for (const auto& c : cases) {
        write_bytes(name, with_size(c.width, c.height));
        host.clear_records();
        Image image;
        EXPECT_EQ(read_picture(read_png_image, image, name, host), 1) << c.width;
        EXPECT_EQ(host.log, c.log) << c.width;
        EXPECT_EQ(host.err, c.err) << c.width;
        EXPECT_FALSE(image.pixels);
    }
}

TEST_F(PngReader, OtherFilesAreRefusedByName) {
    host.clear_records();
    Image image;
    EXPECT_EQ(read_picture(read_png_image, image, "nowhere.png", host), 1);
    EXPECT_EQ(host.log, "Cannot open PNG file nowhere.png: No such file or directory\n");

    host.clear_records();
    const std::string tga = fixture("tc_top_down.tga");
    EXPECT_EQ(read_picture(read_png_image, image, tga, host), 1);
    EXPECT_EQ(host.err, "Bad PNG file " + tga + ": Not a PNG file\n");
}

}  // namespace
}  // namespace orv
