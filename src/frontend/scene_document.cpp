#include "frontend/scene_document.h"

#include <cctype>
#include <filesystem>

namespace orv {

std::string SceneDocument::display_name() const {
    if (path_.empty()) return "Untitled";
    const std::string name = std::filesystem::path(path_).filename().string();
    // A path ending in a slash has an empty filename, so the whole path is shown.
    return name.empty() ? path_ : name;
}

void SceneDocument::loaded(std::string path, std::string text) {
    path_ = std::move(path);
    saved_text_ = std::move(text);
}

std::string window_title(const SceneDocument& document, bool modified, std::string_view caption) {
    return (modified ? "*" : "") + document.display_name() + " - " + std::string(caption);
}

RenderStep render_step(const SceneDocument& document, std::string_view editor_text,
                       const std::optional<std::string>& file_text) {
    if (!document.has_file()) return editor_text.empty() ? RenderStep::Nothing : RenderStep::SaveAsFirst;
    // This compares with the file's text, not saved_text_, so a file that another program changed
    // or that can't be read leads to the question even when the editor is unmodified.
    if (file_text && *file_text == editor_text) return RenderStep::Render;
    return RenderStep::AskToSave;
}

std::string nothing_to_render_message() {
    return "Nothing to render: the editor is empty and has no scene file. Open a scene or type one.\n";
}

std::string render_save_question(const SceneDocument& document) {
    return "Save changes to " + document.display_name() + " before rendering?";
}

std::string discard_question(const SceneDocument& document) {
    return "Save changes to " + document.display_name() + "?";
}

namespace {
// A positive decimal number of at most nine digits, the whole text.
std::optional<int> positive_number(std::string_view digits) {
    if (digits.empty() || digits.size() > 9) return std::nullopt;
    int n = 0;
    for (char c : digits) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        n = n * 10 + (c - '0');
    }
    if (n <= 0) return std::nullopt;
    return n;
}
}  // namespace

std::optional<ErrorPlace> error_place_of_line(std::string_view line) {
    constexpr std::string_view file_head = "Error in file ";
    // The tokenizer's own errors say "Error in NAME line N", right after
    // the "Parsing..." dots when nothing came between.
    constexpr std::string_view short_head = "Error in ";
    constexpr std::string_view mid = " line ";
    constexpr std::string_view col = " column ";
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    if (line.substr(0, short_head.size()) != short_head) {
        const size_t at = line.find(short_head);
        if (at == std::string_view::npos || at == 0 || line[at - 1] != '.') return std::nullopt;
        line.remove_prefix(at);
    }
    const std::string_view head = line.substr(0, file_head.size()) == file_head ? file_head : short_head;
    int column = 0;
    if (const size_t at = line.rfind(col); at != std::string_view::npos && at > head.size()) {
        if (auto c = positive_number(line.substr(at + col.size()))) {
            column = *c;
            line = line.substr(0, at);
        }
    }
    const size_t at = line.rfind(mid);
    if (at == std::string_view::npos || at < head.size()) return std::nullopt;
    const std::optional<int> n = positive_number(line.substr(at + mid.size()));
    if (!n) return std::nullopt;
    return ErrorPlace{std::string(line.substr(head.size(), at - head.size())), *n, column};
}

std::optional<ErrorPlace> last_error_place(std::string_view log_text) {
    std::optional<ErrorPlace> found;
    size_t start = 0;
    while (start < log_text.size()) {
        size_t end = log_text.find('\n', start);
        if (end == std::string_view::npos) end = log_text.size();
        if (auto p = error_place_of_line(log_text.substr(start, end - start))) found = p;
        start = end + 1;
    }
    return found;
}

bool same_file(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return false;
    std::error_code ec;
    // With ec, a missing file gives false instead of an exception; the spellings are then
    // compared, so "./a.orv" still matches "a.orv".
    if (std::filesystem::equivalent(a, b, ec)) return true;
    return std::filesystem::path(a).lexically_normal() == std::filesystem::path(b).lexically_normal();
}

std::optional<std::string> dropped_file(std::string_view text) {
    size_t end = text.find_first_of("\r\n");
    std::string_view first = text.substr(0, end);
    if (first.empty()) return std::nullopt;
    constexpr std::string_view scheme = "file://";
    if (first.substr(0, scheme.size()) == scheme) {
        first.remove_prefix(scheme.size());
        // "file://host/path": the path starts at the first "/" after the host.
        const size_t slash = first.find('/');
        if (slash == std::string_view::npos) return std::nullopt;
        first.remove_prefix(slash);
        std::string path;
        for (size_t i = 0; i < first.size(); ++i) {
            auto hex = [](char c) {
                return std::isxdigit(static_cast<unsigned char>(c))
                           ? (std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) - 'a' + 10))
                           : -1;
            };
            // "%20" becomes 2 * 16 + 0 = 32, a space. A "%" without two hex digits after it is
            // kept as it stands.
            if (first[i] == '%' && i + 2 < first.size() && hex(first[i + 1]) >= 0 && hex(first[i + 2]) >= 0) {
                path += static_cast<char>(hex(first[i + 1]) * 16 + hex(first[i + 2]));
                i += 2;
            } else {
                path += first[i];
            }
        }
        return path;
    }
    // A plain absolute path of an existing file, as some programs drop them.
    if (first[0] == '/') {
        std::error_code ec;
        if (std::filesystem::is_regular_file(std::string(first), ec)) return std::string(first);
    }
    return std::nullopt;
}

}  // namespace orv
