#pragma once
// A surface the preview of a run is drawn on: the public interface's own
// (orvane/host.h), so that a program can hand the command-line host a window.
#include "orvane/host.h"

namespace orv {

using orvane::PreviewSurface;

}  // namespace orv
