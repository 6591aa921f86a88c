#pragma once
// One run of the tracer, from the option words to the statistics.
#include "driver/frame_sequence.h"
#include "driver/parallel_render.h"
#include "driver/settings.h"
#include "platform/host.h"

namespace orvane {
struct RenderSettings;
}

namespace orv {

struct RunContext;

// Runs one complete run in the context; returns only when the run ends
// normally (every other way out is orv_exit, which throws RunEnded).
void tracer_main(RunContext& run, int argc, const char* const* argv);

// Makes a run on the host with the settings the program keeps, calls
// tracer_main and returns the exit status: 0 normal end, 1 error, 2 user
// stop. A row source spreads the rows over other processes.
int run_tracer(Host& host, PersistentSettings& settings, int argc, const char* const* argv,
               RowSourceFactory row_source = {});
// The same with the hooks a cluster puts around the frames of a sequence.
int run_tracer(Host& host, PersistentSettings& settings, int argc, const char* const* argv,
               RowSourceFactory row_source, FrameHooks hooks);
// The same with a scene given as text (none: the file the options name).
struct SceneSource;
int run_tracer(Host& host, PersistentSettings& settings, int argc, const char* const* argv,
               const SceneSource* scene_text, RowSourceFactory row_source = {});
int run_tracer(Host& host, PersistentSettings& settings, int argc, const char* const* argv,
               const SceneSource* scene_text, RowSourceFactory row_source, FrameHooks hooks);
// A render made in code: its settings and its scene text, if it has one,
// apply where the command line's words would; its option words are read
// after them.
int run_tracer(Host& host, PersistentSettings& settings, const orvane::RenderSettings& render_settings);

}  // namespace orv
