#include "core/run_exit.h"

#include <cstdio>
#include <string>

#include "platform/host.h"

namespace orv {
namespace {

RunFailureHandlers installed;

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
    if (installed.close_outputs) installed.close_outputs();
}

void poll_user_stop() {
    if (installed.poll_user_stop) installed.poll_user_stop();
}

void end_run_with_message(const char* message) {
    if (installed.end_run_with_message)
        installed.end_run_with_message(message);
    else
        log_to_host(message);
    orv_exit(EXIT_RUN_ERROR);
}

void out_of_memory(const char* what) {
    if (installed.out_of_memory)
        installed.out_of_memory(what);
    else
        log_to_host(std::string("Out of memory.  Cannot allocate ") + what + ".\n");
    orv_exit(EXIT_RUN_ERROR);
}

}  // namespace orv
