#include "platform/host.h"

#include <cstdio>

namespace orv {
namespace {

// Used when no program installed a host of its own: messages to standard
// error, the rest to the standard streams.
class StreamHost : public Host {
public:
    void log_message(std::string_view m) override { std::fwrite(m.data(), 1, m.size(), stderr); }
    void write_stdout(std::string_view t) override { std::fwrite(t.data(), 1, t.size(), stdout); }
    void write_stderr(std::string_view t) override { std::fwrite(t.data(), 1, t.size(), stderr); }
    void flush_stdout() override { std::fflush(stdout); }
};

StreamHost default_host;
Host* current_host = &default_host;

}  // namespace

Host& host() { return *current_host; }

ScopedHost::ScopedHost(Host& h) : previous_(current_host) { current_host = &h; }
ScopedHost::~ScopedHost() { current_host = previous_; }

}  // namespace orv
