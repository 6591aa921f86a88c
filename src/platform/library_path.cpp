#include "platform/library_path.h"

#include <sys/stat.h>
#include <unistd.h>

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

FilePtr open_standard_input() {
    const int fd = ::dup(STDIN_FILENO);
    if (fd < 0) return nullptr;
    FilePtr f{::fdopen(fd, "r")};
    if (!f) ::close(fd);
    return f;
}

std::string folder_of(const std::string& path) {
    const std::string p = with_slashes(path);
    const size_t slash = p.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? std::string("/") : p.substr(0, slash);
}

const std::vector<std::string>& standard_library_folders() {
    static const std::vector<std::string> folders = [] {
        std::vector<std::string> found;
        // An installation moved to another prefix (or installed with
        // "cmake --install --prefix") keeps its data beside its programs.
        char exe[4096];
        const ssize_t length = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (length > 0) {
            const std::string bin = folder_of(std::string(exe, static_cast<size_t>(length)));
            if (!bin.empty()) found.push_back(folder_of(bin) + "/share/orvane/include");
        }
#ifdef ORVANE_DATA_INCLUDE_DIR
        found.push_back(ORVANE_DATA_INCLUDE_DIR);
#endif
#ifdef ORVANE_SOURCE_INCLUDE_DIR
        found.push_back(ORVANE_SOURCE_INCLUDE_DIR);
#endif
        std::vector<std::string> existing;
        for (const std::string& f : found) {
            struct stat st {};
            if (::stat(f.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) existing.push_back(f);
        }
        return existing;
    }();
    return folders;
}

FilePtr FileSearch::open(const std::string& name, const char* mode, FileKind kind, const std::string* beside,
                         std::string* found) const {
    const std::string file = with_slashes(name);
    auto take = [&](FilePtr f, const std::string& path) {
        if (found) *found = path;
        return kept(std::move(f), path, files_read);
    };
    if (FilePtr f = open_as(file, mode, kind)) return take(std::move(f), file);
    if (file.empty()) return nullptr;
    const bool relative = file.front() != '/';
    auto in_folder = [&](const std::string& folder) -> std::string {
        std::string joined = with_slashes(folder);
        if (joined.back() != '/') joined += '/';
        return joined + file;
    };
    const std::string& near = beside ? *beside : beside_folder;
    if (relative && !near.empty()) {
        const std::string joined = in_folder(near);
        if (FilePtr f = open_as(joined, mode, kind)) return take(std::move(f), joined);
    }
    if (library_paths)
        for (const std::string& path : *library_paths) {
            if (path.empty()) continue;  // the name as written was tried first
            const std::string joined = in_folder(path);
            if (FilePtr f = open_as(joined, mode, kind)) return take(std::move(f), joined);
        }
    if (standard_library && relative)
        for (const std::string& folder : standard_library_folders()) {
            const std::string joined = in_folder(folder);
            if (FilePtr f = open_as(joined, mode, kind)) return take(std::move(f), joined);
        }
    return nullptr;
}

std::string open_failure_reason(const std::string& name) {
    const std::string file = with_slashes(name);
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return std::strerror(errno);
    if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "Is a device, not a file";
    // Opening a FIFO to see why would wait for a writer.
    if (!S_ISREG(st.st_mode)) return "Not a regular file";
    FilePtr f{std::fopen(file.c_str(), "r")};
    if (!f) return std::strerror(errno);
    return "Cannot be read";
}

}  // namespace orv
