#pragma once
// What each process of a cluster run read, reduced to a few numbers that
// process 0 compares with its own before any row is traced.
#include <cstdint>
#include <string>
#include <vector>

namespace orv {

struct SceneChecksum {
    std::uint64_t hash = 0;
    long files = 0;
    bool operator==(const SceneChecksum&) const = default;
};

// A 64-bit FNV-1a hash over the contents of the files in order (each one's
// length included, so moving bytes from one file to the next changes it);
// a file that cannot be read any more counts with a mark of its own.
SceneChecksum checksum_files(const std::vector<std::string>& files);

}  // namespace orv
