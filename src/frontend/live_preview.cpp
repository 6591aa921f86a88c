#include "frontend/live_preview.h"

#include <algorithm>

namespace orv {

void LivePreviewScheduler::set_enabled(bool on) {
    if (on == enabled_) return;
    enabled_ = on;
    edited();
    if (!on) due_ = false;
}

void LivePreviewScheduler::edited() {
    ++generation_;
    if (running_) stop_ = true;
    due_ = enabled_;
}

bool LivePreviewScheduler::start(uint64_t& ticket) {
    if (!enabled_ || !due_ || running_) return false;
    due_ = false;
    running_ = true;
    stop_ = false;
    ticket = generation_;
    return true;
}

bool LivePreviewScheduler::finish(uint64_t ticket) {
    const bool counts = running_ && !stop_ && ticket == generation_;
    running_ = false;
    stop_ = false;
    return counts;
}

PictureSize live_preview_size(int image_width, int image_height, int area_width, int area_height) {
    const double w = std::max(image_width, 1), h = std::max(image_height, 1);
    const double fit_w = std::max(1, std::min(area_width, LIVE_PREVIEW_MAX_W));
    const double fit_h = std::max(1, std::min(area_height, LIVE_PREVIEW_MAX_H));
    const double scale = std::min(fit_w / w, fit_h / h);
    return {std::max(1, static_cast<int>(w * scale)), std::max(1, static_cast<int>(h * scale))};
}

orvane::RenderSettings live_preview_settings(const std::string& scene_name, const std::string& folder,
                                             const std::string& text, PictureSize size) {
    orvane::RenderSettings render;
    if (!folder.empty()) render.library_paths.push_back(folder);
    render.library_paths.push_back("./include");
    render.scene_text = orvane::SceneText{scene_name, folder, text};
    render.width = size.width;
    render.height = size.height;
    render.preview = true;
    // Read last, so no option file turns a file back on.
    render.option_words = {"-F", "-@", "+Q3", "-A"};
    return render;
}

bool LivePreviewHost::open_preview(int image_width, int image_height, orvane::PreviewArea& area) {
    width_ = std::max(image_width, 0);
    height_ = std::max(image_height, 0);
    pixels_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 3, 0);
    area = {0, 0, width_, height_, image_width, image_height};
    return true;
}

void LivePreviewHost::set_preview_pixel(int x, int y, unsigned char r, unsigned char g, unsigned char b) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)) * 3;
    pixels_[at] = r;
    pixels_[at + 1] = g;
    pixels_[at + 2] = b;
}

}  // namespace orv
