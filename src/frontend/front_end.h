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
    // The preview control's rectangle in window coordinates.
    virtual Rect preview_control() const = 0;
    // The preview: emptied when a run opens it, pixels in window
    // coordinates, shown in full when the run closes it.
    virtual void clear_preview() = 0;
    virtual void plot_preview(int x, int y, uint8_t r, uint8_t g, uint8_t b) = 0;
    virtual void finish_preview() = 0;
};

class FrontEnd : public Host {
public:
    FrontEnd(FrontEndView& view, FrontEndSettings settings) : view_(view), settings_(std::move(settings)) {}

    FrontEndSettings& settings() { return settings_; }
    const std::string& scene_path() const { return scene_path_; }
    void set_scene_path(std::string path) { scene_path_ = std::move(path); }
    const LogText& log() const { return log_; }
    bool rendering() const { return rendering_; }

    // False, with a message in the log, while a render is in progress.
    bool allowed(std::string_view command);

    // Runs the tracer with the seven words of Render and returns its exit
    // status (0, 1 or 2), or -1 when refused because a render is running.
    int render();

    // After each render the log text is also written to this file (a hook
    // for the window test); empty for none.
    void set_log_copy(std::string path) { log_copy_ = std::move(path); }
    void write_log_copy() const;

    // Host
    void log_message(std::string_view message) override;
    void drain_events() override { view_.process_events(); }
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
    std::string scene_path_;
    LogText log_;
    bool rendering_ = false;
    std::string log_copy_;
};

}  // namespace orv
