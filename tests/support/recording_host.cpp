#include "support/recording_host.h"

#include "driver/tracer_main.h"

namespace orv::testing {

// A negative poll count is treated as 0, so the key is ready on the first poll that finds it in
// front.
void RecordingHost::press_key(int key, int after_polls) {
    keys_.push_back({key, after_polls < 0 ? 0 : after_polls});
}

void RecordingHost::request_interrupt(int after_polls) {
    interrupt_after_ = after_polls < 0 ? 0 : after_polls;
}

std::optional<Rgb> RecordingHost::pixel(int x, int y) const {
    auto it = pixels.find({x, y});
    if (it == pixels.end()) return std::nullopt;
    return it->second;
}

void RecordingHost::clear_records() {
    log.clear();
    messages.clear();
    out.clear();
    err.clear();
    console.clear();
    statistics.clear();
    drains = 0;
    stdout_flushes = 0;
    key_polls = 0;
    keys_read = 0;
    interrupt_polls = 0;
    preview_opens = 0;
    preview_closes = 0;
    pixel_writes = 0;
    pixels.clear();
    rows_reported.clear();
}

void RecordingHost::log_message(std::string_view message) {
    std::lock_guard lock(mutex_);
    log.append(message);
    console.append(message);
    messages.emplace_back(message);
}

void RecordingHost::write_statistics(std::string_view text) {
    std::lock_guard lock(mutex_);
    out.append(text);
    statistics.append(text);
}

void RecordingHost::write_stdout(std::string_view text) {
    std::lock_guard lock(mutex_);
    out.append(text);
    console.append(text);
}

void RecordingHost::write_stderr(std::string_view text) {
    std::lock_guard lock(mutex_);
    err.append(text);
    console.append(text);
}

// With press_key('q', 2) the first two polls give false and the third gives true, which then
// repeats until read_key() removes the key. A key queued behind it starts its own countdown only
// after that.
bool RecordingHost::key_pressed() {
    ++key_polls;
    if (keys_.empty()) return false;
    if (keys_.front().polls_left > 0) {
        --keys_.front().polls_left;
        return false;
    }
    return true;
}

int RecordingHost::read_key() {
    ++keys_read;
    if (keys_.empty()) return -1;
    int key = keys_.front().key;
    keys_.pop_front();
    return key;
}

bool RecordingHost::interrupt_requested() {
    // The post-increment gives this call's number from 0, so request_interrupt(2) answers false,
    // false, then true from there on.
    int poll = interrupt_polls++;
    if (interrupt_after_rows_ && !rows_reported.empty() && rows_reported.back() >= *interrupt_after_rows_) return true;
    return interrupt_after_ && poll >= *interrupt_after_;
}

void RecordingHost::rows_done(int done, int) { rows_reported.push_back(done); }

bool RecordingHost::open_preview(int image_width, int image_height, PreviewArea& area) {
    // A refused open leaves both the counter and the caller's area untouched.
    if (!preview_available) return false;
    ++preview_opens;
    preview_is_open = true;
    if (preview_area) {
        area = *preview_area;
    } else {
        area = PreviewArea{0, 0, image_width, image_height, image_width, image_height};
    }
    return true;
}

void RecordingHost::set_preview_pixel(int x, int y, unsigned char r, unsigned char g, unsigned char b) {
    std::lock_guard lock(mutex_);
    // Drawing one pixel twice counts two writes but leaves one map entry, holding the later
    // colour.
    ++pixel_writes;
    pixels[{x, y}] = Rgb{r, g, b};
}

void RecordingHost::close_preview() {
    ++preview_closes;
    preview_is_open = false;
}

int run_words(RecordingProgram& program, const std::vector<std::string>& words) {
    std::vector<const char*> argv;
    argv.push_back("orvane");
    for (const auto& w : words) argv.push_back(w.c_str());
    argv.push_back(nullptr);
    return run_tracer(program, program.settings, static_cast<int>(words.size() + 1), argv.data());
}

}  // namespace orv::testing
