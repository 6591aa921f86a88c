// The library's interface over the driver: a host that hands the run's text
// to the callbacks and keeps it for the result.
#include "orvane/renderer.h"

#include "driver/settings.h"
#include "driver/tracer_main.h"
#include "platform/host.h"

namespace orvane {

struct Renderer::Kept {
    orv::PersistentSettings settings;
};

namespace {

class CallbackHost final : public orv::Host {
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

private:
    const RenderCallbacks& callbacks_;
    RenderResult& result_;
};

}  // namespace

Renderer::Renderer() : kept_(std::make_unique<Kept>()) {}
Renderer::~Renderer() = default;

RenderResult Renderer::render(const std::vector<std::string>& option_words, const RenderCallbacks& callbacks) {
    RenderResult result;
    CallbackHost host(callbacks, result);
    std::vector<const char*> argv{"orvane"};
    for (const std::string& word : option_words) argv.push_back(word.c_str());
    argv.push_back(nullptr);
    result.status = orv::run_tracer(host, kept_->settings, static_cast<int>(argv.size()) - 1, argv.data());
    return result;
}

}  // namespace orvane
