#include "core/run_exit.h"

#include "driver/messages.h"
#include "driver/tracer_main.h"

namespace orv {

void end_run_with_message(const char* message) {
    show_message("%s", message);
    close_outputs();
    orv_exit(EXIT_RUN_ERROR);
}

}  // namespace orv
