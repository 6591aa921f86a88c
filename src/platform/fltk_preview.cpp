#include "platform/fltk_preview.h"

#include <cstdlib>

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/x.H>

#include "orvane/console_host.h"
#include "platform/fltk_canvas.h"

namespace orv {
namespace {

constexpr int MAX_PREVIEW_SIDE = 4096;

// A window holding nothing but a canvas. Closing it only hides it; pixels
// keep arriving into the canvas unseen.
class FltkPreviewSurface : public PreviewSurface {
public:
    FltkPreviewSurface(int w, int h) : window_(w, h, "Orvane preview") {
        canvas_ = new PreviewCanvas(0, 0, w, h, Rgb8{0, 0, 0}, false);  // owned by the window
        window_.end();
        window_.show();
        Fl::check();
    }

    int width() const override { return canvas_->w(); }
    int height() const override { return canvas_->h(); }
    void set_pixel(int x, int y, unsigned char r, unsigned char g, unsigned char b) override {
        canvas_->set_pixel(x, y, r, g, b);
    }
    void pump_events() override { Fl::check(); }

private:
    Fl_Double_Window window_;
    PreviewCanvas* canvas_ = nullptr;
};

int clamp_side(int v) { return v < 1 ? 1 : (v > MAX_PREVIEW_SIDE ? MAX_PREVIEW_SIDE : v); }

}  // namespace

bool fltk_display_available() {
    if (fl_display) return true;
    const char* name = std::getenv("DISPLAY");
    if (!name || name[0] == '\0') return false;
    // Opened here, so that a server that cannot be reached is a false
    // result instead of FLTK's fatal error.
    Display* d = XOpenDisplay(name);
    if (!d) return false;
    fl_open_display(d);
    return true;
}

std::unique_ptr<PreviewSurface> open_fltk_preview(int width, int height) {
    if (!fltk_display_available()) return nullptr;
    return std::make_unique<FltkPreviewSurface>(clamp_side(width), clamp_side(height));
}

}  // namespace orv

std::unique_ptr<orvane::PreviewSurface> orvane::open_preview_window(int width, int height) {
    return orv::open_fltk_preview(width, height);
}

#if defined(__SANITIZE_ADDRESS__)
// Font caches that fontconfig keeps until the process ends, and the type
// system and caches of the GTK file dialog that FLTK loads, are not leaks
// of ours; every program that opens the display links this file.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libXft.so\nleak:libglib-2.0.so\nleak:libgobject-2.0.so\n"
           "leak:libgtk-x11-2.0.so\nleak:libgdk-x11-2.0.so\n";
}
#endif
