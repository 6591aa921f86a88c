#pragma once
// The live preview: while it is switched on, a pause in typing renders the
// editor's text small and quick into the preview, in the background of the
// window's own work. The tracer runs on the window's thread (it lets the
// window handle events while it works), so "background" means a render
// started from a timer that the next keystroke stops and whose result is
// then thrown away. Nothing here needs a window.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "orvane/renderer.h"

namespace orv {

// How long typing must pause before the preview renders, in seconds.
constexpr double LIVE_PREVIEW_PAUSE = 0.5;
// The largest live preview picture.
constexpr int LIVE_PREVIEW_MAX_W = 160, LIVE_PREVIEW_MAX_H = 120;

// When a live preview may start, and whether the one that ends counts.
class LivePreviewScheduler {
public:
    bool enabled() const { return enabled_; }
    // Switching off stops a running preview and forgets a due one.
    void set_enabled(bool on);
    // The text changed: a running preview is to stop (its result is then
    // ignored) and, when switched on, a new one is due after the pause.
    void edited();
    // A full render takes the preview's place: a running preview stops and
    // none is due.
    void full_render_starts() { stop(); }
    // Stop (Escape): a running preview stops and none is due.
    void stop() {
        edited();
        due_ = false;
    }
    bool due() const { return due_; }
    bool running() const { return running_; }
    // Polled by the running preview.
    bool stop_requested() const { return stop_; }
    // The timer's turn: true (and the preview is running) when one is due
    // and none runs. Returns the ticket that finish() hands back.
    bool start(uint64_t& ticket);
    // The preview ended; true when its picture and errors are still the
    // editor's (no edit and no switch since it started, not stopped).
    bool finish(uint64_t ticket);

private:
    bool enabled_ = false;
    bool due_ = false;
    bool running_ = false;
    bool stop_ = false;
    uint64_t generation_ = 0;
};

// The picture size of a live preview: the aspect of the image size the
// window's fields give, as large as fits both the preview area and
// LIVE_PREVIEW_MAX_W x LIVE_PREVIEW_MAX_H, at least 1 x 1.
struct PictureSize {
    int width = 0, height = 0;
};
PictureSize live_preview_size(int image_width, int image_height, int area_width, int area_height);

// What a live preview hands to the tracer: the editor's text as the scene
// (named as the scene file, its includes found in its folder), the small
// size, quick quality without antialiasing, and no file of any kind
// written (no output file, no status file).
orvane::RenderSettings live_preview_settings(const std::string& scene_name, const std::string& folder,
                                             const std::string& text, PictureSize size);

// The host of a live preview: the picture is kept here, away from the
// preview on view, until the render ends (a stopped one is never shown),
// and so is what the render says.
class LivePreviewHost : public orvane::Host {
public:
    // events: lets the window run (typing stops the preview); stop: polled.
    LivePreviewHost(std::function<void()> events, std::function<bool()> stop)
        : events_(std::move(events)), stop_(std::move(stop)) {}

    int width() const { return width_; }
    int height() const { return height_; }
    // Row-major RGB bytes, width() x height().
    const std::vector<uint8_t>& pixels() const { return pixels_; }
    const std::string& text() const { return text_; }

    void log_message(std::string_view message) override { text_.append(message); }
    void drain_events() override { if (events_) events_(); }
    bool interrupt_requested() override { return stop_ && stop_(); }
    void write_stdout(std::string_view text) override { text_.append(text); }
    void write_stderr(std::string_view text) override { text_.append(text); }
    void write_statistics(std::string_view) override {}
    bool open_preview(int image_width, int image_height, orvane::PreviewArea& area) override;
    void set_preview_pixel(int x, int y, unsigned char r, unsigned char g, unsigned char b) override;
    void rows_done(int, int) override { drain_events(); }

private:
    std::function<void()> events_;
    std::function<bool()> stop_;
    int width_ = 0, height_ = 0;
    std::vector<uint8_t> pixels_;
    std::string text_;
};

}  // namespace orv
