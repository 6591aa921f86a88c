// orvane-gui: the desktop window.
#include "frontend/main_window.h"

int main(int argc, char** argv) { return orv::run_front_end(argc, argv); }
