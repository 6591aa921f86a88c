// The library's interface over the driver: a render is one run on the
// host it is handed (or on a host that hands the text to callbacks and
// keeps it for the result), with the settings the Renderer keeps.
#include "orvane/renderer.h"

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

int render_words(orv::PersistentSettings& kept, const std::vector<std::string>& words, Host& host) {
    // The run reads its words as a program's arguments, after the program name.
    std::vector<const char*> arguments{"orvane"};
    for (const std::string& word : words) arguments.push_back(word.c_str());
    arguments.push_back(nullptr);
    return orv::run_tracer(host, kept, static_cast<int>(arguments.size()) - 1, arguments.data());
}

}  // namespace

Renderer::Renderer() : kept_(std::make_unique<Kept>()) {}
Renderer::~Renderer() = default;

int Renderer::render(const std::vector<std::string>& option_words, Host& host) {
    return render_words(kept_->settings, option_words, host);
}

RenderResult Renderer::render(const std::vector<std::string>& option_words, const RenderCallbacks& callbacks) {
    RenderResult result;
    CallbackHost host(callbacks, result);
    result.status = render(option_words, host);
    return result;
}

int Renderer::render_with(const RenderSettings& settings, Host& host) {
    return orv::run_tracer(host, kept_->settings, settings);
}

RenderResult Renderer::render_with(const RenderSettings& settings, const RenderCallbacks& callbacks) {
    RenderResult result;
    CallbackHost host(callbacks, result);
    result.status = render_with(settings, host);
    return result;
}

}  // namespace orvane
