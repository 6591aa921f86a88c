/*
 * Ends the run on a failure, or first stores the failure when the calling thread has a capture
 * set. A stored failure is reported later by passing it to end_run_with_captured on a thread
 * without a capture. The handlers are one set for the whole process, while the capture pointer
 * belongs to each thread.
 */
#include "core/run_exit.h"

#include <cstdio>
#include <string>

#include "platform/host.h"

namespace orv {
namespace {

RunFailureHandlers installed;
// Where this thread keeps its failures instead of reporting them (a
// rendering worker's), or null.
thread_local CapturedFailure* capture = nullptr;

// True when the failure was kept for the run's own thread.
bool captured(CapturedFailure::Kind kind, const std::string& text) {
    if (!capture) return false;
    // Only the first failure is kept; later ones still count as captured, so they are not reported
    // either.
    if (capture->kind == CapturedFailure::Kind::none) {
        capture->kind = kind;
        capture->text = text;
    }
    return true;
}

void log_to_host(const std::string& text) {
    host().log_message(text);
    host().drain_events();
}

}  // namespace

RunFailureHandlers set_run_failure_handlers(const RunFailureHandlers& handlers) {
    const RunFailureHandlers previous = installed;
    installed = handlers;
    return previous;
}

void close_run_outputs() {
    // A capturing thread leaves the shared outputs open; they are closed when the failure is
    // reported.
    if (capture) return;
    if (installed.close_outputs) installed.close_outputs();
}

void poll_user_stop() {
    if (installed.poll_user_stop) installed.poll_user_stop();
}

// The previous pointer is restored on destruction, so captures can nest; the target must outlive
// this object.
FailureCapture::FailureCapture(CapturedFailure& into) : previous_(capture) { capture = &into; }
FailureCapture::~FailureCapture() { capture = previous_; }

void end_run_with_error_text(const std::string& text) {
    if (!captured(CapturedFailure::Kind::error_text, text)) {
        host().write_stderr(text);
        close_run_outputs();
    }
    orv_exit(EXIT_RUN_ERROR);
}

void end_run_with_captured(const CapturedFailure& failure) {
    // The cases need no break because each function called ends in orv_exit. With a capture still
    // set on this thread, the failure would only be stored again.
    switch (failure.kind) {
        case CapturedFailure::Kind::message: end_run_with_message(failure.text.c_str());
        case CapturedFailure::Kind::out_of_memory: out_of_memory(failure.text.c_str());
        case CapturedFailure::Kind::error_text: end_run_with_error_text(failure.text);
        case CapturedFailure::Kind::none: break;
    }
    orv_exit(EXIT_RUN_ERROR);
}

void end_run_with_message(const char* message) {
    if (captured(CapturedFailure::Kind::message, message)) orv_exit(EXIT_RUN_ERROR);
    if (installed.end_run_with_message)
        installed.end_run_with_message(message);
    else
        log_to_host(message);
    orv_exit(EXIT_RUN_ERROR);
}

void out_of_memory(const char* what) {
    if (captured(CapturedFailure::Kind::out_of_memory, what)) orv_exit(EXIT_RUN_ERROR);
    // Handlers get just the record's name; the full sentence is built here only when none is
    // installed.
    if (installed.out_of_memory)
        installed.out_of_memory(what);
    else
        log_to_host(std::string("Out of memory.  Cannot allocate ") + what + ".\n");
    orv_exit(EXIT_RUN_ERROR);
}

}  // namespace orv
