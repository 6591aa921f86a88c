/*
 * Turns stop signals into a flag that the hosts poll, and keeps a bounded tail of a quiet
 * process's text.
 */
#include "cluster/cluster_hosts.h"

#include <csignal>

namespace orv {
namespace {

volatile std::sig_atomic_t stop_signal = 0;
struct sigaction previous_term, previous_int;

void on_stop_signal(int) { stop_signal = 1; }

constexpr size_t KEPT_TEXT = 4000;

}  // namespace

StopSignals::StopSignals(bool with_interrupt) {
    // Cleared before the handlers go in, so a signal arriving during installation still counts.
    stop_signal = 0;
    struct sigaction sa {};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, &previous_term);
    if (with_interrupt) sigaction(SIGINT, &sa, &previous_int);
    else sigaction(SIGINT, nullptr, &previous_int);
}

StopSignals::~StopSignals() {
    sigaction(SIGTERM, &previous_term, nullptr);
    sigaction(SIGINT, &previous_int, nullptr);
}

bool StopSignals::received() { return stop_signal != 0; }

bool PrimaryHost::interrupt_requested() {
    return CliHost::interrupt_requested() || StopSignals::received() || remote_stop_;
}

void QuietHost::keep(std::string_view text) {
    kept_.append(text);
    // With 3990 characters kept, adding 30 drops the oldest 20.
    if (kept_.size() > KEPT_TEXT) kept_.erase(0, kept_.size() - KEPT_TEXT);
}

std::string QuietHost::text_after(const std::string& banner) const {
    if (!banner.empty() && kept_.compare(0, banner.size(), banner) == 0) return kept_.substr(banner.size());
    return kept_;
}

}  // namespace orv
