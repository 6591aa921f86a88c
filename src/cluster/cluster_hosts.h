#pragma once
// The hosts of the processes of a cluster run. Process 0 talks to the user
// as the command-line program does; the others keep quiet, remembering what
// they would have said so that process 0 can report their failure. Every
// process takes SIGTERM (the scheduler's or the launcher's end of a job) and
// Ctrl-C as a request to stop.
#include <atomic>
#include <string>
#include <string_view>

#include "platform/cli_host.h"
#include "platform/host.h"

namespace orv {

// Installs the stop handlers for SIGTERM (every process) and SIGINT (every
// process but 0, whose host has its own); puts the previous ones back.
class StopSignals {
public:
    explicit StopSignals(bool with_interrupt);
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    // A stop signal has arrived.
    static bool received();
};

// Process 0: the command-line host, whose interrupt is also a SIGTERM or a
// stop another process passed on.
class PrimaryHost : public CliHost {
public:
    bool interrupt_requested() override;
    void pass_on_stop() { remote_stop_ = true; }

private:
    std::atomic<bool> remote_stop_{false};
};

// The other processes: nothing reaches the console; the message log and the
// standard error text are kept (their last few thousand characters). A row
// finished on this process's own pixel loop means it renders the picture
// alone, in order (antialiasing): it leaves that to process 0 and stops.
class QuietHost : public Host {
public:
    void rows_done(int, int) override { rendering_alone_ = !own_pictures_; }
    // The process renders whole frames of its own (orvane-mpi +MF): its
    // pixel loop's rows are its own work.
    void set_renders_own_pictures(bool own) { own_pictures_ = own; }
    bool rendering_alone() const { return rendering_alone_; }
    // A frame of a sequence starts: what the last one said and whether it
    // was left to process 0 are forgotten.
    void frame_started(const FrameStart&) override {
        rendering_alone_ = false;
        kept_.clear();
    }
    void log_message(std::string_view message) override { keep(message); }
    void write_stdout(std::string_view) override {}
    void write_stderr(std::string_view text) override { keep(text); }
    void write_statistics(std::string_view) override {}
    bool interrupt_requested() override { return StopSignals::received() || rendering_alone_; }
    const std::string& kept_text() const { return kept_; }
    // The kept text less the banner every run starts with (`banner`).
    std::string text_after(const std::string& banner) const;

private:
    void keep(std::string_view text);
    std::string kept_;
    bool rendering_alone_ = false;
    bool own_pictures_ = false;
};

}  // namespace orv
