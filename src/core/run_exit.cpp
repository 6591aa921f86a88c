#include "core/run_exit.h"

namespace orv {

void end_run_with_message(const char* message) { throw RunFailure(RunFailure::Kind::message, message); }

void out_of_memory(const char* what) { throw RunFailure(RunFailure::Kind::out_of_memory, what); }

void end_run_with_error_text(const std::string& text) { throw RunFailure(RunFailure::Kind::error_text, text); }

void end_run_with_output_text(const std::string& text) { throw RunFailure(RunFailure::Kind::output_text, text); }

}  // namespace orv
