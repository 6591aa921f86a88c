// Reading a 2048 x 2048 picture of each format, and the rays per second of
// a render whose every pixel looks up an image map.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "driver/tracer_main.h"
#include "imagefiles/dump_output.h"
#include "imagefiles/dump_reader.h"
#include "imagefiles/gif_reader.h"
#include "imagefiles/iff_reader.h"
#include "imagefiles/targa_reader.h"
#include "platform/host.h"

namespace orv {
namespace {

constexpr int SIDE = 2048;
using Bytes = std::vector<unsigned char>;

class QuietHost : public Host {
public:
    void log_message(std::string_view) override {}
    void write_stdout(std::string_view) override {}
    void write_stderr(std::string_view) override {}
};

std::string scratch(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("orvane-image-bench-" + name)).string();
}

void write_file(const std::string& name, const Bytes& bytes) {
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// A picture with smooth gradients and sharp edges, as photographs and
// drawings have: 64 colours (palette formats) or their true colours.
int index_at(int x, int y) { return ((x / 37) ^ (y / 53)) % 8 * 8 + (x + y) / 512 % 8; }
unsigned char red_of(int i) { return static_cast<unsigned char>(i * 4); }
unsigned char green_of(int i) { return static_cast<unsigned char>(255 - i * 3); }
unsigned char blue_of(int i) { return static_cast<unsigned char>((i * 37) & 0xFF); }

void put16le(Bytes& b, int v) { b.insert(b.end(), {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)}); }
void put16be(Bytes& b, int v) { b.insert(b.end(), {static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)}); }
void put32be(Bytes& b, uint32_t v) {
    b.insert(b.end(), {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                       static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)});
}

Bytes targa(bool run_length) {
    Bytes b = {0, 0, static_cast<unsigned char>(run_length ? 10 : 2), 0, 0, 0, 0, 0, 0, 0, 0, 0};
    put16le(b, SIDE);
    put16le(b, SIDE);
    b.insert(b.end(), {24, 0x20});
    for (int y = 0; y < SIDE; ++y) {
        int x = 0;
        while (x < SIDE) {
            const int i = index_at(x, y);
            int n = 1;
            while (run_length && x + n < SIDE && n < 128 && index_at(x + n, y) == i) ++n;
            if (run_length) b.push_back(static_cast<unsigned char>(0x80 | (n - 1)));
            b.insert(b.end(), {blue_of(i), green_of(i), red_of(i)});
            x += n;
        }
    }
    return b;
}

// LZW with 12-bit codes and a clear code when the table is full.
Bytes gif() {
    Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
    put16le(b, SIDE);
    put16le(b, SIDE);
    b.insert(b.end(), {0xF7, 0, 0});  // 256-entry global table
    for (int i = 0; i < 256; ++i) b.insert(b.end(), {red_of(i), green_of(i), blue_of(i)});
    b.push_back(',');
    put16le(b, 0);
    put16le(b, 0);
    put16le(b, SIDE);
    put16le(b, SIDE);
    b.push_back(0);
    b.push_back(8);  // minimum code size

    Bytes data;
    uint32_t bits = 0;
    int count = 0, code_size = 9, next = 258;
    auto emit = [&](int code) {
        bits |= static_cast<uint32_t>(code) << count;
        count += code_size;
        while (count >= 8) {
            data.push_back(static_cast<unsigned char>(bits));
            bits >>= 8;
            count -= 8;
        }
    };
    std::vector<int> table(4096 * 256, -1);  // (prefix code, byte) -> code
    emit(256);
    int prefix = -1;
    for (int y = 0; y < SIDE; ++y)
        for (int x = 0; x < SIDE; ++x) {
            const int c = index_at(x, y);
            if (prefix < 0) {
                prefix = c;
                continue;
            }
            const int found = table[static_cast<size_t>(prefix) * 256 + c];
            if (found >= 0) {
                prefix = found;
                continue;
            }
            emit(prefix);
            if (next < 4096) {
                table[static_cast<size_t>(prefix) * 256 + c] = next++;
                if (next > (1 << code_size) && code_size < 12) ++code_size;
            } else {
                emit(256);
                std::fill(table.begin(), table.end(), -1);
                next = 258;
                code_size = 9;
            }
            prefix = c;
        }
    emit(prefix);
    emit(257);
    if (count > 0) data.push_back(static_cast<unsigned char>(bits));
    for (size_t i = 0; i < data.size(); i += 255) {
        const size_t n = std::min<size_t>(255, data.size() - i);
        b.push_back(static_cast<unsigned char>(n));
        b.insert(b.end(), data.begin() + static_cast<long>(i), data.begin() + static_cast<long>(i + n));
    }
    b.insert(b.end(), {0, ';'});
    return b;
}

// An 8-plane palette ILBM, ByteRun1-compressed (runs of equal bytes).
Bytes iff() {
    Bytes body;
    const int row_bytes = SIDE / 8;
    Bytes plane(static_cast<size_t>(row_bytes));
    for (int y = 0; y < SIDE; ++y)
        for (int p = 0; p < 8; ++p) {
            std::fill(plane.begin(), plane.end(), 0);
            for (int x = 0; x < SIDE; ++x)
                if (index_at(x, y) >> p & 1) plane[static_cast<size_t>(x / 8)] |= static_cast<unsigned char>(0x80 >> (x % 8));
            for (int i = 0; i < row_bytes;) {
                int n = 1;
                while (i + n < row_bytes && n < 128 && plane[i + n] == plane[i]) ++n;
                if (n > 1) {
                    body.insert(body.end(), {static_cast<unsigned char>(257 - n), plane[i]});
                } else {
                    body.insert(body.end(), {0, plane[i]});
                }
                i += n;
            }
        }
    Bytes b;
    auto chunk = [&](const char* id, const Bytes& data) {
        b.insert(b.end(), id, id + 4);
        put32be(b, static_cast<uint32_t>(data.size()));
        b.insert(b.end(), data.begin(), data.end());
        if (data.size() & 1) b.push_back(0);
    };
    Bytes header;
    put16be(header, SIDE);
    put16be(header, SIDE);
    header.insert(header.end(), {0, 0, 0, 0, 8, 0, 1, 0, 0, 0, 1, 1});
    put16be(header, SIDE);
    put16be(header, SIDE);
    Bytes cmap;
    for (int i = 0; i < 256; ++i) cmap.insert(cmap.end(), {red_of(i), green_of(i), blue_of(i)});
    b.insert(b.end(), {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'I', 'L', 'B', 'M'});
    chunk("BMHD", header);
    chunk("CMAP", cmap);
    chunk("BODY", body);
    return b;
}

void write_dump(const std::string& name) {
    DumpOutput dump;
    int w = SIDE, h = SIDE;
    dump.open(name, w, h, 1 << 20, OUTPUT_WRITE);
    std::vector<Colour> line(SIDE);
    for (int y = 0; y < SIDE; ++y) {
        for (int x = 0; x < SIDE; ++x) {
            const int i = index_at(x, y);
            line[x] = Colour(red_of(i) / 255.0, green_of(i) / 255.0, blue_of(i) / 255.0);
        }
        dump.write_line(line.data(), y);
    }
    dump.close();
}

using Reader = void (*)(Image&, const std::string&, const PictureAccess&);

void read_each_time(benchmark::State& state, Reader reader, const std::string& name) {
    for (auto _ : state) {
        Image image;
        reader(image, name, PictureAccess{});
        benchmark::DoNotOptimize(image.pixels.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::filesystem::file_size(name)));
    std::remove(name.c_str());
}

void BM_ReadTarga(benchmark::State& state) {
    const std::string name = scratch("plain.tga");
    write_file(name, targa(false));
    read_each_time(state, read_targa_image, name);
}
BENCHMARK(BM_ReadTarga)->Unit(benchmark::kMillisecond);

void BM_ReadTargaRunLength(benchmark::State& state) {
    const std::string name = scratch("rle.tga");
    write_file(name, targa(true));
    read_each_time(state, read_targa_image, name);
}
BENCHMARK(BM_ReadTargaRunLength)->Unit(benchmark::kMillisecond);

void BM_ReadGif(benchmark::State& state) {
    const std::string name = scratch("p.gif");
    write_file(name, gif());
    read_each_time(state, read_gif_image, name);
}
BENCHMARK(BM_ReadGif)->Unit(benchmark::kMillisecond);

void BM_ReadIff(benchmark::State& state) {
    const std::string name = scratch("p.iff");
    write_file(name, iff());
    read_each_time(state, read_iff_image, name);
}
BENCHMARK(BM_ReadIff)->Unit(benchmark::kMillisecond);

void BM_ReadDump(benchmark::State& state) {
    const std::string name = scratch("p.dis");
    write_dump(name);
    read_each_time(state, read_dump_image, name);
}
BENCHMARK(BM_ReadDump)->Unit(benchmark::kMillisecond);

// A 640 x 480 render with no output file: a sphere filling the view,
// spherical image map with bilinear interpolation, one light and shadows.
void BM_RenderImageMappedSphere(benchmark::State& state) {
    const std::string picture = scratch("map.tga");
    write_file(picture, targa(true));
    const std::string scene = scratch("map.orv");
    std::ofstream(scene) << "camera { location <0, 0, -3> look_at <0, 0, 0> }\n"
                            "light_source { <-5, 5, -5> colour red 1 green 1 blue 1 }\n"
                            "sphere { <0, 0, 0>, 1.5 pigment { image_map { tga \"" + picture +
                                "\" map_type 1 interpolate 2 } } finish { phong 0.5 } }\n";
    QuietHost quiet;
    PersistentSettings kept_settings;
    const std::string input = "+I" + scene;
    const char* argv[] = {"orvane", input.c_str(), "+W640", "+H480", "-F", "-D", nullptr};
    for (auto _ : state) benchmark::DoNotOptimize(run_tracer(quiet, kept_settings, 6, argv));
    state.counters["rays"] = benchmark::Counter(static_cast<double>(state.iterations()) * 640 * 480,
                                                benchmark::Counter::kIsRate);
    std::remove(scene.c_str());
    std::remove(picture.c_str());
}
BENCHMARK(BM_RenderImageMappedSphere)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv
