#pragma once
// Opening files by name, then along the library paths of a run.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace orv {

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// What a file must be to be read: anything that opens, a regular file only
// (scenes and include files), or anything but a directory or a device
// (option files, which may also come through a pipe).
enum class FileKind { any, regular, not_directory_or_device };

// The name as written first (the current folder), then beside the file that
// names it (the folder handed to open, else the search's own beside
// folder), then each library path joined with "/" (a "\" written in the
// name or the path is taken as a separator too), then the installed
// standard library (standard_library_folders); the first stream that opens
// and is of the kind asked for, or null. A candidate of another kind counts
// as not found and the search goes on.
//
// The search is a value the run hands to whoever opens its files: the
// library paths of its options, and the list of the regular files it read
// (kept in order: a program rendering on several processes compares what
// each one read). Either may be null: no paths to search, nothing kept.
struct FileSearch {
    const std::vector<std::string>* library_paths = nullptr;
    std::vector<std::string>* files_read = nullptr;
    // The folder of the scene file: pictures are looked for beside it.
    std::string beside_folder;
    // Whether the installed standard library is searched last (an option
    // file and orvane.def are not looked for there).
    bool standard_library = true;

    // `beside`: the folder of the file that names this one, when known.
    // `found`: set to the path that opened.
    FilePtr open(const std::string& name, const char* mode, FileKind kind = FileKind::any,
                 const std::string* beside = nullptr, std::string* found = nullptr) const;
};

// The process's standard input as a stream of its own (closing it leaves
// standard input open), or null.
FilePtr open_standard_input();

// The folder part of a path ("sub/a.orv" gives "sub"; "a.orv" gives "").
std::string folder_of(const std::string& path);

// The standard include library: the data folder of the installation, then
// the source tree's include/ (for a program run from its build folder);
// those that exist.
const std::vector<std::string>& standard_library_folders();

// Why the name cannot be opened for reading, in the system's words ("No
// such file or directory"; a directory or a device is said as one).
std::string open_failure_reason(const std::string& name);

}  // namespace orv
