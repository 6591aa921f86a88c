#pragma once
// What the fuzz entries share: the scratch directory they run in, the host
// that keeps nothing and stops slow runs, and one run of the tracer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <memory>
#include <vector>

#include "driver/settings.h"
#include "platform/host.h"

namespace orv::fuzz {

// Makes the process's scratch directory (once), enters it for the life of
// the object and goes back to the directory it came from.
class InWorkspace {
public:
    InWorkspace();
    ~InWorkspace();
    InWorkspace(const InWorkspace&) = delete;
    InWorkspace& operator=(const InWorkspace&) = delete;

private:
    int previous_ = -1;
};

// Removes every file of the scratch directory (call inside InWorkspace).
void clear_workspace();
void write_workspace_file(const std::string& name, std::string_view bytes);

// A program of its own for one fuzz input: the fuzz host (it keeps nothing
// and asks for a user stop once the budget is spent) and fresh settings.
class QuietRun {
public:
    QuietRun();
    ~QuietRun();
    QuietRun(const QuietRun&) = delete;
    QuietRun& operator=(const QuietRun&) = delete;

    Host& fuzz_host() { return *host_; }
    PersistentSettings settings;

private:
    std::unique_ptr<Host> host_;
};

// Runs the tracer once with the words (the program name is put in front)
// as a program of its own with the fuzz host. Answers 0, 1 or 2 as
// run_tracer does.
int run_tracer_words(const std::vector<std::string>& words);

// A user stop is asked for once a run has taken this long: 2 seconds, or
// the milliseconds of ORVANE_FUZZ_BUDGET_MS. With ORVANE_FUZZ_VERBOSE set
// the host writes everything the tracer says to the standard error stream.
int run_budget_ms();

}  // namespace orv::fuzz
