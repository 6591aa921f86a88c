// The tracer for clusters: one picture rendered by the processes of an MPI
// job (mpirun -n N orvane-mpi <the option words of orvane>).
#ifdef ORVANE_HAVE_FLTK
#include "platform/fltk_preview.h"
#endif
#include "cluster/mpi_render.h"

int main(int argc, char** argv) {
    orv::PreviewOpener opener;
#ifdef ORVANE_HAVE_FLTK
    opener = orv::open_fltk_preview;
#endif
    return orv::run_cluster_tracer(argc, argv, opener);
}
