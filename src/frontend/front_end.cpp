#include "frontend/front_end.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>

#include "platform/box_text.h"

namespace orv {

bool FrontEnd::allowed(std::string_view command) {
    if (!rendering_) return true;
    log_message(refused_message(command));
    return false;
}

int FrontEnd::render() {
    if (!allowed("Render")) return -1;
    struct Busy {
        bool& flag;
        explicit Busy(bool& f) : flag(f) { flag = true; }
        ~Busy() { flag = false; }
    } busy(rendering_);
    stop_requested_ = false;
    render_log_start_ = log_.text().size();
    view_.show_frame("");

    int status = 1;
    try {
        status = renderer_.render_with(render_settings_for(scene_path_, settings_), *this);
    } catch (const std::bad_alloc&) {
        log_message("Out of memory.  Cannot allocate the render.\n");
    } catch (const std::exception& e) {
        log_message(std::string("The render ended: ") + e.what() + "\n");
    }
    stop_requested_ = false;
    // The log may have been emptied during the run.
    if (render_log_start_ > log_.text().size()) render_log_start_ = 0;
    write_log_copy();
    return status;
}

void FrontEnd::write_log_copy() const {
    if (log_copy_.empty()) return;
    // Written whole and renamed, so a reader never sees half a log.
    const std::string temporary = log_copy_ + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << log_.text();
        if (!out) return;
    }
    std::error_code ec;
    std::filesystem::rename(temporary, log_copy_, ec);
}

void FrontEnd::log_message(std::string_view message) {
    log_.append(message);
    view_.show_log(log_.text());
}

// The window has no console: what the tracer writes to its streams (the
// options line, warnings, the reasons of scene errors) is shown in the log
// too, so an error header is never left without its reason.
void FrontEnd::write_stdout(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    log_message(text);
}
void FrontEnd::write_stderr(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    log_message(text);
}
void FrontEnd::write_statistics(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    log_message(box_to_unicode(text));
}
void FrontEnd::flush_stdout() { std::fflush(stdout); }

bool FrontEnd::open_preview(int image_width, int image_height, PreviewArea& area) {
    area = preview_area_for(image_width, image_height);
    view_.start_preview(area.right, area.bottom);
    return true;
}

void FrontEnd::set_preview_pixel(int x, int y, unsigned char r, unsigned char g, unsigned char b) {
    view_.plot_preview(x, y, r, g, b);
}

}  // namespace orv
