#include "frontend/window_logic.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <climits>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "imagefiles/output_formats.h"

namespace orv {

const std::vector<DialogControl>& main_dialog_controls() {
    static const std::vector<DialogControl> controls = {
        {ID_DONE, ControlKind::PushButton, "Done", {352, 160, 36, 14}},
        {ID_HELP, ControlKind::PushButton, "Help", {352, 199, 36, 14}},
        {ID_EDITOR, ControlKind::Editor, "", {8, 28, 224, 172}},
        {-1, ControlKind::Label, "Orv scene source file (.orv)", {8, 11, 124, 13}},
        {ID_RENDER_BUTTON, ControlKind::PushButton, "Render", {352, 140, 36, 14}},
        {ID_LOG, ControlKind::LogBox, "", {8, 220, 380, 46}},
        {ID_PREVIEW, ControlKind::PreviewFrame, "", {244, 28, 144, 103}},
        // The size fields are wide enough for five digits.
        {ID_WIDTH, ControlKind::NumberField, "640", {244, 141, 32, 14}},
        {ID_HEIGHT, ControlKind::NumberField, "480", {287, 141, 32, 14}},
        {-1, ControlKind::Label, "x", {279, 143, 7, 13}},
        {ID_RENDER_TO, ControlKind::TextField, "", {244, 200, 100, 13}},
        {ID_HQ, ControlKind::CheckBox, "HQ", {322, 141, 28, 13}},
        {-1, ControlKind::Label, "render scene to .tga file", {244, 188, 92, 13}},
        // A sequence under the size: first and last frame, the clock at
        // each, the fields in the size fields' columns.
        {ID_FIRST_FRAME, ControlKind::TextField, "", {244, 157, 32, 13}},
        {-1, ControlKind::Label, "to", {276, 160, 11, 10}},
        {ID_LAST_FRAME, ControlKind::TextField, "", {287, 157, 32, 13}},
        {-1, ControlKind::Label, "frames", {322, 160, 28, 10}},
        {ID_FIRST_CLOCK, ControlKind::TextField, "", {244, 172, 32, 13}},
        {-1, ControlKind::Label, "to", {276, 175, 11, 10}},
        {ID_LAST_CLOCK, ControlKind::TextField, "", {287, 172, 32, 13}},
        {-1, ControlKind::Label, "clock", {322, 175, 28, 10}},
        // The frame the preview shows, above it.
        {ID_FRAME_CAPTION, ControlKind::Label, "", {244, 11, 144, 13}},
    };
    return controls;
}

Rect window_rect(const DialogControl& control) {
    // Fractions of a pixel are cut off: the Render button at (352, 140), 36 by 14 units, becomes x
    // 528, y 227, 54 by 22 pixels, and the menu bar then moves y to 252.
    Rect r = dialog_rect(control.units.x, control.units.y, control.units.w, control.units.h);
    r.y += MENU_BAR_HEIGHT;
    return r;
}

Rect main_control_rect(int control_id) {
    for (const DialogControl& c : main_dialog_controls())
        if (c.id == control_id) return window_rect(c);
    throw std::out_of_range("no such control in dialog 1");
}

// 396 units give 594 pixels; the height is 445 for 274 units plus the menu bar's 25, so 470.
int main_window_width() { return dialog_x(MAIN_WIDTH_UNITS); }
int main_window_height() { return dialog_y(MAIN_HEIGHT_UNITS) + MENU_BAR_HEIGHT; }

MainLayout main_layout(int width, int height) {
    const int dw = width > main_window_width() ? width - main_window_width() : 0;
    const int dh = height > main_window_height() ? height - main_window_height() : 0;
    const int left_dw = dw / 2, right_dw = dw - left_dw;
    const int upper_dh = dh * 2 / 3, lower_dh = dh - upper_dh;
    // Dialog units that divide the window: the right column starts at 244,
    // the buttons at 352, and below the preview (y 131) come the fields.
    constexpr int RIGHT_COLUMN = dialog_x(244), BUTTONS = dialog_x(352);
    constexpr int BELOW_PREVIEW = dialog_y(131) + MENU_BAR_HEIGHT, LOG_TOP = dialog_y(220) + MENU_BAR_HEIGHT;

    MainLayout layout;
    for (const DialogControl& c : main_dialog_controls()) {
        Rect r = window_rect(c);
        switch (c.kind) {
            case ControlKind::Editor:
                r.w += left_dw;
                r.h += upper_dh;
                break;
            case ControlKind::PreviewFrame:
                r.x += left_dw;
                r.w += right_dw;
                r.h += upper_dh;
                break;
            case ControlKind::LogBox:
                r.y += upper_dh;
                r.w += dw;
                r.h += lower_dh;
                break;
            default:
                if (r.x >= BUTTONS) r.x += dw;
                else if (r.x >= RIGHT_COLUMN) r.x += left_dw;
                if (r.y >= BELOW_PREVIEW && r.y < LOG_TOP) r.y += upper_dh;
                break;
        }
        layout.controls.push_back(r);
    }
    layout.menu = {0, 0, main_window_width() + dw, MENU_BAR_HEIGHT};
    const Rect preview = layout_rect(layout, ID_PREVIEW);
    layout.progress = {preview.x, preview.y + preview.h + 2, preview.w, dialog_y(141) - dialog_y(131) - 5};
    return layout;
}

Rect initial_window_rect(const FrontEndSettings& settings, Rect work_area) {
    const int min_w = main_window_width(), min_h = main_window_height();
    const int room_w = std::max(min_w, work_area.w), room_h = std::max(min_h, work_area.h);
    Rect r;
    if (settings.window_w > 0 && settings.window_h > 0) {
        r = {settings.window_x, settings.window_y, std::clamp(settings.window_w, min_w, room_w),
             std::clamp(settings.window_h, min_h, room_h)};
    } else {
        r.w = std::clamp(work_area.w - DEFAULT_MARGIN_W, min_w, DEFAULT_WINDOW_W);
        r.h = std::clamp(work_area.h - DEFAULT_MARGIN_H, min_h, DEFAULT_WINDOW_H);
        r.x = work_area.x + (work_area.w - r.w) / 2;
        r.y = work_area.y + (work_area.h - r.h) / 2;
    }
    // Wholly on the screen, its top left corner first.
    r.x = std::max(work_area.x, std::min(r.x, work_area.x + work_area.w - r.w));
    r.y = std::max(work_area.y, std::min(r.y, work_area.y + work_area.h - r.h));
    return r;
}

Rect layout_rect(const MainLayout& layout, int control_id) {
    // The layout must come from main_layout, which gives it one rectangle for each entry of the
    // table.
    const auto& controls = main_dialog_controls();
    for (size_t i = 0; i < controls.size(); ++i)
        if (controls[i].id == control_id) return layout.controls[i];
    throw std::out_of_range("no such control in dialog 1");
}

std::string scene_folder_of(const std::string& scene_path) {
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::absolute(scene_path.empty() ? "x" : scene_path, ec).parent_path();
    if (ec) folder = std::filesystem::path(scene_path).parent_path();
    return folder.lexically_normal().string();
}

namespace {

// A frame field's text, blanks around it taken off, as the value of its
// setting when the whole of it is a number of that kind; else the word
// with the text, for the option reader to judge and refuse with its own
// message. An empty field sets nothing.
template <typename Number>
void frame_field(std::string_view text, const char* word, std::optional<Number>& value,
                 std::vector<std::string>& words) {
    const size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos) return;
    text = text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
    Number number{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error == std::errc() && end == text.data() + text.size() && std::isfinite(static_cast<double>(number)))
        value = number;
    else
        words.push_back(word + std::string(text));
}

}  // namespace

orvane::RenderSettings render_settings_for(const std::string& scene_path, const FrontEndSettings& settings) {
    orvane::RenderSettings render;
    std::string output = settings.render_to;
    for (const OutputFormat& format : output_formats())
        for (const char* ending : format.window_endings) {
            if (!ending || render.output_format || !name_ends_with(output, ending)) continue;
            render.output_format = static_cast<char>(std::toupper(static_cast<unsigned char>(format.letter)));
            if (format.window_drops_ending) output.resize(output.size() - std::strlen(ending));
        }
    // As if run from the scene's folder: its includes, image maps and
    // height fields are found beside it (then in the installed library),
    // and a relative output name goes beside it.
    if (!scene_path.empty()) {
        const std::string folder = scene_folder_of(scene_path);
        render.library_paths.push_back(folder);
        if (!output.empty() && std::filesystem::path(output).is_relative())
            output = (std::filesystem::path(folder) / output).string();
    }
    render.library_paths.push_back("./include");
    render.scene_file = scene_path;
    render.output_file = output;
    render.width = settings.xres;
    render.height = settings.yres;
    render.preview = true;
    frame_field(settings.first_frame, "+KFI", render.first_frame, render.option_words);
    frame_field(settings.last_frame, "+KFF", render.last_frame, render.option_words);
    frame_field(settings.first_frame_clock, "+KI", render.first_frame_clock, render.option_words);
    frame_field(settings.last_frame_clock, "+KF", render.last_frame_clock, render.option_words);
    return render;
}

std::string error_file_path(const std::string& name, const std::vector<std::string>& library_paths) {
    if (name.empty()) return {};
    std::error_code ec;
    if (std::filesystem::is_regular_file(name, ec)) return name;
    if (std::filesystem::path(name).is_absolute()) return {};
    for (const std::string& folder : library_paths) {
        const std::string candidate = (std::filesystem::path(folder) / name).string();
        if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
    }
    return {};
}

int read_number_field(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    long long value = 0;
    size_t digits = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i, ++digits) {
        value = value * 10 + (text[i] - '0');
        // Checked after each digit, so value is at most INT_MAX before the next multiplication and
        // cannot overflow. "2147483648" reads as 0.
        if (value > INT_MAX) return 0;
    }
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    // " 12 " gives 12, but "1 2", "-5" and an empty field give 0, so a caller cannot tell these
    // from a typed 0.
    if (digits == 0 || i != text.size()) return 0;
    return static_cast<int>(value);
}

void ErrorReporter::warn(std::string_view message) {
    if (!reporting_) return;
    std::string text(message);
    text += "\r\n\r\nReport more errors ?";
    // With no question function set, the answer counts as No; calling an empty std::function would
    // throw.
    if (!ask_ || !ask_(text)) reporting_ = false;
}

PreviewArea preview_area_for(int image_width, int image_height) {
    PreviewArea a;
    a.image_width = image_width > 0 ? image_width : 1;
    a.image_height = image_height > 0 ? image_height : 1;
    int w = a.image_width, h = a.image_height;
    if (w > MAX_PREVIEW_SIDE || h > MAX_PREVIEW_SIDE) {
        if (w >= h) {
            // The longer side becomes 2048 and the other follows: 4096 x 1024 gives 2048 x 512.
            // The product is formed in long long, since a side of 2,000,000 times 2048 exceeds
            // int.
            h = static_cast<int>(static_cast<long long>(h) * MAX_PREVIEW_SIDE / w);
            w = MAX_PREVIEW_SIDE;
        } else {
            w = static_cast<int>(static_cast<long long>(w) * MAX_PREVIEW_SIDE / h);
            h = MAX_PREVIEW_SIDE;
        }
    }
    // A very narrow picture can scale to nothing: 10000 x 1 gives a height of 0, which is raised
    // to 1.
    a.right = w > 0 ? w : 1;
    a.bottom = h > 0 ? h : 1;
    return a;
}

float progress_fraction(int rows_done, int rows_total) {
    // Tested first, so that an empty total gives 0 and the division is never by zero.
    if (rows_total <= 0 || rows_done <= 0) return 0.0f;
    if (rows_done >= rows_total) return 1.0f;
    return static_cast<float>(rows_done) / static_cast<float>(rows_total);
}

std::string frame_caption(const FrameStart& frame) {
    const std::string of = std::to_string(frame.position) + " of " + std::to_string(frame.count);
    if (frame.number == frame.position) return "Frame " + of;
    return "Frame " + std::to_string(frame.number) + " (" + of + ")";
}

bool CellReveal::done() const {
    // A set bit is a hidden cell: one byte for each column, one bit for each row.
    for (uint8_t m : mask_)
        if (m) return false;
    return true;
}

bool CellReveal::take(int column, int row, Cell& cell) {
    if (shown(column, row)) return false;
    // Column and row must lie in 0 to 7. Row 3 of an untouched column turns 0xFF into 0xF7.
    mask_[column] = static_cast<uint8_t>(mask_[column] & ~(1u << row));
    cell = {column, row};
    return true;
}

bool CellReveal::next(const std::function<int()>& random, Cell& cell) {
    // Without this a fully shown grid would use up all the draws below before giving up. The
    // caller's cell is left unchanged on false.
    if (done()) return false;
    // Random draws until a hidden cell comes up; a generator that keeps
    // missing gets the first hidden cell instead of an endless loop.
    for (int tries = 0; tries < 10000; ++tries) {
        int c = random() % 8, r = random() % 8;
        // The remainder keeps the sign of the number drawn: -3 gives -3, which becomes 5.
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
