#include "driver/library_path.h"

#include <sys/stat.h>

#include <algorithm>
#include <utility>

#include "driver/run_context.h"

namespace orv {
namespace {

// Scene files and option files written for other systems separate
// directories with "\".
std::string with_slashes(std::string text) {
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

// The open stream's own file is examined, not the name, so that what is
// read is what was checked. A directory opens for reading but reads as
// empty; a device such as /dev/zero never ends.
bool is_kind(const struct stat& st, FileKind kind) {
    if (kind == FileKind::regular) return S_ISREG(st.st_mode);
    return !S_ISDIR(st.st_mode) && !S_ISCHR(st.st_mode) && !S_ISBLK(st.st_mode);
}

// The name is looked at before it is opened (opening a pipe that is not
// wanted would wait for a writer), and the open stream again after.
FilePtr open_as(const std::string& file, const char* mode, FileKind kind) {
    struct stat st {};
    if (kind != FileKind::any && ::stat(file.c_str(), &st) == 0 && !is_kind(st, kind)) return nullptr;
    FilePtr f{std::fopen(file.c_str(), mode)};
    if (f && kind != FileKind::any && (::fstat(::fileno(f.get()), &st) != 0 || !is_kind(st, kind))) f.reset();
    return f;
}

// The run keeps the regular files it opened in order (a program rendering on
// several processes compares what each one read).
FilePtr kept_in_run(FilePtr f, const std::string& file) {
    struct stat st {};
    if (f && run_in_progress() && ::fstat(::fileno(f.get()), &st) == 0 && S_ISREG(st.st_mode))
        current_run().files_read.push_back(file);
    return f;
}

}  // namespace

FilePtr open_library_file(const std::string& name, const char* mode, FileKind kind) {
    const std::string file = with_slashes(name);
    if (FilePtr f = open_as(file, mode, kind)) return kept_in_run(std::move(f), file);
    if (!run_in_progress()) return nullptr;
    for (const std::string& path : current_run().options.Library_Paths) {
        if (path.empty()) continue;  // the name as written was tried first
        std::string joined = with_slashes(path);
        if (joined.back() != '/') joined += '/';
        joined += file;
        if (FilePtr f = open_as(joined, mode, kind)) return kept_in_run(std::move(f), joined);
    }
    return nullptr;
}

}  // namespace orv
