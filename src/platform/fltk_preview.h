#pragma once
// A preview window of its own, for the command-line program's "+D": the
// picture is drawn pixel by pixel as it is traced, with the same drawing
// code as the desktop window's preview area.
#include <memory>

#include "platform/preview_surface.h"

namespace orv {

// Opens a window of width x height pixels (cut to a sensible maximum).
// Returns null when no display can be opened; never ends the process.
std::unique_ptr<PreviewSurface> open_fltk_preview(int width, int height);

// Opens the connection to the display for FLTK when that is possible.
// False when DISPLAY is unset or the server cannot be reached.
bool fltk_display_available();

}  // namespace orv
