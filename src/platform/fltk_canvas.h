#pragma once
// The drawing code of every preview: an RGB picture kept at its own size
// and shown by an FLTK widget, scaled to fit it with its aspect ratio, set
// pixel by pixel and repainted now and then while pixels arrive, so the
// picture appears as it is traced.
#include <chrono>
#include <cstdint>
#include <vector>

#include <FL/Fl_Widget.H>

namespace orv {

struct Rgb8 {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb8&) const = default;
};

struct CanvasBox {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const CanvasBox&) const = default;
};

// The largest box of the picture's aspect ratio that fits the area,
// centred in it (empty for an empty area or picture).
CanvasBox fit_picture(CanvasBox area, int picture_width, int picture_height);

class PreviewCanvas : public Fl_Widget {
public:
    // The picture starts at the widget's size in the background colour.
    // With framed set, the widget has an etched frame along its edges, like
    // a dialog's frame control, and the picture is shown inside it.
    PreviewCanvas(int x, int y, int w, int h, Rgb8 background, bool framed);

    // A new picture of that size, all background.
    void start_picture(int width, int height);
    int picture_width() const { return picture_w_; }
    int picture_height() const { return picture_h_; }
    // One pixel of the picture; outside ones are ignored.
    void set_pixel(int x, int y, uint8_t r, uint8_t g, uint8_t b);
    Rgb8 pixel(int x, int y) const;
    // Where the picture is drawn, in window coordinates.
    CanvasBox picture_box() const;
    // Repaints the widget on the screen now.
    void show_now();

    // The frame's colours and width.
    static constexpr Rgb8 FRAME_SHADOW{128, 128, 128};
    static constexpr Rgb8 FRAME_LIGHT{255, 255, 255};
    static constexpr int FRAME_WIDTH = 2;

protected:
    void draw() override;

private:
    bool inside(int x, int y) const;
    void draw_frame();

    Rgb8 background_;
    bool framed_;
    int picture_w_ = 0, picture_h_ = 0;
    std::vector<uint8_t> rgb_;
    std::vector<uint8_t> scaled_;  // the picture at the drawn size
    unsigned pixels_since_check_ = 0;
    std::chrono::steady_clock::time_point last_shown_;
};

// The colour FLTK paints window backgrounds with.
Rgb8 fltk_background_colour();

}  // namespace orv
