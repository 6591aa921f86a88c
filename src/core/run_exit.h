#pragma once
// The end of a run. orv_exit throws RunEnded; the caller of the run catches
// it. Owners release their resources as the exception unwinds.
//
// The layers below the driver know neither the run's console nor its output
// files, so a failure they find is thrown as a RunFailure carrying its text;
// the driver catches it, shows the text as its kind says, closes the run's
// preview and output file and ends the run with EXIT_RUN_ERROR. A rendering
// worker thread keeps the exception for the run's own thread, which shows
// it there as it would have on one thread.
#include <string>

namespace orv {

constexpr int EXIT_RUN_ERROR = 1;
constexpr int EXIT_USER_STOP = 2;

struct RunEnded {
    int code;
};

[[noreturn]] inline void orv_exit(int code) { throw RunEnded{code}; }

struct RunFailure : RunEnded {
    enum class Kind {
        message,             // the text as a message for the log
        out_of_memory,       // the scene language's out-of-memory message naming the record
        error_text,          // the text on the standard error stream as it is
        output_text,         // the text on the standard output stream as it is
        picture_message,     // a picture reader's message for the log ...
        picture_error_text,  // ... or for the standard error stream
    };
    RunFailure(Kind kind_, std::string text_) : RunEnded{EXIT_RUN_ERROR}, kind(kind_), text(std::move(text_)) {}
    Kind kind;
    std::string text;
};

// A failure that ends the run: the message as it is (no formatting).
[[noreturn]] void end_run_with_message(const char* message);

// Running out of memory for a scene record: the scene language's
// "Out of memory.  Cannot allocate %s.\n" naming the record.
[[noreturn]] void out_of_memory(const char* what);

// A failure whose text goes to the standard error stream as it is.
[[noreturn]] void end_run_with_error_text(const std::string& text);

// A failure whose text goes to the standard output stream as it is.
[[noreturn]] void end_run_with_output_text(const std::string& text);

}  // namespace orv
