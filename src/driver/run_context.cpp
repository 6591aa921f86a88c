#include "driver/run_context.h"

#include <exception>

#include "driver/messages.h"
#include "driver/render_loop.h"
#include "imagefiles/output_file.h"
#include "render/bounding_slabs.h"
#include "scene/tokenizer.h"
#include "texture/noise.h"

namespace orv {

RunContext::RunContext(Host& host_, PersistentSettings& settings_)
    : host(host_), reporter(host_), settings(settings_) {
    trace.host = &host;
}

RunContext::~RunContext() = default;

PictureAccess RunContext::picture_access() {
    return PictureAccess{file_search(), [this] { check_user_stop(false); }};
}

bool RunContext::picture_on_standard_output() const {
    return output && (options.option_flags & OptionFlag::output_file) && is_standard_output(options.output_file_name);
}

void RunContext::close_outputs() {
    if ((options.option_flags & OptionFlag::display) && preview_open) close_preview(*this);
    OutputFile* out = output.get();
    if (!out) return;
    out->close();
    if (out->stopped_unfinished) {
        out->stopped_unfinished = false;
        // A stop on its way (check_user_stop) ends as it was going to.
        if (std::uncaught_exceptions() == 0 && !stop_requested) orv_exit(EXIT_USER_STOP);
    }
    if (!out->close_failed) return;
    // The last buffered lines did not reach the file. A run already on its
    // way out (an error or a stop) ends as it was going to.
    out->close_failed = false;
    reporter.message("%s", out->write_error_text(out->close_errno).c_str());
    if (std::uncaught_exceptions() == 0) orv_exit(EXIT_RUN_ERROR);
}

bool RunContext::user_stop_requested() {
    if ((options.option_flags & OptionFlag::key_stop) && host.key_pressed()) {
        stop_requested = true;
        host.read_key();
    }
    if (host.interrupt_requested()) stop_requested = true;
    return stop_requested;
}

void RunContext::check_user_stop(bool print_stats) {
    if (!user_stop_requested()) return;
    close_outputs();
    if (print_stats) print_statistics(*this);
    orv_exit(EXIT_USER_STOP);
}

void show_run_failure(Reporter& reporter, Diagnostics& diagnostics, const RunFailure& failure) {
    switch (failure.kind) {
        case RunFailure::Kind::message:
        case RunFailure::Kind::picture_message:
            reporter.message("%s", failure.text.c_str());
            break;
        case RunFailure::Kind::out_of_memory:
            diagnostics.show_out_of_memory(failure.text.c_str());
            break;
        case RunFailure::Kind::error_text:
        case RunFailure::Kind::picture_error_text:
            reporter.reporting_host().write_stderr(failure.text);
            break;
        case RunFailure::Kind::output_text:
            reporter.reporting_host().write_stdout(failure.text);
            break;
    }
}

void RunContext::show_failure(const RunFailure& failure) {
    Diagnostics at_scene = diagnostics();
    show_run_failure(reporter, at_scene, failure);
}

void RunContext::end_with_failure(const RunFailure& failure) {
    show_failure(failure);
    close_outputs();
    orv_exit(EXIT_RUN_ERROR);
}

}  // namespace orv
