#pragma once
// Rendering one picture on the processes of an MPI job (orvane-mpi). Every
// process reads the options and parses the scene itself; process 0 checks
// that all of them read the same files and render the same picture, hands
// out rows in bands on demand, writes the rows in order through the pixel
// loop's own reorder-and-write step, and alone writes the output, the status
// file, the messages and the statistics (summed over every process). Each
// process traces its bands with its own threads (+MT). This file and its
// .cpp are the only place that calls MPI.
#include "platform/cli_host.h"

namespace orv {

// One run of the tracer as a process of the MPI job; returns the exit status
// (as run_tracer does).
int run_cluster_tracer(int argc, char** argv, PreviewOpener preview_opener);

}  // namespace orv
