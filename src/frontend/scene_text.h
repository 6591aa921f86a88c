#pragma once
// Moving the scene text between a file and the editor: loading with
// carriage-return line ends, Save As naming and writing. Files of any size
// are loaded and saved whole (the editor once took at most 65,536 bytes).
#include <optional>
#include <string>
#include <string_view>

namespace orv {

// Every line feed becomes carriage return + line feed and every carriage
// return is dropped. The result is cut to at most limit bytes, never
// between a carriage return and its line feed.
std::string normalise_line_ends(std::string_view raw, size_t limit = std::string::npos);

// The whole file, line ends normalised. Nothing when the file cannot be
// opened or fewer bytes arrive than it holds: the editor and the scene
// path then stay as they were.
std::optional<std::string> load_scene_file(const std::string& path);

// The file's text as the editor shows it (without carriage returns), or
// nothing when it cannot be read.
std::optional<std::string> scene_file_as_shown(const std::string& path);

// The name Save As writes to: ".orv" appended when the name has no "."
// anywhere (a "." in a folder part counts).
std::string save_as_name(std::string_view chosen);

// Writes the editor text to the file, replacing any existing one. False
// for an empty text or a short write.
bool save_scene_file(const std::string& path, std::string_view text);

// The editor shows lines without their carriage returns; the log and the
// loaded text keep them.
std::string without_carriage_returns(std::string_view text);

}  // namespace orv
