#pragma once
// The state of one run of the tracer. tracer_main creates it at the start of
// the run and destroys it at the end; only the persistent settings
// (driver/settings.h) outlive it.
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "core/run_exit.h"
#include "core/statistics.h"
#include "core/trace_context.h"
#include "driver/messages.h"
#include "driver/options.h"
#include "platform/host.h"
#include "scene/frame.h"
#include "texture/image.h"

namespace orv {

class FileLock;
class OutputFile;
class RenderLoop;
struct BoundingSlabs;
class Tokenizer;
struct NoiseTables;

struct RunContext {
    RenderOptions options;
    SceneFrame frame;
    // Locks on the files this run writes (output and status file), held
    // until the run's end; declared before the output so that they outlive it.
    std::vector<FileLock> file_locks;
    std::unique_ptr<OutputFile> Output_Handle;
    std::unique_ptr<Tokenizer> tokenizer;  // while the scene is read
    // The bounding-slab tree over the frame's objects, built after parsing
    // when slabs are asked for; used while Use_Slabs stays on.
    std::unique_ptr<BoundingSlabs> slabs;
    // The noise tables, built once before rendering and read-only after.
    std::unique_ptr<const NoiseTables> noise_tables;
    // The trace context of the rendering thread.
    TraceContext trace;
    // Threads that render the picture (+MT; every core for +MT0).
    int render_threads = 1;
    // Built once the output is ready (prepare_render).
    std::unique_ptr<RenderLoop> render_loop;
    // Counters summed from every trace context when rendering ends.
    RenderStatistics statistics;
    PreviewArea preview_area;
    bool preview_open = false;
    std::time_t Start_Time = 0;
    std::time_t Stop_Time = 0;
    double Elapsed_Seconds = 0.0;
    int Stop_Requested = 0;
    // The regular files read by name (option files, scene, include files,
    // pictures), in the order they were opened.
    std::vector<std::string> files_read;
    // Where a warning left its line open (driver/messages.h).
    Channel line_left_open = Channel::none;

    RunContext();
    ~RunContext();
    RunContext(const RunContext&) = delete;
    RunContext& operator=(const RunContext&) = delete;
};

// The run in progress. Only valid while tracer_main runs.
RunContext& current_run();
bool run_in_progress();

// Creates a fresh RunContext and makes it the current run for the scope
// (tracer_main holds one for the length of a run; tests that exercise a
// piece of the driver without a whole run make one themselves).
class RunScope {
public:
    RunScope();
    ~RunScope();
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;
    RunContext& run() { return *run_; }

private:
    std::unique_ptr<RunContext> run_;
    RunContext* previous_;
    RunFailureHandlers previous_handlers_;
    PictureReaders previous_readers_;  // the scene parser's picture readers
};

}  // namespace orv
