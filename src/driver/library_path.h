#pragma once
// Opening files by name, then along the library paths of the options.
#include <cstdio>
#include <memory>
#include <string>

namespace orv {

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// The name as written first, then each library path joined with "/" (a "\"
// written in the name or the path is taken as a separator too); the first
// stream that opens, or null.
FilePtr open_library_file(const std::string& name, const char* mode);

}  // namespace orv
