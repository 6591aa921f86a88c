#pragma once
// The desktop window's settings: image size, "HQ" and output name, kept in
// "orvXgui.ini", section "options", in the user's configuration directory.
#include <string>

namespace orv {

constexpr size_t RENDER_TO_LIMIT = 255;  // characters kept of "render_to"

struct FrontEndSettings {
    int xres = 640;
    int yres = 480;
    int hq = 0;
    std::string render_to = "test.tga";
    // Addresses of the web and mail items of the Help menu. Read from the
    // same section ("site_address", "home_page_address", "mail_address") and
    // never written back.
    std::string site_address = "https://orvane.example.org/";
    std::string home_page_address = "https://orvane.example.org/builds/";
    std::string mail_address = "builder@orvane.example.org";
};

// $XDG_CONFIG_HOME/orvane/orvXgui.ini, else ~/.config/orvane/orvXgui.ini;
// empty when neither directory can be named.
std::string settings_file_path();

// The settings in the file, each missing, damaged or out-of-range value
// (an unreadable file, a width of 0, a non-number) replaced by its default.
FrontEndSettings read_front_end_settings(const std::string& path);

// Writes "xres", "yres", "hq" and "render_to" into section "options",
// keeping every other line of an existing file, creating the directory when
// needed. False when the file cannot be written; nothing else happens then.
bool write_front_end_settings(const std::string& path, const FrontEndSettings& settings);

}  // namespace orv
