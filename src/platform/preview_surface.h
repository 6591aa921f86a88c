#pragma once
// A surface the preview of a run is drawn on, pixel by pixel as the picture
// is traced (a window of its own for the command-line program's "+D").
#include <memory>

namespace orv {

class PreviewSurface {
public:
    virtual ~PreviewSurface() = default;

    // Size of the drawing surface in pixels.
    virtual int width() const = 0;
    virtual int height() const = 0;

    // One pixel, colour bytes 0..255. Pixels outside the surface are
    // ignored. The surface repaints itself now and then while pixels arrive.
    virtual void set_pixel(int x, int y, unsigned char r, unsigned char g, unsigned char b) = 0;

    // Repaints what changed and processes pending window events.
    virtual void pump_events() = 0;
};

}  // namespace orv
