#pragma once
// The desktop window's settings: image size, "HQ" and output name, the
// frame fields, the window's place and size, the recent scenes and the
// folder of the last file dialog, kept in "orvXgui.ini", section
// "options", in the user's configuration directory.
#include <string>
#include <vector>

namespace orv {

constexpr size_t RENDER_TO_LIMIT = 255;  // characters kept of "render_to"
constexpr size_t FRAME_FIELD_LIMIT = 40;  // characters kept of a frame field

struct FrontEndSettings {
    int xres = 640;
    int yres = 480;
    int hq = 0;
    std::string render_to = "test.tga";
    // The frame fields as typed ("first_frame", "last_frame",
    // "first_frame_clock", "last_frame_clock"): the first and last frame
    // of a sequence and the clock at each. Empty for none; all empty
    // renders one picture. Kept as text, so that what the user typed is
    // shown again and judged by the tracer when Render reads it.
    std::string first_frame, last_frame, first_frame_clock, last_frame_clock;
    // Addresses of the web and mail items of the Help menu. Read from the
    // same section ("site_address", "home_page_address", "mail_address") and
    // never written back.
    std::string site_address = "https://orvane.example.org/";
    std::string home_page_address = "https://orvane.example.org/builds/";
    std::string mail_address = "builder@orvane.example.org";
    // The window as it was last closed ("window_x", "window_y",
    // "window_w", "window_h"); a width or height of 0 for none yet.
    int window_x = 0, window_y = 0, window_w = 0, window_h = 0;
    // The scenes last opened or saved, newest first ("recent1" to
    // "recent8"), and the folder of the last file dialog ("last_folder").
    std::vector<std::string> recent;
    std::string last_folder;
    // Render > Live Preview ("live_preview", 1 for on; off by default).
    bool live_preview = false;
};

constexpr size_t RECENT_LIMIT = 8;

// The list with the path first (made absolute), without any other entry
// naming the same file, at most RECENT_LIMIT long.
std::vector<std::string> with_recent(const std::vector<std::string>& recent, const std::string& path);
// The list without the entries naming that file.
std::vector<std::string> without_recent(const std::vector<std::string>& recent, const std::string& path);
// The File > Recent menu's label of entry index (0-based): "&1 path",
// with the characters a menu label treats as marks ("&", "@") made plain.
std::string recent_menu_label(size_t index, const std::string& path);

// $XDG_CONFIG_HOME/orvane/orvXgui.ini, else ~/.config/orvane/orvXgui.ini;
// empty when neither directory can be named.
std::string settings_file_path();

// The settings in the file, each missing, damaged or out-of-range value
// (an unreadable file, a width of 0, a non-number) replaced by its default.
FrontEndSettings read_front_end_settings(const std::string& path);

// Writes "xres", "yres", "hq" and "render_to" into section "options", and
// the frame fields, the window's place, the recent scenes, the last folder
// and the live preview's switch when there are any (or it is on), keeping
// every other line of an existing file (recent entries beyond the list's
// length, emptied frame fields and a switch turned off are taken out),
// creating the directory when needed. False when the file cannot be
// written; nothing else happens then.
bool write_front_end_settings(const std::string& path, const FrontEndSettings& settings);

}  // namespace orv
