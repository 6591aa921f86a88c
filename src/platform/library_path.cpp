#include "platform/library_path.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>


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

FilePtr kept(FilePtr f, const std::string& file, std::vector<std::string>* files_read) {
    struct stat st {};
    if (f && files_read && ::fstat(::fileno(f.get()), &st) == 0 && S_ISREG(st.st_mode)) files_read->push_back(file);
    return f;
}

}  // namespace

FilePtr FileSearch::open(const std::string& name, const char* mode, FileKind kind) const {
    const std::string file = with_slashes(name);
    if (FilePtr f = open_as(file, mode, kind)) return kept(std::move(f), file, files_read);
    if (!library_paths) return nullptr;
    for (const std::string& path : *library_paths) {
        if (path.empty()) continue;  // the name as written was tried first
        std::string joined = with_slashes(path);
        if (joined.back() != '/') joined += '/';
        joined += file;
        if (FilePtr f = open_as(joined, mode, kind)) return kept(std::move(f), joined, files_read);
    }
    return nullptr;
}

std::string open_failure_reason(const std::string& name) {
    const std::string file = with_slashes(name);
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return std::strerror(errno);
    if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "Is a device, not a file";
    FilePtr f{std::fopen(file.c_str(), "r")};
    if (!f) return std::strerror(errno);
    return "Cannot be read";
}

}  // namespace orv
