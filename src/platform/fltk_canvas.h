#pragma once
// The drawing code of every preview: an offscreen RGB picture shown by an
// FLTK widget, set pixel by pixel and repainted now and then while pixels
// arrive, so the picture appears as it is traced.
#include <chrono>
#include <cstdint>
#include <vector>

#include <FL/Fl_Widget.H>

namespace orv {

struct Rgb8 {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb8&) const = default;
};

class PreviewCanvas : public Fl_Widget {
public:
    // With framed set, the picture starts as the background with an etched
    // frame along its edges, like a dialog's frame control.
    PreviewCanvas(int x, int y, int w, int h, Rgb8 background, bool framed);

    // Back to the starting picture.
    void clear();
    // One pixel in the widget's own coordinates; outside ones are ignored.
    void set_pixel(int x, int y, uint8_t r, uint8_t g, uint8_t b);
    Rgb8 pixel(int x, int y) const;
    // Repaints the widget on the screen now.
    void show_now();

    // The frame's colours.
    static constexpr Rgb8 FRAME_SHADOW{128, 128, 128};
    static constexpr Rgb8 FRAME_LIGHT{255, 255, 255};

protected:
    void draw() override;

private:
    void fill_start_picture();
    bool inside(int x, int y) const;
    // Index of the pixel's red byte in rgb_.
    size_t offset(int x, int y) const;
    void put(int x, int y, Rgb8 c);

    Rgb8 background_;
    bool framed_;
    std::vector<uint8_t> rgb_;
    unsigned pixels_since_check_ = 0;
    std::chrono::steady_clock::time_point last_shown_;
};

// The colour FLTK paints window backgrounds with.
Rgb8 fltk_background_colour();

}  // namespace orv
