#include "driver/library_path.h"

#include <algorithm>

#include "driver/run_context.h"

namespace orv {
namespace {

// Scene files and option files written for other systems separate
// directories with "\".
std::string with_slashes(std::string text) {
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

}  // namespace

FilePtr open_library_file(const std::string& name, const char* mode) {
    const std::string file = with_slashes(name);
    if (FilePtr f{std::fopen(file.c_str(), mode)}) return f;
    if (!run_in_progress()) return nullptr;
    for (const std::string& path : current_run().options.Library_Paths) {
        if (path.empty()) continue;  // the name as written was tried first
        std::string joined = with_slashes(path);
        if (joined.back() != '/') joined += '/';
        joined += file;
        if (FilePtr f{std::fopen(joined.c_str(), mode)}) return f;
    }
    return nullptr;
}

}  // namespace orv
