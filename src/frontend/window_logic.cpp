#include "frontend/window_logic.h"

#include <cctype>
#include <climits>
#include <stdexcept>

namespace orv {

const std::vector<DialogControl>& main_dialog_controls() {
    static const std::vector<DialogControl> controls = {
        {ID_DONE, ControlKind::PushButton, "Done", {352, 160, 36, 14}},
        {ID_HELP, ControlKind::PushButton, "Help", {352, 180, 36, 14}},
        {ID_EDITOR, ControlKind::Editor, "", {8, 28, 224, 172}},
        {-1, ControlKind::Label, "Orv scene source file (.orv)", {8, 11, 124, 13}},
        {ID_RENDER_BUTTON, ControlKind::PushButton, "Render", {352, 140, 36, 14}},
        {ID_LOG, ControlKind::LogBox, "", {8, 209, 380, 47}},
        {ID_PREVIEW, ControlKind::PreviewFrame, "", {244, 28, 144, 103}},
        {ID_WIDTH, ControlKind::NumberField, "640", {244, 141, 24, 14}},
        {ID_HEIGHT, ControlKind::NumberField, "480", {280, 141, 24, 14}},
        {-1, ControlKind::Label, "x", {271, 143, 8, 13}},
        {ID_RENDER_TO, ControlKind::TextField, "", {244, 180, 100, 13}},
        {ID_HQ, ControlKind::CheckBox, "HQ", {312, 141, 28, 13}},
        {-1, ControlKind::Label, "render scene to .tga file", {244, 167, 92, 13}},
    };
    return controls;
}

Rect window_rect(const DialogControl& control) {
    Rect r = dialog_rect(control.units.x, control.units.y, control.units.w, control.units.h);
    r.y += MENU_BAR_HEIGHT;
    return r;
}

Rect main_control_rect(int control_id) {
    for (const DialogControl& c : main_dialog_controls())
        if (c.id == control_id) return window_rect(c);
    throw std::out_of_range("no such control in dialog 1");
}

int main_window_width() { return dialog_x(MAIN_WIDTH_UNITS); }
int main_window_height() { return dialog_y(MAIN_HEIGHT_UNITS) + MENU_BAR_HEIGHT; }

std::vector<std::string> render_arguments(const std::string& scene_path, const FrontEndSettings& settings) {
    return {
        "orv.exe",
        "+L./include",
        "+I" + scene_path,
        "+O" + settings.render_to,
        "+W" + std::to_string(settings.xres),
        "+H" + std::to_string(settings.yres),
        "+D",
    };
}

int read_number_field(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    long long value = 0;
    size_t digits = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i, ++digits) {
        value = value * 10 + (text[i] - '0');
        if (value > INT_MAX) return 0;
    }
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (digits == 0 || i != text.size()) return 0;
    return static_cast<int>(value);
}

void ErrorReporter::warn(std::string_view message) {
    if (!reporting_) return;
    std::string text(message);
    text += "\r\n\r\nReport more errors ?";
    if (!ask_ || !ask_(text)) reporting_ = false;
}

PreviewArea preview_area_for(Rect control, const FrontEndSettings& settings, int image_width, int image_height) {
    PreviewArea a;
    a.left = control.x;
    a.top = control.y;
    a.right = control.x + control.w - 6;
    a.bottom = control.y + control.h - 6;
    a.image_width = settings.xres > 0 ? settings.xres : image_width;
    a.image_height = settings.yres > 0 ? settings.yres : image_height;
    if (a.image_width <= 0) a.image_width = 1;
    if (a.image_height <= 0) a.image_height = 1;
    return a;
}

bool CellReveal::done() const {
    for (uint8_t m : mask_)
        if (m) return false;
    return true;
}

bool CellReveal::take(int column, int row, Cell& cell) {
    if (shown(column, row)) return false;
    mask_[column] = static_cast<uint8_t>(mask_[column] & ~(1u << row));
    cell = {column, row};
    return true;
}

bool CellReveal::next(const std::function<int()>& random, Cell& cell) {
    if (done()) return false;
    // Random draws until a hidden cell comes up; a generator that keeps
    // missing gets the first hidden cell instead of an endless loop.
    for (int tries = 0; tries < 10000; ++tries) {
        int c = random() % 8, r = random() % 8;
        if (c < 0) c += 8;
        if (r < 0) r += 8;
        if (take(c, r, cell)) return true;
    }
    for (int c = 0; c < 8; ++c)
        for (int r = 0; r < 8; ++r)
            if (take(c, r, cell)) return true;
    return false;
}

std::string refused_message(std::string_view command) {
    return "A render is in progress: " + std::string(command) + " is refused until it ends.\n";
}

}  // namespace orv
