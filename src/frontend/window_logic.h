#pragma once
// The desktop window's logic that needs no window: the layout of dialog 1
// in pixels, the render settings of Render, the number fields, the frame
// caption, the warning box's "Report more errors ?" flag, the preview area
// and the About box's cell-by-cell reveal.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/settings_file.h"
#include "orvane/renderer.h"
#include "platform/host.h"

namespace orv {

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

// Dialog units to pixels, with the base units of an 8-point dialog font
// (6 x 13 pixels per 4 x 8 units).
constexpr int dialog_x(int units) { return units * 6 / 4; }
constexpr int dialog_y(int units) { return units * 13 / 8; }
constexpr Rect dialog_rect(int x, int y, int w, int h) {
    return {dialog_x(x), dialog_y(y), dialog_x(w), dialog_y(h)};
}

// Dialog 1: the menu bar sits above the dialog's client area.
constexpr int MENU_BAR_HEIGHT = 25;
constexpr int MAIN_WIDTH_UNITS = 396, MAIN_HEIGHT_UNITS = 274;
constexpr const char* MAIN_CAPTION = "Orvane 2.2 Linux GUI unofficial build";

enum class ControlKind { PushButton, Editor, Label, LogBox, PreviewFrame, NumberField, TextField, CheckBox };

struct DialogControl {
    int id;  // -1 for labels
    ControlKind kind;
    const char* text;
    Rect units;  // position and size in dialog units
};

// The controls of dialog 1, in template order.
const std::vector<DialogControl>& main_dialog_controls();

// Pixel rectangle of a control of dialog 1 in window coordinates (menu bar
// included) at the window's default size; for main_control_rect the
// control with that id must exist.
Rect window_rect(const DialogControl& control);
Rect main_control_rect(int control_id);
int main_window_width();
int main_window_height();

// The window at any size from its default size up: the editor and the
// preview share the extra width and take two thirds of the extra height,
// the log takes the rest of the height and the whole width; the fields,
// labels and buttons keep their size and move with the preview's bottom
// and right edges. At the default size every control is where dialog 1
// puts it. A size below the default is laid out as the default.
struct MainLayout {
    std::vector<Rect> controls;  // in the order of main_dialog_controls()
    Rect menu;
    Rect progress;  // the bar under the preview
};
MainLayout main_layout(int width, int height);
// The window's place and size at start: the remembered ones, kept within
// the screen's work area and no smaller than the default; else a size
// that suits the screen (DEFAULT_WINDOW_W x DEFAULT_WINDOW_H on a
// 1280 x 800 screen or larger, less on a smaller one), centred.
constexpr int DEFAULT_WINDOW_W = 1200, DEFAULT_WINDOW_H = 720;
constexpr int DEFAULT_MARGIN_W = 80, DEFAULT_MARGIN_H = 60;
Rect initial_window_rect(const FrontEndSettings& settings, Rect work_area);
// The rectangle of the control with this id in a layout.
Rect layout_rect(const MainLayout& layout, int control_id);

// Control and command ids of dialog 1 and menu 1000; plain ints, as FLTK's
// callbacks and the layout table carry them.
enum : int {
    ID_DONE = 1, ID_HELP = 9, ID_EDITOR = 101, ID_RENDER_BUTTON = 102, ID_LOG = 103,
    ID_WIDTH = 104, ID_HEIGHT = 105, ID_RENDER_TO = 106, ID_HQ = 107,
    ID_FIRST_FRAME = 108, ID_LAST_FRAME = 109, ID_FIRST_CLOCK = 110, ID_LAST_CLOCK = 111, ID_FRAME_CAPTION = 112,
    ID_PREVIEW = 120,
    CMD_ABOUT = 201, CMD_MAIL = 205, CMD_EXIT = 206, CMD_HOW_TO = 208, CMD_HOME_PAGE = 209,
    CMD_OPEN = 210, CMD_SAVE_AS = 215, CMD_RENDER = 219, CMD_SITE = 220, CMD_LANGUAGE = 221,
};

// What Render hands to the tracer: the scene's folder (scene_folder_of)
// and "./include" as library paths, the scene, the output name (a relative
// one made relative to the scene's folder), the size and the preview, and the output format when the
// output name asks for one the command line writes with a format word: a
// ".dis" name is a dump file ("D"), a name ending in ".r8", ".g8" or ".b8"
// the raw planes ("R", named without that ending, since the raw writer adds
// each plane's). Every other name is passed as it is and the tracer's own
// rules choose (Targa by default). Each frame field that is not empty is
// its option word ("+KFI", "+KFF", "+KI", "+KF"): a whole number (a frame)
// or a finite decimal number (a clock) as its value, any other text as the
// word written with it, which the tracer refuses as the command line would.
// The folder a scene renders in: the scene file's folder, made absolute
// (the current folder for a name without one).
std::string scene_folder_of(const std::string& scene_path);

orvane::RenderSettings render_settings_for(const std::string& scene_path, const FrontEndSettings& settings);

// The file a scene error names, found as the tracer finds it: the name as
// written, then along the library paths (a message names an include file
// as the scene wrote it). Empty when no regular file of that name is found.
std::string error_file_path(const std::string& name, const std::vector<std::string>& library_paths);

// An unsigned decimal number field read as the dialog's integer reader
// does: blanks around the digits are allowed, anything else (or a value
// beyond int) reads as 0.
int read_number_field(std::string_view text);

// The warning box: while reporting is on, each warning asks the user with
// the message and "\r\n\r\nReport more errors ?"; any answer but Yes turns
// reporting off until the program ends.
class ErrorReporter {
public:
    using Ask = std::function<bool(const std::string& text)>;  // true for Yes
    explicit ErrorReporter(Ask ask) : ask_(std::move(ask)) {}
    void warn(std::string_view message);
    bool reporting() const { return reporting_; }

private:
    Ask ask_;
    bool reporting_ = true;
};

// The preview keeps the picture at the image's own size (smaller for very
// large images, at most MAX_PREVIEW_SIDE pixels a side with the image's
// aspect ratio) and draws it scaled into the preview area. The area
// handed to the tracer maps image pixels onto that picture.
constexpr int MAX_PREVIEW_SIDE = 2048;
PreviewArea preview_area_for(int image_width, int image_height);

// The fraction of the progress bar for rows done of a total, 0 to 1.
float progress_fraction(int rows_done, int rows_total);

// The preview's caption while a frame of a sequence renders: "Frame 3 of
// 60", or "Frame 12 (3 of 11)" when the frames rendered are not the
// sequence's first ones (a later first frame, frames kept by "+C").
std::string frame_caption(const FrameStart& frame);

// The About box's picture appears cell by cell in an 8 x 8 grid, in
// random order, each cell once.
class CellReveal {
public:
    struct Cell {
        int column, row;
    };
    // Draws random column and row numbers until it finds a cell not yet
    // shown; false when every cell has been shown.
    bool next(const std::function<int()>& random, Cell& cell);
    bool shown(int column, int row) const { return !(mask_[column] & (1u << row)); }
    bool done() const;

private:
    // Shows the cell when it is still hidden; false when it was shown.
    bool take(int column, int row, Cell& cell);

    std::array<uint8_t, 8> mask_{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
};

// The message that refuses a command while a render runs.
std::string refused_message(std::string_view command);

}  // namespace orv
