#include "platform/host.h"

#include <cstdio>

namespace orv {

void StreamHost::log_message(std::string_view m) { std::fwrite(m.data(), 1, m.size(), stderr); }
void StreamHost::write_stdout(std::string_view t) { std::fwrite(t.data(), 1, t.size(), stdout); }
void StreamHost::write_stderr(std::string_view t) { std::fwrite(t.data(), 1, t.size(), stderr); }
void StreamHost::flush_stdout() { std::fflush(stdout); }

}  // namespace orv
