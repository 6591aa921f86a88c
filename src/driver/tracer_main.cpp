#include "driver/tracer_main.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/run_exit.h"
#include "driver/messages.h"
#include "driver/options.h"
#include "driver/run_context.h"
#include "driver/settings.h"
#include "imagefiles/picture_readers.h"
#include "imagefiles/output_file.h"
#include "orvane/renderer.h"
#include "platform/host.h"
#include "driver/parallel_render.h"
#include "driver/progress_line.h"
#include "render/bounding_slabs.h"
#include "driver/render_loop.h"
#include "scene/diagnostics.h"
#include "scene/scene_reader.h"
#include "scene/tokenizer.h"
#include "texture/noise.h"

namespace orv {
namespace {

// Closes what may be open on every way out of tracer_main, also the ones
// that reach it as an exception without passing close_outputs.
class OutputsClosedAtEnd {
public:
    explicit OutputsClosedAtEnd(RunContext& run) : run_(run) {}
    ~OutputsClosedAtEnd() {
        try {
            run_.close_outputs();
        } catch (const RunFailure& failure) {
            // The run is over either way; the failure is still shown.
            run_.show_failure(failure);
        } catch (const RunEnded&) {
            // The run is over either way; the failure has been shown.
        }
    }
    OutputsClosedAtEnd(const OutputsClosedAtEnd&) = delete;
    OutputsClosedAtEnd& operator=(const OutputsClosedAtEnd&) = delete;

private:
    RunContext& run_;
};

// Options phase

// "--help" and "--version" in any place answer on standard output and end
// the run before anything else; no words at all is a usage error.
void answer_help_words(RunContext& run, int argc, const char* const* argv) {
    if (argc <= 1 && !(run.code_settings && names_any_option(*run.code_settings))) {
        run.host.write_stderr(usage_text());
        orv_exit(EXIT_RUN_ERROR);
    }
    for (int i = 1; i < argc; ++i) {
        if (!argv[i]) continue;
        const bool help = is_help_word(argv[i]);
        if (!help && !is_version_word(argv[i])) continue;
        run.host.write_program_output(help ? usage_text() : version_text());
        orv_exit(0);
    }
}

void apply_arguments(RunContext& run, int argc, const char* const* argv) {
    set_default_options(run);
    read_default_options(run);
    if (run.code_settings) apply_render_settings(run, *run.code_settings);
    for (int i = 1; i < argc; ++i) {
        const char* word = argv[i];
        if (!word) continue;
        if (word[0] == '+' || word[0] == '-')
            parse_option(run, word);
        else
            read_option_file(run, word);
    }
    RenderOptions& o = run.options;
    if (run.scene_text) o.input_file_name = run.scene_text->name;
    if (o.last_row == -1) o.last_row = o.image_height;
    if (o.last_column == -1) o.last_column = o.image_width;
    run.frame.screen_width = o.image_width;
    run.frame.screen_height = o.image_height;
}

// A size the output format cannot record would give another picture than
// the one asked for.
void check_image_size(RunContext& run) {
    const OutputFile* output = run.output.get();
    if (!output) return;
    const int largest = output->max_side();
    const int width = run.frame.screen_width, height = run.frame.screen_height;
    if (width <= largest && height <= largest) return;
    run.reporter.message("The image size %d x %d is too large for the %s format (at most %d x %d pixels).\n", width,
                 height, output->format_name(), largest, largest);
    run.close_outputs();
    orv_exit(EXIT_RUN_ERROR);
}

// The rows and columns to render, counted from 1 as in the options line; a
// range without any would write a picture without one rendered pixel.
void check_rectangle(RunContext& run) {
    const RenderOptions& o = run.options;
    if (o.first_row >= o.last_row)
        run.reporter.message("No rows to render: the range starts at row %d and ends at row %d.\n", o.first_row + 1,
                     o.last_row);
    else if (o.first_column >= o.last_column)
        run.reporter.message("No columns to render: the range starts at column %d and ends at column %d.\n",
                     o.first_column + 1, o.last_column);
    else
        return;
    run.close_outputs();
    orv_exit(EXIT_RUN_ERROR);
}

// "+O-": a picture that needs several files, one that is to be continued
// (nothing can be read back) and a terminal are refused before anything
// is opened.
void refuse_standard_output_if_unfit(RunContext& run) {
    const RenderOptions& o = run.options;
    if (!output_format_streams(o.output_format)) {
        std::string fit;
        for (const OutputFormat& format : output_formats())
            if (format.streams) fit += std::string(fit.empty() ? "" : ", ") + "+F" + static_cast<char>(std::toupper(format.letter));
        run.reporter.message("+O-: the %s format writes several files, which standard output cannot hold; "
                             "choose one of %s.\n",
                             find_output_format(o.output_format)->name, fit.c_str());
    } else if (o.option_flags & OptionFlag::continue_trace) {
        run.reporter.message("+C: a picture on standard output (+O-) cannot be read back to be continued.\n");
    } else if (standard_output_is_terminal()) {
        run.reporter.message("+O-: standard output is a terminal; send the picture to a file or a pipe.\n");
    } else {
        return;
    }
    orv_exit(EXIT_RUN_ERROR);
}

void create_output_handle(RunContext& run) {
    RenderOptions& o = run.options;
    if (!(o.option_flags & OptionFlag::output_file)) return;
    o.output_format = output_format_for_name(o.output_format, o.output_format_given, o.output_file_name);
    if (!output_format_known(o.output_format)) {
        run.reporter.message("Unrecognized output file format %c\n", o.output_format);
        run.close_outputs();
        orv_exit(EXIT_RUN_ERROR);
    }
    if (is_standard_output(o.output_file_name)) refuse_standard_output_if_unfit(run);
    run.output = create_output_file(o.output_format, run.reporter, o.first_row);
    if (run.output) run.output->poll_stop = [&run] { run.check_user_stop(false); };
    if (!run.output) {
        run.close_outputs();
        orv_exit(EXIT_RUN_ERROR);
    }
    run.output->last_row = o.last_row;
    if (o.output_file_name.empty()) o.output_file_name = run.output->default_name();
}

// The files this run writes, each locked for the whole run: a second render
// writing one of them at the same time is refused before it changes
// anything. A status file that is the output file is locked once.
void lock_written_files(RunContext& run) {
    const RenderOptions& o = run.options;
    std::vector<std::string> names;
    if (run.output && !run.picture_on_standard_output()) names = run.output->locked_files(o.output_file_name);
    if (o.option_flags & OptionFlag::status_file) names.push_back(o.status_file_name);
    for (const std::string& name : names) {
        bool held = false;
        for (const FileLock& lock : run.file_locks) held = held || lock.is_on(name);
        if (held) continue;
        FileLock lock;
        if (lock.take(name) == FileLock::Result::in_use) {
            run.reporter.message("%s is in use by another render; this one does not write it.\n", name.c_str());
            run.close_outputs();
            orv_exit(EXIT_RUN_ERROR);
        }
        if (lock.holds()) run.file_locks.push_back(std::move(lock));
    }
}

// The output and status files must not be any file the run reads (the
// scene, an include file, a picture, an option file): writing them would
// destroy what was read. Checked before either is written.
void refuse_writing_files_read(RunContext& run, bool status_file_only) {
    const RenderOptions& o = run.options;
    std::vector<std::string> written;
    if (!status_file_only && run.picture_on_standard_output())
        written = {o.output_file_name};
    else if (!status_file_only && run.output)
        written = run.output->written_files(o.output_file_name);
    if (o.option_flags & OptionFlag::status_file) written.push_back(o.status_file_name);
    for (const std::string& name : written)
        for (const std::string& read : run.files_read) {
            if (!names_one_file(name, read)) continue;
            const std::string written_name = is_standard_output(name) ? std::string("Standard output") : name;
            run.reporter.message("%s is a file the scene reads (%s); it is not written over. Choose another output name.\n",
                         written_name.c_str(), read.c_str());
            run.close_outputs();
            orv_exit(EXIT_RUN_ERROR);
        }
}

// A continued trace takes its size and rows from the file; they are checked
// once it has been read.
void check_requested_picture(RunContext& run) {
    const OptionFlags flags = run.options.option_flags;
    if ((flags & OptionFlag::output_file) && (flags & OptionFlag::continue_trace)) return;
    check_image_size(run);
    check_rectangle(run);
}

// Parse phase

// The frames of a sequence say their phases only with +V: each frame has
// its own line, which the parser's progress dots continue.
bool phases_told(const RunContext& run) { return !run.sequence || (run.options.option_flags & OptionFlag::verbose); }

// The scene's "max_intersections" sizes the stacks of the run's trace context.
void parse_scene(RunContext& run) {
    run.tokenizer = std::make_unique<Tokenizer>(run.settings.scene, run.reporter, run.file_search(),
                                                [&run] { run.check_user_stop(false); });
    if (run.scene_text)
        run.tokenizer->open_scene_text(run.scene_text->name, run.scene_text->folder, run.scene_text->text);
    else
        run.tokenizer->open_scene_file(run.options.input_file_name);
    refuse_writing_files_read(run, true);
    if (phases_told(run)) {
        run.reporter.message("Parsing...");
        // Dots of progress continue the line; any other text starts its own.
        run.reporter.leave_line_open(Channel::log);
    }
    rewrite_status_file(run, "Parsing...\n");
    RenderOptions& o = run.options;
    SceneOptions scene_options;
    scene_options.use_slabs = o.use_slabs != 0;
    scene_options.antialias_threshold = o.antialias_threshold;
    scene_options.debug = static_cast<bool>(o.option_flags & OptionFlag::debug);
    scene_options.max_intersections = o.max_intersections;
    SceneReader reader(*run.tokenizer, run.settings.scene, run.reporter, scene_options, format_picture_readers(),
                       run.picture_access());
    reader.read_frame(run.frame);
    o.max_intersections = reader.options.max_intersections;
    run.trace.istacks.set_max_intersections(o.max_intersections);
    run.trace.istacks.set_capacity_origin(reader.capacity_origin);
    run.tokenizer->close_scene_file();
    refuse_writing_files_read(run, false);
}

// Preparation phase

// Bounding slabs over the frame's objects. The tree is always built when
// slabs are asked for; it is used only when it holds at least the slab
// threshold's entries ("+MB"), which use_slabs then records.
void build_bounding_slabs(RunContext& run) {
    RenderOptions& o = run.options;
    if (!o.use_slabs) return;
    if (phases_told(run)) run.reporter.message("Preprocessing...\n");
    try {
        run.slabs = std::make_unique<BoundingSlabs>(build_accelerator(run.frame.objects, o.use_wide_tree));
    } catch (const SlabBuildFailure& failure) {
        run.diagnostics().parse_error(failure.message);
    } catch (const std::bad_alloc&) {
        run.diagnostics().parse_error("Failed to allocate bounding slab reference information\n");
    }
    o.use_slabs = slabs_in_use(*run.slabs, run.settings.slab_threshold) ? 1 : 0;
}

void open_display(RunContext& run) {
    if (!(run.options.option_flags & OptionFlag::display)) return;
    run.reporter.message("Displaying...\n");
    open_preview(run);
}

// The run's one render loop, built once the output is ready.
void prepare_render(RunContext& run) {
    run.render_loop.reset();
    run.render_loop = std::make_unique<RenderLoop>(run);
}

// The file's own size replaces the image size when a trace is continued,
// and its first row the start row: the limits are worked out again from
// the requests against that size, as if the options had asked for it.
void fit_rectangle_to_file(RunContext& run) {
    RenderOptions& o = run.options;
    o.image_width = run.frame.screen_width;
    o.image_height = run.frame.screen_height;
    recompute_limits(o);
    // A Targa or PNG file records the first row it holds; dump and raw rows
    // start where the options say, also when no row reached the file.
    if (output_records_first_row(o.output_format)) o.first_row = run.output->first_row;
}

// An open that gave up because the user asked to stop (a FIFO nobody
// reads, a large picture being made) ends the run as a stop.
[[noreturn]] void opening_failed(RunContext& run, int error) {
    run.check_user_stop(false);
    run.end_with_failure(RunFailure(RunFailure::Kind::message, open_error_text(run.options.output_file_name, error)));
}

void open_output(RunContext& run) {
    RenderOptions& o = run.options;
    SceneFrame& f = run.frame;
    if (!(o.option_flags & OptionFlag::output_file)) {
        prepare_render(run);
        return;
    }
    // The system's reason of a failed open, 0 when it was not the system's.
    int open_error = 0;
    auto opened = [&](int mode) {
        errno = 0;
        const bool ok = run.output->open(o.output_file_name, f.screen_width, f.screen_height,
                                         o.output_buffer_size, mode) == 1;
        open_error = ok ? 0 : errno;
        return ok;
    };
    if (o.option_flags & OptionFlag::continue_trace) {
        const int result = run.output->open(o.output_file_name, f.screen_width, f.screen_height,
                                                   o.output_buffer_size, OUTPUT_READ);
        if (result == OPEN_NOT_PARTIAL) {
            run.reporter.message("Error opening continue trace output file\n");
            run.reporter.message("%s is not a partial %s picture; it is left as it is.\n", o.output_file_name.c_str(),
                         run.output->format_name());
            run.close_outputs();
            orv_exit(EXIT_RUN_ERROR);
        }
        if (result == 1) {
            if (f.screen_width != o.image_width || f.screen_height != o.image_height)
                run.reporter.message("%s is %d x %d pixels: continuing at that size, not at the %d x %d asked for.\n",
                                     o.output_file_name.c_str(), f.screen_width, f.screen_height, o.image_width,
                                     o.image_height);
            fit_rectangle_to_file(run);
            check_rectangle(run);
        } else {
            run.reporter.message("Error opening continue trace output file\n");
            run.reporter.message("Opening new output file %s.\n", o.output_file_name.c_str());
            o.option_flags &= ~OptionFlag::continue_trace;
            check_image_size(run);
            check_rectangle(run);
            if (!opened(OUTPUT_WRITE)) opening_failed(run, open_error);
        }
    } else if (!opened(OUTPUT_WRITE)) {
        opening_failed(run, open_error);
    }
    prepare_render(run);
    if (o.option_flags & OptionFlag::continue_trace) run.render_loop->read_back_rows();
}

// The run's one random generator starts from 0, and building the noise
// tables takes its first 4106 draws; "crand" continues from there.
void initialise_noise_tables(RunContext& run) {
    run.noise_tables = initialise_noise(run.trace);
    run.trace.noise = run.noise_tables.get();
}

// Render phase

void announce_rendering(RunContext& run) {
    const RenderOptions& o = run.options;
    if (o.option_flags & OptionFlag::verbose) {
        if (o.verbose_level != '1')
            run.reporter.message("Rendering...\n");
        else
            run.reporter.message("Orvane rendering %s to %s :\n", o.input_file_name.c_str(), o.output_file_name.c_str());
    }
    rewrite_status_file(run, "Parsed ok. Now rendering %s to %s :\n", o.input_file_name.c_str(),
                        o.output_file_name.c_str());
}

void end_progress_line(RunContext& run) {
    const RenderOptions& o = run.options;
    if ((o.option_flags & OptionFlag::verbose) && o.verbose_level == '1') run.reporter.message("\n");
}

// Runs phases of a run, ending it as tracer_main does on a failure below
// the driver: shown, the outputs closed, status 1.
template <class Phases>
void run_phases(RunContext& run, Phases&& phases) {
    OutputsClosedAtEnd outputs_closed(run);
    try {
        phases();
    } catch (const RunFailure& failure) {
        run.end_with_failure(failure);
    } catch (const std::bad_alloc&) {
        run.end_with_failure(RunFailure(RunFailure::Kind::message, "Out of memory.  Cannot allocate memory for the run.\n"));
    } catch (const std::length_error&) {
        run.end_with_failure(RunFailure(RunFailure::Kind::message, "Out of memory.  Cannot allocate memory for the run.\n"));
    }
}

// Everything of a run after its options: one picture.
void render_picture(RunContext& run) {
    check_requested_picture(run);
    lock_written_files(run);

    // Parse
    parse_scene(run);

    // Preparation
    build_bounding_slabs(run);
    open_display(run);
    open_output(run);
    initialise_noise_tables(run);
    run.start_time = std::time(nullptr);

    // Render
    announce_rendering(run);
    run.render_loop->render_image();
    run.rendering_finished = true;
    end_progress_line(run);

    // Finish
    run.stop_time = std::time(nullptr);
    run.elapsed_seconds = std::difftime(run.stop_time, run.start_time);
    pause_before_exit(run);
    run.close_outputs();
    print_statistics(run);
    append_status_file(run, "Done Tracing\n");
}

// Sequence

// The words must make a sequence whose frames can be read and written
// again and again.
void check_sequence(RunContext& run) {
    const RenderOptions& o = run.options;
    std::string problem = sequence_problem(o.frames);
    if (problem.empty() && o.input_file_name == "-" && !run.scene_text)
        problem = "A sequence reads its scene once for every frame: +I- (standard input) can be read only once.";
    if (problem.empty() && (o.option_flags & OptionFlag::output_file) && o.output_file_name == "-")
        problem = "A sequence writes a file for every frame: +O- (standard output) cannot take them.";
    if (problem.empty()) return;
    run.reporter.message("%s\n", problem.c_str());
    orv_exit(EXIT_RUN_ERROR);
}

// The frames to render, in order. With "+C" a frame whose file is a whole
// picture of the asked size is kept as it is, one whose file holds part of
// it is continued, the others are rendered anew.
std::vector<PlannedFrame> plan_frames(RunContext& run, int& kept) {
    const RenderOptions& o = run.options;
    const FrameSequence& sequence = o.frames;
    const bool continuing = (o.option_flags & OptionFlag::continue_trace) && (o.option_flags & OptionFlag::output_file) && run.output;
    std::vector<PlannedFrame> frames;
    kept = 0;
    for (long long f = sequence.first_to_render(); f <= sequence.last_to_render(); ++f) {
        PlannedFrame frame{static_cast<int>(f), false};
        if (continuing) {
            const std::string name = frame_file_name(o.output_file_name, frame.number, sequence.last());
            if (run.output->holds_whole_picture(name, o.image_width, o.image_height, o.first_row, o.last_row)) {
                ++kept;
                continue;
            }
            frame.continued = run.output->holds_anything(name);
        }
        frames.push_back(frame);
    }
    return frames;
}

std::string plural(int n, const char* word) { return format_text("%d %s%s", n, word, n == 1 ? "" : "s"); }

// Every frame is a run of its own with the frame's clock and file: the
// settings kept from run to run start each frame as they were after the
// options, so a frame is what a single run with "+K" of its clock makes.
void render_sequence(RunContext& sequence_run) {
    const RenderOptions& o = sequence_run.options;
    const FrameSequence& sequence = o.frames;
    int kept = 0;
    std::vector<PlannedFrame> frames = plan_frames(sequence_run, kept);
    if (kept > 0)
        sequence_run.reporter.message("Keeping %s as %s; %s to render.\n", plural(kept, "complete frame").c_str(),
                                      kept == 1 ? "it is" : "they are",
                                      plural(static_cast<int>(frames.size()), "frame").c_str());
    const FrameHooks& hooks = sequence_run.frame_hooks;
    if (hooks.share) frames = hooks.share(frames);

    ProgressLine progress(sequence_run.host, 0, progress_style(o, sequence_run.host));
    const PersistentSettings settings_after_options = sequence_run.settings;
    // The frames' clocks are not a "+K": whichever way the sequence ends, the
    // next run in this process starts from the settings the options left.
    struct RestoreSettings {
        PersistentSettings& kept;
        const PersistentSettings& after_options;
        ~RestoreSettings() { kept = after_options; }
    } restore{sequence_run.settings, settings_after_options};
    const auto began = std::chrono::steady_clock::now();
    const int count = static_cast<int>(frames.size());
    for (int i = 0; i < count; ++i) {
        const PlannedFrame& planned = frames[static_cast<size_t>(i)];
        sequence_run.settings = settings_after_options;
        const double clock = frame_clock(sequence, planned.number, settings_after_options.scene.clock);
        sequence_run.settings.scene.clock = clock;
        const SequenceFrame place{i + 1, count, &progress};

        RunContext run(sequence_run.host, sequence_run.settings);
        run.options = o;
        RenderOptions& frame_options = run.options;
        const bool has_file = (o.option_flags & OptionFlag::output_file) && !o.output_file_name.empty();
        if (has_file) frame_options.output_file_name = frame_file_name(o.output_file_name, planned.number, sequence.last());
        if (planned.continued)
            frame_options.option_flags |= OptionFlag::continue_trace;
        else
            frame_options.option_flags &= ~OptionFlag::continue_trace;
        run.row_source = sequence_run.row_source;
        run.scene_text = sequence_run.scene_text;
        run.render_threads = sequence_run.render_threads;
        run.files_read = sequence_run.files_read;
        run.sequence = &place;
        run.frame.screen_width = frame_options.image_width;
        run.frame.screen_height = frame_options.image_height;
        run.trace.istacks.set_max_intersections(frame_options.max_intersections);

        const std::string clock_text = exact_number(clock);
        const std::string file = has_file ? frame_options.output_file_name : std::string("no file");
        // The frame's line is the one the parser's progress dots continue.
        run.reporter.message("Frame %d (%d of %d): %s%s, clock %s", planned.number, i + 1, count, file.c_str(),
                             planned.continued ? " continued" : "", clock_text.c_str());
        run.reporter.leave_line_open(Channel::log);
        sequence_run.host.frame_started(FrameStart{planned.number, i + 1, count, file, clock});
        if (hooks.starts) hooks.starts();
        int status = 0;
        try {
            run_phases(run, [&] {
                create_output_handle(run);
                render_picture(run);
            });
        } catch (const RunEnded& ended) {
            status = ended.code;
        }
        if (hooks.ended) status = hooks.ended(status);
        if (status != 0) orv_exit(status);
    }
    progress.finish();

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    if (count == 0) {
        sequence_run.reporter.message("Every frame is complete (%s kept); nothing to render.\n",
                                      plural(kept, "frame").c_str());
        return;
    }
    const std::string also_kept = kept > 0 ? "; kept " + plural(kept, "complete frame") : std::string();
    sequence_run.reporter.message("Rendered %s in %.2f seconds, %.2f seconds per frame%s.\n",
                                  plural(count, "frame").c_str(), seconds, seconds / count, also_kept.c_str());
}

}  // namespace

void tracer_main(RunContext& run, int argc, const char* const* argv) {
    run_phases(run, [&] {
        // Options
        answer_help_words(run, argc, argv);
        print_banner(run.reporter);
        apply_arguments(run, argc, argv);
        if (run.options.frames.on) check_sequence(run);
        create_output_handle(run);
        print_options_in_effect(run);
        run.render_threads = render_thread_count(run.options.thread_count);
        run.reporter.out("Rendering with %d thread%s.\n", run.render_threads, run.render_threads == 1 ? "" : "s");
        if (run.options.frames.on) {
            render_sequence(run);
        } else {
            if (run.frame_hooks.single) run.frame_hooks.single();
            render_picture(run);
        }
    });
}

int run_tracer(Host& host, PersistentSettings& settings, int argc, const char* const* argv,
               RowSourceFactory row_source) {
    return run_tracer(host, settings, argc, argv, nullptr, std::move(row_source), FrameHooks());
}

int run_tracer(Host& host, PersistentSettings& settings, int argc, const char* const* argv,
               RowSourceFactory row_source, FrameHooks hooks) {
    return run_tracer(host, settings, argc, argv, nullptr, std::move(row_source), std::move(hooks));
}

namespace {

int run_one(Host& host, PersistentSettings& settings, int argc, const char* const* argv,
            const SceneSource* scene_text, const orvane::RenderSettings* code_settings,
            RowSourceFactory row_source, FrameHooks hooks) {
    int status = 0;
    {
        RunContext run(host, settings);
        run.row_source = std::move(row_source);
        run.frame_hooks = std::move(hooks);
        run.scene_text = scene_text;
        run.code_settings = code_settings;
        try {
            tracer_main(run, argc, argv);
        } catch (const RunEnded& ended) {
            status = ended.code == 0 ? 0 : ended.code == EXIT_USER_STOP ? EXIT_USER_STOP : EXIT_RUN_ERROR;
        }
        if (status == EXIT_USER_STOP) host.report_user_stop(!run.picture_on_standard_output());
    }
    host.flush_stdout();
    return status;
}

}  // namespace

int run_tracer(Host& host, PersistentSettings& settings, int argc, const char* const* argv,
               const SceneSource* scene_text, RowSourceFactory row_source) {
    return run_one(host, settings, argc, argv, scene_text, nullptr, std::move(row_source), FrameHooks());
}

int run_tracer(Host& host, PersistentSettings& settings, int argc, const char* const* argv,
               const SceneSource* scene_text, RowSourceFactory row_source, FrameHooks hooks) {
    return run_one(host, settings, argc, argv, scene_text, nullptr, std::move(row_source), std::move(hooks));
}

int run_tracer(Host& host, PersistentSettings& settings, const orvane::RenderSettings& render_settings) {
    // The option words as a program's arguments, after the program name.
    std::vector<const char*> arguments{"orvane"};
    for (const std::string& word : render_settings.option_words) arguments.push_back(word.c_str());
    arguments.push_back(nullptr);
    const int argc = static_cast<int>(arguments.size()) - 1;
    if (!render_settings.scene_text)
        return run_one(host, settings, argc, arguments.data(), nullptr, &render_settings, {}, FrameHooks());
    const orvane::SceneText& text = *render_settings.scene_text;
    const SceneSource source{text.name, text.folder, text.text};
    return run_one(host, settings, argc, arguments.data(), &source, &render_settings, {}, FrameHooks());
}

}  // namespace orv
