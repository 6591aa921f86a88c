/*
 * Keeps a picture in memory as packed RGB bytes and paints it, scaled to fit, inside an FLTK
 * widget. set_pixel changes the stored bytes and marks the widget damaged; the screen follows when
 * FLTK calls draw, which show_now brings about by running Fl::check. start_picture replaces the
 * size and the buffer together, so the bounds test in inside always matches the bytes held.
 * fit_picture decides the placement, which draw takes from picture_box.
 */
#include "platform/fltk_canvas.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

namespace orv {
namespace {
// How often a stream of pixels is put on the screen.
constexpr auto SHOW_INTERVAL = std::chrono::milliseconds(40);
// Pixels stored between two looks at the clock, so most set_pixel calls skip the clock. When
// pixels arrive slowly, a repaint can come later than SHOW_INTERVAL.
constexpr unsigned PIXELS_PER_CLOCK_CHECK = 256;

Fl_Color fl_colour(Rgb8 c) { return fl_rgb_color(c.r, c.g, c.b); }
}  // namespace

Rgb8 fltk_background_colour() {
    uchar r = 0, g = 0, b = 0;
    Fl::get_color(FL_BACKGROUND_COLOR, r, g, b);
    return {r, g, b};
}

// A 200 x 400 picture in a 400 x 300 area first gets h = 800, which is too tall, so h becomes 300
// and w = 300 * 200 / 400 = 150, placed 125 pixels from the left.
CanvasBox fit_picture(CanvasBox area, int picture_width, int picture_height) {
    if (area.w <= 0 || area.h <= 0 || picture_width <= 0 || picture_height <= 0) return {area.x, area.y, 0, 0};
    // Width-limited unless the picture is relatively taller than the area.
    long long w = area.w, h = static_cast<long long>(area.w) * picture_height / picture_width;
    if (h > area.h) {
        h = area.h;
        w = static_cast<long long>(area.h) * picture_width / picture_height;
    }
    // The division rounds a very long, thin picture down to nothing: 1000 x 1 in a 100 x 100 area
    // gives h = 0, raised here to one pixel so that it stays visible.
    if (w < 1) w = 1;
    if (h < 1) h = 1;
    return {area.x + static_cast<int>((area.w - w) / 2), area.y + static_cast<int>((area.h - h) / 2),
            static_cast<int>(w), static_cast<int>(h)};
}

PreviewCanvas::PreviewCanvas(int x, int y, int w, int h, Rgb8 background, bool framed)
    : Fl_Widget(x, y, w, h), background_(background), framed_(framed),
      last_shown_(std::chrono::steady_clock::now()) {
    box(FL_NO_BOX);
    // The frame takes its width on both sides, so a framed 100 x 80 widget starts with a 96 x 76
    // picture that is drawn unscaled.
    const int inset = framed ? 2 * FRAME_WIDTH : 0;
    start_picture(w - inset > 0 ? w - inset : 1, h - inset > 0 ? h - inset : 1);
}

void PreviewCanvas::start_picture(int width, int height) {
    picture_w_ = width > 0 ? width : 1;
    picture_h_ = height > 0 ? height : 1;
    rgb_.assign(static_cast<size_t>(picture_w_) * static_cast<size_t>(picture_h_) * 3, 0);
    for (size_t i = 0; i < rgb_.size(); i += 3) {
        rgb_[i] = background_.r;
        rgb_[i + 1] = background_.g;
        rgb_[i + 2] = background_.b;
    }
    redraw();
}

bool PreviewCanvas::inside(int x, int y) const { return x >= 0 && y >= 0 && x < picture_w_ && y < picture_h_; }

void PreviewCanvas::set_pixel(int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    if (!inside(x, y)) return;
    uint8_t* p = &rgb_[(static_cast<size_t>(y) * static_cast<size_t>(picture_w_) + static_cast<size_t>(x)) * 3];
    p[0] = r;
    p[1] = g;
    p[2] = b;
    // Only marks the widget; the drawing waits for the next time FLTK handles its events.
    damage(FL_DAMAGE_ALL);
    if (++pixels_since_check_ < PIXELS_PER_CLOCK_CHECK) return;
    pixels_since_check_ = 0;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_shown_ >= SHOW_INTERVAL) show_now();
}

Rgb8 PreviewCanvas::pixel(int x, int y) const {
    if (!inside(x, y)) return {};
    const uint8_t* p = &rgb_[(static_cast<size_t>(y) * static_cast<size_t>(picture_w_) + static_cast<size_t>(x)) * 3];
    return {p[0], p[1], p[2]};
}

CanvasBox PreviewCanvas::picture_box() const {
    const int inset = framed_ ? FRAME_WIDTH : 0;
    return fit_picture({x() + inset, y() + inset, w() - 2 * inset, h() - 2 * inset}, picture_w_, picture_h_);
}

void PreviewCanvas::show_now() {
    // Taken before the events run, so the time spent drawing counts towards the next interval.
    // Event callbacks can run inside this call, and therefore inside set_pixel.
    last_shown_ = std::chrono::steady_clock::now();
    redraw();
    // Also handles pending window events, so the window answers during a
    // long render without messages.
    Fl::check();
}

void PreviewCanvas::draw_frame() {
    // Etched: a shadow rectangle, a light one a pixel to the right and below.
    const int r = x() + w() - 1, b = y() + h() - 1;
    // The light rectangle goes first because the two cross near the corners, where the shadow has
    // to stay on top.
    fl_color(fl_colour(FRAME_LIGHT));
    fl_rect(x() + 1, y() + 1, w() - 1, h() - 1);
    fl_color(fl_colour(FRAME_SHADOW));
    fl_line(x(), y(), r - 1, y());
    fl_line(x(), y(), x(), b - 1);
    fl_line(x(), b - 1, r - 1, b - 1);
    fl_line(r - 1, y(), r - 1, b - 1);
}

void PreviewCanvas::draw() {
    const CanvasBox box = picture_box();
    // The background around the picture, then the frame.
    fl_push_clip(x(), y(), w(), h());
    fl_color(fl_colour(background_));
    fl_rectf(x(), y(), w(), h());
    if (framed_ && w() >= 2 && h() >= 2) draw_frame();
    if (box.w > 0 && box.h > 0 && !rgb_.empty()) {
        if (box.w == picture_w_ && box.h == picture_h_) {
            fl_draw_image(rgb_.data(), box.x, box.y, box.w, box.h, 3);
        } else {
            // Nearest pixel of the picture for each pixel drawn.
            scaled_.resize(static_cast<size_t>(box.w) * static_cast<size_t>(box.h) * 3);
            // The source column is the same for every row, so it is worked out once per draw. A
            // picture 4 wide in a box 8 wide gives 0, 0, 1, 1, 2, 2, 3, 3; as i stays below box.w,
            // the result stays below picture_w_.
            std::vector<int> column(static_cast<size_t>(box.w));
            for (int i = 0; i < box.w; ++i)
                column[static_cast<size_t>(i)] = static_cast<int>(static_cast<long long>(i) * picture_w_ / box.w);
            uint8_t* out = scaled_.data();
            for (int j = 0; j < box.h; ++j) {
                const int row = static_cast<int>(static_cast<long long>(j) * picture_h_ / box.h);
                const uint8_t* line = &rgb_[static_cast<size_t>(row) * static_cast<size_t>(picture_w_) * 3];
                for (int i = 0; i < box.w; ++i, out += 3) {
                    const uint8_t* p = line + static_cast<size_t>(column[static_cast<size_t>(i)]) * 3;
                    out[0] = p[0];
                    out[1] = p[1];
                    out[2] = p[2];
                }
            }
            fl_draw_image(scaled_.data(), box.x, box.y, box.w, box.h, 3);
        }
    }
    fl_pop_clip();
}

}  // namespace orv
