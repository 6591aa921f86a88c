#pragma once
// The state of one run of the tracer. run_tracer creates it at the start of
// the run and destroys it at the end; only the persistent settings
// (driver/settings.h), which the program keeps, outlive it. Everything
// below the driver is handed what it needs of it.
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/run_exit.h"
#include "core/statistics.h"
#include "core/trace_context.h"
#include "driver/options.h"
#include "driver/parallel_render.h"
#include "driver/settings.h"
#include "platform/host.h"
#include "platform/library_path.h"
#include "platform/reporter.h"
#include "scene/diagnostics.h"
#include "scene/frame.h"
#include "texture/image.h"

namespace orv {

class FileLock;
class OutputFile;
class ProgressLine;
class RenderLoop;
struct BoundingSlabs;
class Tokenizer;
struct NoiseTables;

// A scene given as text: the name it has in messages, the folder its
// include files are looked for in first, the text (all the caller's, for
// the length of the run).
struct SceneSource {
    const std::string& name;
    const std::string& folder;
    std::string_view text;
};

// Shows a failure thrown below the driver as its kind says: a message for
// the log, the scene language's out-of-memory message at the position of the
// diagnostics' token, or text on a standard stream as it is.
void show_run_failure(Reporter& reporter, Diagnostics& diagnostics, const RunFailure& failure);

// The frame of a sequence a run renders: its place among the frames the
// render makes and the sequence's one progress line.
struct SequenceFrame {
    int position = 0, count = 0;
    ProgressLine* progress = nullptr;
};

struct RunContext {
    // The program's host, where every message of the run goes, and the
    // settings it keeps from run to run.
    RunContext(Host& host, PersistentSettings& settings);
    ~RunContext();
    RunContext(const RunContext&) = delete;
    RunContext& operator=(const RunContext&) = delete;

    Host& host;
    Reporter reporter;
    PersistentSettings& settings;
    // Where the rendering threads take rows from and hand them in; none:
    // this process's threads (a program rendering over several processes
    // gives its own).
    RowSourceFactory row_source;
    // A scene given as text (its name replaces the "+I" name; the file is
    // not read); none: the scene file of the options.
    const SceneSource* scene_text = nullptr;
    // A render made in code (orvane::Renderer::render_with): its settings
    // apply where the command line's words are read, before its option
    // words; none: the words alone.
    const orvane::RenderSettings* code_settings = nullptr;
    // The frame of a sequence this run renders; none: a single picture.
    const SequenceFrame* sequence = nullptr;
    // Around the frames of a sequence (a cluster shares them out).
    FrameHooks frame_hooks;

    RenderOptions options;
    SceneFrame frame;
    // Locks on the files this run writes (output and status file), held
    // until the run's end; declared before the output so that they outlive it.
    std::vector<FileLock> file_locks;
    std::unique_ptr<OutputFile> output;
    std::unique_ptr<Tokenizer> tokenizer;  // while the scene is read
    // The bounding-slab tree over the frame's objects, built after parsing
    // when slabs are asked for; used while use_slabs stays on.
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
    std::time_t start_time = 0;
    std::time_t stop_time = 0;
    double elapsed_seconds = 0.0;
    bool stop_requested = false;
    // The render loop went through every row asked for (also those a
    // continued picture already held): the statistics say no "Partial".
    bool rendering_finished = false;
    // The regular files read by name (option files, scene, include files,
    // pictures), in the order they were opened.
    std::vector<std::string> files_read;

    // How the run's files are found (its library paths) and recorded.
    // Includes and pictures: the current folder, beside the scene, the
    // library paths, the standard library.
    FileSearch file_search() { return FileSearch{&options.library_paths, &files_read, folder_of(options.input_file_name)}; }
    // Option files and orvane.def: the current folder and the library paths.
    FileSearch option_file_search() { return FileSearch{&options.library_paths, &files_read, std::string(), false}; }
    // What a picture reader is handed: the file search and the stop check.
    PictureAccess picture_access();
    // The scene diagnostics against the run's tokenizer (none before the
    // scene is opened).
    Diagnostics diagnostics() { return Diagnostics(tokenizer.get(), reporter, settings.scene); }

    // Whether the picture goes to standard output ("+O-"): then standard
    // output holds nothing else.
    bool picture_on_standard_output() const;
    // Closes the preview (when open) and the output file (when there is
    // one). Safe to call any number of times.
    void close_outputs();
    // Looks for a stop request (a key under "+X", the host's interrupt) and
    // keeps it; answers whether the run is to stop.
    bool user_stop_requested();
    // Ends the run with a user stop when one was asked for; with
    // print_stats the statistics are printed first.
    void check_user_stop(bool print_stats);
    // Shows a failure thrown below the driver as its kind says, closes the
    // outputs and ends the run (EXIT_RUN_ERROR).
    [[noreturn]] void end_with_failure(const RunFailure& failure);
    // Shows a failure's text as its kind says, nothing else.
    void show_failure(const RunFailure& failure);
};

}  // namespace orv
