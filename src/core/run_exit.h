#pragma once
// The end of a run. orv_exit throws RunEnded; the caller of tracer_main
// catches it. Owners release their resources as the exception unwinds.
#include <string>

namespace orv {

constexpr int EXIT_RUN_ERROR = 1;
constexpr int EXIT_USER_STOP = 2;

struct RunEnded {
    int code;
};

[[noreturn]] inline void orv_exit(int code) { throw RunEnded{code}; }

// A failure that ends the run: shows the message (as it is, no formatting),
// closes the preview and the output file, then ends with EXIT_RUN_ERROR.
[[noreturn]] void end_run_with_message(const char* message);

// Running out of memory for a scene record: the scene language's
// "Out of memory.  Cannot allocate %s.\n" naming the record, then the end of
// the run with EXIT_RUN_ERROR.
[[noreturn]] void out_of_memory(const char* what);

// Closes the preview and the output file of the run in progress (nothing
// without a run), for a failure that reports itself another way.
void close_run_outputs();

// Ends the run with a user stop when one has been asked for (the driver's
// check_user_stop); for loops below the driver over input of any length,
// such as the picture readers. Nothing without a run.
void poll_user_stop();

// A failure whose text goes to the standard error stream as it is: the
// text, then the outputs closed, then the end with EXIT_RUN_ERROR.
[[noreturn]] void end_run_with_error_text(const std::string& text);

// A rendering worker thread must not show messages, close the outputs or
// touch the host: while a FailureCapture lives on a thread, the failures
// above only keep their text in it (the first one wins) and end the
// thread's work with RunEnded. The thread that owns the run reports the
// kept failure with end_run_with_captured once every worker has stopped.
struct CapturedFailure {
    enum class Kind { none, message, out_of_memory, error_text };
    Kind kind = Kind::none;
    std::string text;
};

class FailureCapture {
public:
    explicit FailureCapture(CapturedFailure& into);
    ~FailureCapture();
    FailureCapture(const FailureCapture&) = delete;
    FailureCapture& operator=(const FailureCapture&) = delete;

private:
    CapturedFailure* previous_;
};

// Reports a kept failure as the failure itself would have on this thread.
[[noreturn]] void end_run_with_captured(const CapturedFailure& failure);

// The layers below the driver know neither the run's console nor its output
// files nor the position in the scene, so the driver installs how these
// failures are reported for the span of each run. Without handlers (no run
// in progress) the message goes to the host's log. A handler that returns
// is followed by orv_exit(EXIT_RUN_ERROR).
struct RunFailureHandlers {
    void (*end_run_with_message)(const char* message) = nullptr;
    void (*out_of_memory)(const char* what) = nullptr;
    void (*close_outputs)() = nullptr;
    void (*poll_user_stop)() = nullptr;
};

// Installs the handlers and answers the ones they replace.
RunFailureHandlers set_run_failure_handlers(const RunFailureHandlers& handlers);

}  // namespace orv
