/*
 * Keeps one pointer to the run in progress, which RunScope sets on construction and puts back on
 * destruction, together with the failure handlers and picture readers.
 */
#include "driver/run_context.h"

#include <cassert>

#include "driver/messages.h"
#include "driver/render_loop.h"
#include "driver/tracer_main.h"
#include "imagefiles/output_file.h"
#include "imagefiles/picture_readers.h"
#include "render/bounding_slabs.h"
#include "scene/diagnostics.h"
#include "scene/tokenizer.h"
#include "texture/noise.h"

namespace orv {
namespace {

// The run in progress; set by RunScope. Read-only while rendering.
RunContext* active_run = nullptr;

// How the lower layers' failures reach the run's console and outputs.
void show_and_close_outputs(const char* message) {
    show_message("%s", message);
    close_outputs();
}

// With 0, a stop found here ends the run without printing statistics.
void poll_for_stop() { check_user_stop(0); }

}  // namespace

// Defined here because the unique_ptr members need complete types, which the header only
// forward-declares.
RunContext::RunContext() = default;
RunContext::~RunContext() = default;

RunContext& current_run() {
    assert(active_run && "current_run() outside a run");
    return *active_run;
}

bool run_in_progress() { return active_run != nullptr; }

RunScope::RunScope()
    : run_(std::make_unique<RunContext>()),
      previous_(active_run),
      previous_handlers_(set_run_failure_handlers(
          {&show_and_close_outputs, &show_out_of_memory, &close_outputs, &poll_for_stop})),
      previous_readers_(set_picture_readers(format_picture_readers())) {
    active_run = run_.get();
}

RunScope::~RunScope() {
    // run_ is destroyed after this body, when active_run no longer points to it.
    active_run = previous_;
    set_run_failure_handlers(previous_handlers_);
    set_picture_readers(previous_readers_);
}

}  // namespace orv
