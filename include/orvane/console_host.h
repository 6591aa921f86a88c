#pragma once
// The command-line program's host: messages and standard error text on
// standard error, standard output passed through (the statistics box drawn
// with Unicode characters on a UTF-8 terminal), keys from the console,
// Ctrl-C as a user stop, and a preview window when the program can open one.
//
//     const std::unique_ptr<orvane::Host> console = orvane::make_console_host(orvane::open_preview_window);
//     orvane::Renderer renderer;
//     return renderer.render(words, *console);
#include <functional>
#include <memory>

#include "orvane/host.h"

namespace orvane {

// Opens a preview surface of about width x height pixels, or returns null
// when there is no display.
using PreviewOpener = std::function<std::unique_ptr<PreviewSurface>(int width, int height)>;

// Installs the Ctrl-C handler for as long as the host lives: the first
// Ctrl-C asks for a user stop, a second one ends the process at once; the
// previous handler and the terminal mode are put back when it goes. Without
// an opener (or when it returns null) "+D" renders without a preview, which
// is said once. One at a time per process.
std::unique_ptr<Host> make_console_host(PreviewOpener opener = {});

// The preview window of the desktop build (FLTK; linked with the window's
// library): a window of width x height pixels cut to a sensible maximum,
// drawn with the same code as the desktop window's preview area; null when
// no display can be opened.
std::unique_ptr<PreviewSurface> open_preview_window(int width, int height);

}  // namespace orvane
