// The command-line tracer: one render with the words of the command line on
// the console's host.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "orvane/console_host.h"
#include "orvane/renderer.h"

int main(int argc, char** argv) {
    orvane::PreviewOpener preview_window;
#ifdef ORVANE_HAVE_FLTK
    preview_window = orvane::open_preview_window;
#endif
    const std::unique_ptr<orvane::Host> console = orvane::make_console_host(preview_window);
    orvane::Renderer renderer;
    const int status = renderer.render(std::vector<std::string>(argv + 1, argv + argc), *console);
    // What standard output was handed must have reached it (a full disk, a
    // closed pipe): otherwise the run failed whatever it rendered.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "Cannot write standard output: %s\n", std::strerror(errno));
        return status == 0 ? 1 : status;
    }
    return status;
}
