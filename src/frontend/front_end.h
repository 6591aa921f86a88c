#pragma once
// The desktop window's side of a render: the Host the tracer talks to while
// Render runs it in this process, and the guard that refuses commands that
// may not run while a render is in progress. The window itself is a
// FrontEndView, so all of this runs without one in the tests.
#include <cstdint>
#include <string>
#include <string_view>

#include "frontend/settings_file.h"
#include "frontend/window_logic.h"
#include "orvane/renderer.h"
#include "platform/host.h"

namespace orv {

// What the front end needs of its window.
class FrontEndView {
public:
    virtual ~FrontEndView() = default;
    // Shows the whole log text in the log box.
    virtual void show_log(const std::string& text) = 0;
    // Processes pending window events (the window's handlers may run).
    virtual void process_events() = 0;
    // The preview: a new picture of that size when a run opens it, pixels
    // in the picture's coordinates, shown in full when the run closes it.
    // The picture stays on view until the next run opens the preview.
    virtual void start_preview(int picture_width, int picture_height) = 0;
    virtual void plot_preview(int x, int y, uint8_t r, uint8_t g, uint8_t b) = 0;
    virtual void finish_preview() = 0;
    // Rows of the picture done, of the total.
    virtual void show_progress(int rows_done, int rows_total) { (void)rows_done; (void)rows_total; }
    // The frame of a sequence the preview shows (frame_caption); empty
    // when a render starts and for a render of one picture.
    virtual void show_frame(const std::string& caption) { (void)caption; }
};

class FrontEnd : public Host {
public:
    FrontEnd(FrontEndView& view, FrontEndSettings settings) : view_(view), settings_(std::move(settings)) {}

    FrontEndSettings& window_settings() { return settings_; }
    const std::string& scene_path() const { return scene_path_; }
    void set_scene_path(std::string path) { scene_path_ = std::move(path); }
    const LogText& log() const { return log_; }
    bool rendering() const { return rendering_; }

    // False, with a message in the log, while a render is in progress.
    bool allowed(std::string_view command);

    // Runs the tracer with the settings of Render (render_settings_for) and
    // returns its exit status (0, 1 or 2), or -1 when refused because a
    // render is running.
    int render();
    // Asks the running render to stop as a user stop (the file so far can
    // be continued with "+C"); nothing when no render runs.
    void request_stop() { if (rendering_) stop_requested_ = true; }
    // Where the log of the last render begins in the log text (the log is
    // emptied when it grows too long, so this is 0 then).
    size_t last_render_log_start() const { return render_log_start_; }

    // After each render the log text is also written to this file (a hook
    // for the window test); empty for none.
    void set_log_copy(std::string path) { log_copy_ = std::move(path); }
    void write_log_copy() const;

    // Host
    void log_message(std::string_view message) override;
    void drain_events() override { view_.process_events(); }
    bool interrupt_requested() override { return stop_requested_; }
    void rows_done(int done, int total) override { view_.show_progress(done, total); }
    void frame_started(const FrameStart& frame) override { view_.show_frame(frame_caption(frame)); }
    void write_stdout(std::string_view text) override;
    void write_stderr(std::string_view text) override;
    void write_statistics(std::string_view text) override;
    void flush_stdout() override;
    bool open_preview(int image_width, int image_height, PreviewArea& area) override;
    void set_preview_pixel(int x, int y, unsigned char r, unsigned char g, unsigned char b) override;
    void close_preview() override { view_.finish_preview(); }

private:
    FrontEndView& view_;
    FrontEndSettings settings_;
    // The window's tracer: its settings persist from render to render.
    orvane::Renderer renderer_;
    std::string scene_path_;
    LogText log_;
    bool rendering_ = false;
    bool stop_requested_ = false;
    size_t render_log_start_ = 0;
    std::string log_copy_;
};

}  // namespace orv
