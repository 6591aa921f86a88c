#pragma once
// The tracer for clusters (orvane-mpi, linked with the cluster library and
// MPI): one picture rendered by the processes of an MPI job. Every process
// reads the option words and the scene itself; process 0 hands out bands
// of rows, writes the picture and alone talks to the user, on the console
// as the command-line program does (a preview window from the opener).
//
// The cluster library runs the tracer through the driver's one seam for
// this: a run handed a row source, which the pixel loop collects its rows
// from (driver/parallel_render.h); MPI is called in that library only.
#include <string>
#include <vector>

#include "orvane/console_host.h"

namespace orvane {

// One run as a process of the MPI job with the program's arguments (MPI
// may take its own out of them first); returns the exit status as
// Renderer::render does.
int render_on_cluster(int argc, char** argv, PreviewOpener preview_window = {});

}  // namespace orvane
