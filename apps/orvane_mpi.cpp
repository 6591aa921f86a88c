// The tracer for clusters: one picture rendered by the processes of an MPI
// job (mpirun -n N orvane-mpi <the option words of orvane>).
#include "orvane/cluster.h"

int main(int argc, char** argv) {
    orvane::PreviewOpener preview_window;
#ifdef ORVANE_HAVE_FLTK
    preview_window = orvane::open_preview_window;
#endif
    return orvane::render_on_cluster(argc, argv, preview_window);
}
