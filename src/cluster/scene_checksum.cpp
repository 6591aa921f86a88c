/*
 * Folds the bytes of the named files, in list order, into one running hash and counts the files,
 * so a change of order or content shows up in the result.
 */
#include "cluster/scene_checksum.h"

#include <fstream>

namespace orv {
namespace {

constexpr std::uint64_t FNV_OFFSET = 14695981039346656037ull;
constexpr std::uint64_t FNV_PRIME = 1099511628211ull;

void mix(std::uint64_t& hash, unsigned char byte) {
    hash ^= byte;
    hash *= FNV_PRIME;
}

void mix_number(std::uint64_t& hash, std::uint64_t n) {
    // Low byte first by shifting, so the result does not depend on the machine's byte order.
    for (int i = 0; i < 8; ++i) mix(hash, static_cast<unsigned char>(n >> (8 * i)));
}

}  // namespace

SceneChecksum checksum_files(const std::vector<std::string>& files) {
    SceneChecksum sum;
    sum.hash = FNV_OFFSET;
    for (const std::string& name : files) {
        std::ifstream in(name, std::ios::binary);
        if (!in) {
            mix_number(sum.hash, ~0ull);
        } else {
            std::uint64_t length = 0;
            char buffer[65536];
            // The last, short read fails but still delivers bytes: of 70000, the second read gets
            // 4464, kept by the gcount test.
            while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
                const std::streamsize got = in.gcount();
                for (std::streamsize i = 0; i < got; ++i) mix(sum.hash, static_cast<unsigned char>(buffer[i]));
                length += static_cast<std::uint64_t>(got);
                if (!in) break;
            }
            mix_number(sum.hash, length);
        }
        ++sum.files;
    }
    return sum;
}

}  // namespace orv
