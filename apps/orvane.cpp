// The command-line tracer: one run with the words of the command line.
#ifdef ORVANE_HAVE_FLTK
#include "platform/fltk_preview.h"
#endif
#include "driver/settings.h"
#include "driver/tracer_main.h"
#include "platform/cli_host.h"

int main(int argc, char** argv) {
    orv::CliHost cli;
#ifdef ORVANE_HAVE_FLTK
    cli.set_preview_opener(orv::open_fltk_preview);
#endif
    orv::PersistentSettings settings;
    return orv::run_tracer(cli, settings, argc, argv);
}
