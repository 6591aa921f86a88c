#include "frontend/settings_file.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>
#include <vector>

namespace orv {
namespace {

constexpr std::string_view SECTION = "options";
// Bytes past this limit are not looked at.
constexpr std::streamsize READ_LIMIT = 1 << 20;  // a settings file is tiny; more is damage

// The result is a view into the caller's characters, so it must not outlive them. A blank line
// gives an empty view; that check comes first so that the second search is sure to find a
// character.
std::string_view trim(std::string_view s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string_view::npos) return {};
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Plain char may be negative, which tolower does not accept, hence the unsigned copies.
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (std::tolower(x) != std::tolower(y)) return false;
    }
    return true;
}

// The section name of a "[name]" line.
std::optional<std::string_view> section_of(std::string_view line) {
    // Text after the bracket is ignored: "[ Options ] x" gives "Options". Without a closing
    // bracket the line is no header and the current section goes on.
    line = trim(line);
    if (line.empty() || line.front() != '[') return std::nullopt;
    size_t close = line.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return trim(line.substr(1, close - 1));
}

// Key and value of a "key = value" line; one pair of quotes around the
// value is taken off.
std::optional<std::pair<std::string_view, std::string_view>> entry_of(std::string_view line) {
    std::string_view t = trim(line);
    // Comment signs count just at the start of a line. In "yres=480 ; tall" the value is "480 ;
    // tall", which integer_of then rejects.
    if (t.empty() || t.front() == ';' || t.front() == '#') return std::nullopt;
    // The first "=" divides the line, so a value may itself contain "=".
    size_t eq = t.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    std::string_view key = trim(t.substr(0, eq));
    std::string_view value = trim(t.substr(eq + 1));
    // The length test keeps a lone quote from matching itself, which would make size() - 2 wrap
    // round. Blanks inside the quotes survive, because trimming came before.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return std::make_pair(key, value);
}

std::vector<std::string> read_lines(const std::string& path) {
    std::vector<std::string> lines;
    // A missing file, an empty one and an empty path all give an empty list, so the callers need
    // no case of their own for a first run.
    if (path.empty()) return lines;
    std::ifstream in(path, std::ios::binary);
    if (!in) return lines;
    std::string content(static_cast<size_t>(READ_LIMIT), '\0');
    in.read(content.data(), READ_LIMIT);
    // A file shorter than the limit puts the stream into a failed state, so the byte count decides
    // what was read, not the stream's state.
    content.resize(static_cast<size_t>(in.gcount()));
    std::istringstream stream(content);
    for (std::string line; std::getline(stream, line);) {
        // Dropping the carriage return here means that a file with CR LF line ends is written back
        // with plain line feeds.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
    }
    return lines;
}

// The first value of each key in section "options".
std::optional<std::string> find_value(const std::vector<std::string>& lines, std::string_view key) {
    bool in_section = false;
    for (const std::string& line : lines) {
        if (auto s = section_of(line)) {
            // Each header sets the flag anew, so a second "options" section further down is
            // searched too.
            in_section = same_name(*s, SECTION);
            continue;
        }
        if (!in_section) continue;
        // An entry with nothing after "=" still counts and ends the search with an empty string.
        if (auto e = entry_of(line); e && same_name(e->first, key)) return std::string(e->second);
    }
    return std::nullopt;
}

// A whole decimal integer in the range of int, else nothing.
std::optional<int> integer_of(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    const char* begin = text->c_str();
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
    // reject a good number.
    errno = 0;
    long v = std::strtol(begin, &end, 10);
    // "640px" fails because the scan stops at "p". The int limits matter where long is wider than
    // int.
    if (end == begin || *end != '\0' || errno == ERANGE || v < INT_MIN || v > INT_MAX) return std::nullopt;
    return static_cast<int>(v);
}

// A value as it may stand on one line of the file.
std::string one_line(std::string_view value) {
    // A line break inside a value would start a new line that the next read could take for an
    // entry: "a" followed by a break and "hq=1" is cut to "a".
    return std::string(value.substr(0, value.find_first_of("\r\n")));
}

// The frame fields with their keys.
constexpr std::array<std::pair<const char*, std::string FrontEndSettings::*>, 4> FRAME_FIELDS = {{
    {"first_frame", &FrontEndSettings::first_frame},
    {"last_frame", &FrontEndSettings::last_frame},
    {"first_frame_clock", &FrontEndSettings::first_frame_clock},
    {"last_frame_clock", &FrontEndSettings::last_frame_clock},
}};

}  // namespace

std::string settings_file_path() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is passed over as if it were unset. If HOME does not help either,
    // the empty path makes a read return the defaults and a write return false.
    if (config && config[0] == '/') return std::string(config) + "/orvane/orvXgui.ini";
    const char* home = std::getenv("HOME");
    if (home && home[0] != '\0') return std::string(home) + "/.config/orvane/orvXgui.ini";
    return {};
}

FrontEndSettings read_front_end_settings(const std::string& path) {
    FrontEndSettings s;
    const std::vector<std::string> lines = read_lines(path);
    if (auto v = integer_of(find_value(lines, "xres")); v && *v > 0) s.xres = *v;
    if (auto v = integer_of(find_value(lines, "yres")); v && *v > 0) s.yres = *v;
    if (auto v = integer_of(find_value(lines, "hq"))) s.hq = *v;
    if (auto v = find_value(lines, "render_to")) s.render_to = v->substr(0, RENDER_TO_LIMIT);
    for (const auto& [key, field] : FRAME_FIELDS)
        if (auto v = find_value(lines, key)) s.*field = v->substr(0, FRAME_FIELD_LIMIT);
    if (auto v = find_value(lines, "site_address"); v && !v->empty()) s.site_address = *v;
    if (auto v = find_value(lines, "home_page_address"); v && !v->empty()) s.home_page_address = *v;
    if (auto v = find_value(lines, "mail_address"); v && !v->empty()) s.mail_address = *v;
    // The window's place only whole: a damaged part drops it all.
    const auto wx = integer_of(find_value(lines, "window_x")), wy = integer_of(find_value(lines, "window_y"));
    const auto ww = integer_of(find_value(lines, "window_w")), wh = integer_of(find_value(lines, "window_h"));
    if (wx && wy && ww && wh && *ww > 0 && *wh > 0) {
        s.window_x = *wx;
        s.window_y = *wy;
        s.window_w = *ww;
        s.window_h = *wh;
    }
    for (size_t i = 1; i <= RECENT_LIMIT; ++i)
        if (auto v = find_value(lines, "recent" + std::to_string(i)); v && !v->empty()) s.recent.push_back(*v);
    if (auto v = find_value(lines, "last_folder")) s.last_folder = *v;
    if (auto v = integer_of(find_value(lines, "live_preview"))) s.live_preview = *v == 1;
    return s;
}

bool write_front_end_settings(const std::string& path, const FrontEndSettings& settings) {
    if (path.empty()) return false;
    std::vector<std::pair<std::string, std::string>> values = {
        {"xres", std::to_string(settings.xres)},
        {"yres", std::to_string(settings.yres)},
        {"hq", std::to_string(settings.hq)},
        {"render_to", one_line(std::string_view(settings.render_to).substr(0, RENDER_TO_LIMIT))},
    };
    std::vector<std::string> dropped;  // keys whose lines go
    // An empty field leaves no key, so a window that never had a sequence
    // writes the file it always wrote.
    for (const auto& [key, field] : FRAME_FIELDS) {
        const std::string text = one_line(std::string_view(settings.*field).substr(0, FRAME_FIELD_LIMIT));
        if (text.empty())
            dropped.push_back(key);
        else
            values.emplace_back(key, text);
    }
    if (settings.window_w > 0 && settings.window_h > 0) {
        values.emplace_back("window_x", std::to_string(settings.window_x));
        values.emplace_back("window_y", std::to_string(settings.window_y));
        values.emplace_back("window_w", std::to_string(settings.window_w));
        values.emplace_back("window_h", std::to_string(settings.window_h));
    }
    for (size_t i = 0; i < RECENT_LIMIT; ++i) {
        const std::string key = "recent" + std::to_string(i + 1);
        if (i < settings.recent.size())
            values.emplace_back(key, one_line(settings.recent[i]));
        else
            dropped.push_back(key);
    }
    if (!settings.last_folder.empty()) values.emplace_back("last_folder", one_line(settings.last_folder));
    // Written only when on, so a file of a window that never had it stays as it was.
    if (settings.live_preview)
        values.emplace_back("live_preview", "1");
    else
        dropped.push_back("live_preview");

    // Replace the first line of each key in the section; the keys not found
    // go after the section's last entry (or into a new section at the end).
    std::vector<std::string> lines = read_lines(path);
    std::vector<bool> written(values.size(), false);
    bool in_section = false;
    std::optional<size_t> section_end;  // index after the section's last entry
    for (size_t i = 0; i < lines.size(); ++i) {
        if (auto s = section_of(lines[i])) {
            in_section = same_name(*s, SECTION);
            if (in_section && !section_end) section_end = i + 1;
            continue;
        }
        if (!in_section) continue;
        auto e = entry_of(lines[i]);
        if (!e) continue;
        bool drop = false;
        for (const std::string& key : dropped) drop = drop || same_name(e->first, key);
        if (drop) {
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i--));
            continue;
        }
        section_end = i + 1;
        for (size_t k = 0; k < values.size(); ++k) {
            if (!written[k] && same_name(e->first, values[k].first)) {
                lines[i] = values[k].first + "=" + values[k].second;
                written[k] = true;
                break;
            }
        }
    }
    std::vector<std::string> missing;
    for (size_t k = 0; k < values.size(); ++k)
        if (!written[k]) missing.push_back(values[k].first + "=" + values[k].second);
    if (!section_end) {
        lines.push_back("[" + std::string(SECTION) + "]");
        section_end = lines.size();
    }
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*section_end), missing.begin(), missing.end());

    // Written beside the old file and renamed over it, so an interrupted
    // write never leaves a damaged file behind.
    std::error_code ec;
    const std::filesystem::path target(path);
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
    const std::string temporary = path + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        for (const std::string& line : lines) out << line << '\n';
        out.flush();
        if (!out) {
            out.close();
            std::filesystem::remove(temporary, ec);
            return false;
        }
    }
    std::filesystem::rename(temporary, target, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        return false;
    }
    return true;
}

std::vector<std::string> with_recent(const std::vector<std::string>& recent, const std::string& path) {
    std::error_code ec;
    std::string absolute = std::filesystem::absolute(path, ec).lexically_normal().string();
    if (ec || absolute.empty()) absolute = path;
    std::vector<std::string> list = without_recent(recent, absolute);
    list.insert(list.begin(), absolute);
    if (list.size() > RECENT_LIMIT) list.resize(RECENT_LIMIT);
    return list;
}

std::vector<std::string> without_recent(const std::vector<std::string>& recent, const std::string& path) {
    std::vector<std::string> list;
    for (const std::string& entry : recent) {
        std::error_code ec;
        const bool same = entry == path || std::filesystem::equivalent(entry, path, ec) ||
                          std::filesystem::path(entry).lexically_normal() == std::filesystem::path(path).lexically_normal();
        if (!same) list.push_back(entry);
    }
    return list;
}

std::string recent_menu_label(size_t index, const std::string& path) {
    std::string label = "&" + std::to_string(index + 1) + " ";
    for (char c : path) {
        if (c == '&' || c == '@') label += c;
        label += c;
    }
    return label;
}

}  // namespace orv
