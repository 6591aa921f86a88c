#include "platform/fltk_canvas.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

namespace orv {
namespace {
// How often a stream of pixels is put on the screen.
constexpr auto SHOW_INTERVAL = std::chrono::milliseconds(40);
constexpr unsigned PIXELS_PER_CLOCK_CHECK = 256;
}  // namespace

Rgb8 fltk_background_colour() {
    uchar r = 0, g = 0, b = 0;
    Fl::get_color(FL_BACKGROUND_COLOR, r, g, b);
    return {r, g, b};
}

PreviewCanvas::PreviewCanvas(int x, int y, int w, int h, Rgb8 background, bool framed)
    : Fl_Widget(x, y, w, h), background_(background), framed_(framed),
      rgb_(static_cast<size_t>(w > 0 ? w : 0) * static_cast<size_t>(h > 0 ? h : 0) * 3),
      last_shown_(std::chrono::steady_clock::now()) {
    box(FL_NO_BOX);
    fill_start_picture();
}

bool PreviewCanvas::inside(int x, int y) const { return x >= 0 && y >= 0 && x < w() && y < h(); }

size_t PreviewCanvas::offset(int x, int y) const {
    return (static_cast<size_t>(y) * static_cast<size_t>(w()) + static_cast<size_t>(x)) * 3;
}

void PreviewCanvas::put(int x, int y, Rgb8 c) {
    if (!inside(x, y)) return;
    uint8_t* p = &rgb_[offset(x, y)];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
}

void PreviewCanvas::fill_start_picture() {
    for (int y = 0; y < h(); ++y)
        for (int x = 0; x < w(); ++x) put(x, y, background_);
    if (!framed_ || w() < 2 || h() < 2) return;
    // Etched: a light rectangle one pixel in, a shadow rectangle over it.
    for (int x = 1; x < w(); ++x) put(x, 1, FRAME_LIGHT), put(x, h() - 1, FRAME_LIGHT);
    for (int y = 1; y < h(); ++y) put(1, y, FRAME_LIGHT), put(w() - 1, y, FRAME_LIGHT);
    for (int x = 0; x < w() - 1; ++x) put(x, 0, FRAME_SHADOW), put(x, h() - 2, FRAME_SHADOW);
    for (int y = 0; y < h() - 1; ++y) put(0, y, FRAME_SHADOW), put(w() - 2, y, FRAME_SHADOW);
}

void PreviewCanvas::clear() {
    fill_start_picture();
    redraw();
}

void PreviewCanvas::set_pixel(int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    put(x, y, {r, g, b});
    damage(FL_DAMAGE_ALL);
    if (++pixels_since_check_ < PIXELS_PER_CLOCK_CHECK) return;
    pixels_since_check_ = 0;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_shown_ >= SHOW_INTERVAL) show_now();
}

Rgb8 PreviewCanvas::pixel(int x, int y) const {
    if (!inside(x, y)) return {};
    const uint8_t* p = &rgb_[offset(x, y)];
    return {p[0], p[1], p[2]};
}

void PreviewCanvas::show_now() {
    last_shown_ = std::chrono::steady_clock::now();
    redraw();
    // Also handles pending window events, so the window answers during a
    // long render without messages (commands are refused while it runs).
    Fl::check();
}

void PreviewCanvas::draw() {
    if (rgb_.empty()) return;
    fl_draw_image(rgb_.data(), x(), y(), w(), h(), 3);
}

}  // namespace orv
