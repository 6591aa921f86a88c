#pragma once
// A preview window of its own, for the command-line program's "+D": the
// picture is drawn pixel by pixel as it is traced, with the same drawing
// code as the desktop window's preview area.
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

// Opens a window of width x height pixels (cut to a sensible maximum).
// Returns null when no display can be opened; never ends the process.
std::unique_ptr<PreviewSurface> open_fltk_preview(int width, int height);

// Opens the connection to the display for FLTK when that is possible.
// False when DISPLAY is unset or the server cannot be reached.
bool fltk_display_available();

}  // namespace orv
