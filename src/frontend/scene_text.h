#pragma once
// Moving the scene text between a file and the editor: loading with the
// size cut and carriage-return line ends, Save As naming and writing.
#include <optional>
#include <string>
#include <string_view>

namespace orv {

constexpr size_t SCENE_TEXT_LIMIT = 65536;  // bytes read from a file, and kept after normalising
constexpr size_t SAVE_TEXT_LIMIT = 65535;   // characters of the editor that Save As writes

// Every line feed becomes carriage return + line feed and every carriage
// return is dropped. The result is cut to at most limit bytes, never
// between a carriage return and its line feed.
std::string normalise_line_ends(std::string_view raw, size_t limit = SCENE_TEXT_LIMIT);

// The first 65,536 bytes of the file, line ends normalised. Nothing when
// the file cannot be opened or fewer bytes arrive than it holds (up to the
// cut): the editor and the scene path then stay as they were.
std::optional<std::string> load_scene_file(const std::string& path);

// The name Save As writes to: ".orv" appended when the name has no "."
// anywhere (a "." in a folder part counts).
std::string save_as_name(std::string_view chosen);

// Writes the editor text (at most 65,535 characters) to the file,
// replacing any existing one. False for an empty text or a short write.
bool save_scene_file(const std::string& path, std::string_view text);

// The editor shows lines without their carriage returns; the log and the
// loaded text keep them.
std::string without_carriage_returns(std::string_view text);

}  // namespace orv
