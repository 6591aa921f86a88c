#include "driver/run_context.h"

#include <cassert>

#include "imagefiles/output_file.h"
#include "texture/noise.h"
#include "scene/tokenizer.h"

namespace orv {
namespace {

// The run in progress; set by RunScope. Read-only while rendering.
RunContext* active_run = nullptr;

}  // namespace

RunContext::RunContext() = default;
RunContext::~RunContext() = default;

RunContext& current_run() {
    assert(active_run && "current_run() outside a run");
    return *active_run;
}

bool run_in_progress() { return active_run != nullptr; }

RunScope::RunScope() : run_(std::make_unique<RunContext>()), previous_(active_run) {
    active_run = run_.get();
}

RunScope::~RunScope() { active_run = previous_; }

}  // namespace orv
