#include "frontend/scene_text.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "driver/library_path.h"

namespace orv {

std::string normalise_line_ends(std::string_view raw, size_t limit) {
    std::string out;
    out.reserve(raw.size() < limit ? raw.size() + raw.size() / 16 : limit);
    if (limit == std::string::npos) limit = std::string::npos - 2;
    for (char c : raw) {
        if (c == '\r') continue;
        if (c == '\n') {
            // A line end is added whole or not at all: with limit 4, "abc\nd" gives "abc", since 3
            // + 2 exceeds 4.
            if (out.size() + 2 > limit) break;
            out += "\r\n";
        } else {
            if (out.size() + 1 > limit) break;
            out += c;
        }
    }
    return out;
}

std::optional<std::string> load_scene_file(const std::string& path) {
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file) return std::nullopt;
    struct stat st {};
    // On Linux fopen can open a directory for reading, so the file type is checked before the size
    // is used.
    if (fstat(fileno(file.get()), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    const size_t asked = static_cast<size_t>(st.st_size);
    std::string raw(asked, '\0');
    // An empty file skips the read and yields an empty string, distinct from the nullopt of a
    // failure.
    const size_t got = asked ? std::fread(raw.data(), 1, asked, file.get()) : 0;
    if (got != asked) return std::nullopt;
    return normalise_line_ends(raw);
}

std::optional<std::string> scene_file_as_shown(const std::string& path) {
    if (path.empty()) return std::nullopt;
    std::optional<std::string> text = load_scene_file(path);
    if (!text) return std::nullopt;
    return without_carriage_returns(*text);
}

std::string save_as_name(std::string_view chosen) {
    std::string name(chosen);
    if (name.find('.') == std::string::npos) name += ".orv";
    return name;
}

namespace {
bool write_all(std::FILE* file, std::string_view text) {
    const size_t written = std::fwrite(text.data(), 1, text.size(), file);
    // Closing flushes; a failed flush is a short write too.
    return written == text.size() && std::fclose(file) == 0;
}
}  // namespace

bool save_scene_file(const std::string& path, std::string_view text) {
    if (text.empty() || path.empty()) return false;
    namespace fs = std::filesystem;
    std::error_code ec;
    // A scene file (or a link to one) is replaced by a new file renamed
    // over it, so that a render reading the old one goes on with the text
    // it started with. Anything else (a device, a new name) is written as
    // it is named.
    const fs::path target = fs::exists(path, ec) ? fs::canonical(path, ec) : fs::path(path);
    if (!ec && fs::is_regular_file(target, ec)) {
        std::string temporary = target.string() + ".save-XXXXXX";
        const int fd = mkstemp(temporary.data());
        if (fd >= 0) {
            struct stat st {};
            if (stat(target.c_str(), &st) == 0) fchmod(fd, st.st_mode & 07777);
            std::FILE* file = fdopen(fd, "wb");
            if (!file) {
                close(fd);
            } else if (write_all(file, text) && std::rename(temporary.c_str(), target.c_str()) == 0) {
                return true;
            }
            std::remove(temporary.c_str());
            return false;
        }
        // A folder where no new file can be made: the file itself, in place.
    }
    FilePtr file(std::fopen(path.c_str(), "wb"));
    if (!file) return false;
    return write_all(file.release(), text);
}

std::string without_carriage_returns(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '\r') out += c;
    return out;
}

}  // namespace orv
