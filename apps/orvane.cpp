// The command-line tracer: one render with the words of the command line on
// the console's host.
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
    return renderer.render(std::vector<std::string>(argv + 1, argv + argc), *console);
}
