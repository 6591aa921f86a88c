// The library's interface over the driver: a render is one run on the
// host it is handed (or on a host that hands the text to callbacks and
// keeps it for the result), with the settings the Renderer keeps.
#include "orvane/renderer.h"

#include "driver/frame_sequence.h"
#include "driver/run_context.h"
#include "driver/settings.h"
#include "driver/tracer_main.h"
#include "platform/host.h"

namespace orvane {

struct Renderer::Kept {
    orv::PersistentSettings settings;
};

namespace {

class CallbackHost final : public Host {
public:
    CallbackHost(const RenderCallbacks& callbacks, RenderResult& result) : callbacks_(callbacks), result_(result) {}

    void log_message(std::string_view message) override {
        result_.messages.append(message);
        if (callbacks_.message) callbacks_.message(message);
    }
    void write_stdout(std::string_view text) override {
        result_.standard_output.append(text);
        if (callbacks_.standard_output) callbacks_.standard_output(text);
    }
    void write_stderr(std::string_view text) override {
        result_.standard_error.append(text);
        if (callbacks_.standard_error) callbacks_.standard_error(text);
    }
    bool interrupt_requested() override { return callbacks_.stop_requested && callbacks_.stop_requested(); }
    void rows_done(int done, int total) override {
        if (callbacks_.progress) callbacks_.progress(done, total);
    }
    void frame_started(const FrameStart& frame) override {
        if (callbacks_.frame_started) callbacks_.frame_started(frame);
    }

private:
    const RenderCallbacks& callbacks_;
    RenderResult& result_;
};

// The settings as the option words they stand for, in the order the
// desktop window has always written them: they are read by the option
// reader itself, so that a setting and its word mean the same and the
// options line shows them alike.
std::vector<std::string> words_of(const RenderSettings& settings) {
    std::vector<std::string> words;
    for (const std::string& path : settings.library_paths) words.push_back("+L" + path);
    if (settings.scene_file) words.push_back("+I" + *settings.scene_file);
    if (settings.output_file) words.push_back("+O" + *settings.output_file);
    if (settings.width) words.push_back("+W" + std::to_string(*settings.width));
    if (settings.height) words.push_back("+H" + std::to_string(*settings.height));
    if (settings.preview) words.push_back(*settings.preview ? "+D" : "-D");
    if (settings.output_format) words.push_back(std::string("+F") + *settings.output_format);
    // Clocks as the shortest text that reads back as the same number.
    if (settings.first_frame) words.push_back("+KFI" + std::to_string(*settings.first_frame));
    if (settings.last_frame) words.push_back("+KFF" + std::to_string(*settings.last_frame));
    if (settings.first_frame_clock) words.push_back("+KI" + orv::exact_number(*settings.first_frame_clock));
    if (settings.last_frame_clock) words.push_back("+KF" + orv::exact_number(*settings.last_frame_clock));
    if (settings.first_frame_rendered) words.push_back("+SF" + std::to_string(*settings.first_frame_rendered));
    if (settings.last_frame_rendered) words.push_back("+EF" + std::to_string(*settings.last_frame_rendered));
    words.insert(words.end(), settings.option_words.begin(), settings.option_words.end());
    return words;
}

int render_words(orv::PersistentSettings& kept, const std::vector<std::string>& words, Host& host,
                 const orv::SceneSource* scene_text) {
    // The run reads its words as a program's arguments, after the program name.
    std::vector<const char*> arguments{"orvane"};
    for (const std::string& word : words) arguments.push_back(word.c_str());
    arguments.push_back(nullptr);
    return orv::run_tracer(host, kept, static_cast<int>(arguments.size()) - 1, arguments.data(), scene_text);
}

}  // namespace

Renderer::Renderer() : kept_(std::make_unique<Kept>()) {}
Renderer::~Renderer() = default;

int Renderer::render(const std::vector<std::string>& option_words, Host& host) {
    return render_words(kept_->settings, option_words, host, nullptr);
}

RenderResult Renderer::render(const std::vector<std::string>& option_words, const RenderCallbacks& callbacks) {
    RenderResult result;
    CallbackHost host(callbacks, result);
    result.status = render(option_words, host);
    return result;
}

int Renderer::render_with(const RenderSettings& settings, Host& host) {
    if (!settings.scene_text) return render_words(kept_->settings, words_of(settings), host, nullptr);
    const orv::SceneSource text{settings.scene_text->name, settings.scene_text->folder, settings.scene_text->text};
    return render_words(kept_->settings, words_of(settings), host, &text);
}

RenderResult Renderer::render_with(const RenderSettings& settings, const RenderCallbacks& callbacks) {
    RenderResult result;
    CallbackHost host(callbacks, result);
    result.status = render_with(settings, host);
    return result;
}

}  // namespace orvane
