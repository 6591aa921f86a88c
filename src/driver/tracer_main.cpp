#include "driver/tracer_main.h"

#include <ctime>
#include <exception>
#include <new>
#include <stdexcept>

#include "core/run_exit.h"
#include "driver/messages.h"
#include "driver/options.h"
#include "driver/run_context.h"
#include "driver/settings.h"
#include "imagefiles/output_file.h"
#include "platform/host.h"
#include "driver/parallel_render.h"
#include "render/bounding_slabs.h"
#include "driver/render_loop.h"
#include "scene/diagnostics.h"
#include "scene/parser.h"
#include "scene/tokenizer.h"
#include "texture/noise.h"

namespace orv {
namespace {

// Closes what may be open on every way out of tracer_main, also the ones
// that reach it as an exception without passing close_outputs.
class OutputsClosedAtEnd {
public:
    OutputsClosedAtEnd() = default;
    ~OutputsClosedAtEnd() {
        try {
            close_outputs();
        } catch (const RunEnded&) {
            // The run is over either way; the failure has been shown.
        }
    }
    OutputsClosedAtEnd(const OutputsClosedAtEnd&) = delete;
    OutputsClosedAtEnd& operator=(const OutputsClosedAtEnd&) = delete;
};

// Options phase

void apply_arguments(RunContext& run, int argc, const char* const* argv) {
    set_default_options();
    read_default_options();
    for (int i = 1; i < argc; ++i) {
        const char* word = argv[i];
        if (!word) continue;
        if (word[0] == '+' || word[0] == '-')
            parse_option(word);
        else
            read_option_file(word);
    }
    RenderOptions& o = run.options;
    if (o.Last_Row == -1) o.Last_Row = o.Image_Height;
    if (o.Last_Column == -1) o.Last_Column = o.Image_Width;
    run.frame.screen_width = o.Image_Width;
    run.frame.screen_height = o.Image_Height;
}

// A size the output format cannot record would give another picture than
// the one asked for.
void check_image_size(const RunContext& run) {
    const OutputFile* output = run.Output_Handle.get();
    if (!output) return;
    const int largest = output->max_side();
    const int width = run.frame.screen_width, height = run.frame.screen_height;
    if (width <= largest && height <= largest) return;
    show_message("The image size %d x %d is too large for the %s format (at most %d x %d pixels).\n", width,
                 height, output->format_name(), largest, largest);
    close_outputs();
    orv_exit(EXIT_RUN_ERROR);
}

// The rows and columns to render, counted from 1 as in the options line; a
// range without any would write a picture without one rendered pixel.
void check_rectangle(const RenderOptions& o) {
    if (o.First_Row >= o.Last_Row)
        show_message("No rows to render: the range starts at row %d and ends at row %d.\n", o.First_Row + 1,
                     o.Last_Row);
    else if (o.First_Column >= o.Last_Column)
        show_message("No columns to render: the range starts at column %d and ends at column %d.\n",
                     o.First_Column + 1, o.Last_Column);
    else
        return;
    close_outputs();
    orv_exit(EXIT_RUN_ERROR);
}

void create_output_handle(RunContext& run) {
    RenderOptions& o = run.options;
    if (!(o.Option_Flags & OPT_OUTPUT_FILE)) return;
    o.Output_Format = output_format_for_name(o.Output_Format, o.Output_Format_Given, o.Output_File_Name);
    if (!output_format_known(o.Output_Format)) {
        show_message("Unrecognized output file format %c\n", o.Output_Format);
        close_outputs();
        orv_exit(EXIT_RUN_ERROR);
    }
    run.Output_Handle = create_output_file(o.Output_Format);
    if (!run.Output_Handle) {
        close_outputs();
        orv_exit(EXIT_RUN_ERROR);
    }
    if (o.Output_File_Name.empty()) o.Output_File_Name = run.Output_Handle->default_name();
}

// The files this run writes, each locked for the whole run: a second render
// writing one of them at the same time is refused before it changes
// anything. A status file that is the output file is locked once.
void lock_written_files(RunContext& run) {
    const RenderOptions& o = run.options;
    std::vector<std::string> names;
    if (run.Output_Handle) names = run.Output_Handle->locked_files(o.Output_File_Name);
    if (o.Option_Flags & OPT_STATUS_FILE) names.push_back(o.Status_File_Name);
    for (const std::string& name : names) {
        bool held = false;
        for (const FileLock& lock : run.file_locks) held = held || lock.is_on(name);
        if (held) continue;
        FileLock lock;
        if (lock.take(name) == FileLock::Result::in_use) {
            show_message("%s is in use by another render; this one does not write it.\n", name.c_str());
            close_outputs();
            orv_exit(EXIT_RUN_ERROR);
        }
        if (lock.holds()) run.file_locks.push_back(std::move(lock));
    }
}

// The output and status files must not be any file the run reads (the
// scene, an include file, a picture, an option file): writing them would
// destroy what was read. Checked before either is written.
void refuse_writing_files_read(const RunContext& run, bool status_file_only) {
    const RenderOptions& o = run.options;
    std::vector<std::string> written;
    if (!status_file_only && run.Output_Handle) written = run.Output_Handle->written_files(o.Output_File_Name);
    if (o.Option_Flags & OPT_STATUS_FILE) written.push_back(o.Status_File_Name);
    for (const std::string& name : written)
        for (const std::string& read : run.files_read) {
            if (!names_one_file(name, read)) continue;
            show_message("%s is a file the scene reads (%s); it is not written over. Choose another output name.\n",
                         name.c_str(), read.c_str());
            close_outputs();
            orv_exit(EXIT_RUN_ERROR);
        }
}

// A continued trace takes its size and rows from the file; they are checked
// once it has been read.
void check_requested_picture(const RunContext& run) {
    const int flags = run.options.Option_Flags;
    if ((flags & OPT_OUTPUT_FILE) && (flags & OPT_CONTINUE)) return;
    check_image_size(run);
    check_rectangle(run.options);
}

// Parse phase

void parse_scene(RunContext& run) {
    run.tokenizer = std::make_unique<Tokenizer>();
    run.tokenizer->open_scene_file(run.options.Input_File_Name);
    refuse_writing_files_read(run, true);
    show_message("Parsing...");
    rewrite_status_file("Parsing...\n");
    parse_frame(*run.tokenizer, run.frame);
    run.tokenizer->close_scene_file();
    refuse_writing_files_read(run, false);
}

// Preparation phase

// Bounding slabs over the frame's objects. The tree is always built when
// slabs are asked for; it is used only when it holds at least
// Slab_Threshold entries, which Use_Slabs then records.
void build_bounding_slabs(RunContext& run) {
    RenderOptions& o = run.options;
    if (!o.Use_Slabs) return;
    show_message("Preprocessing...\n");
    try {
        run.slabs = std::make_unique<BoundingSlabs>(build_slabs(run.frame.objects));
    } catch (const SlabBuildFailure& failure) {
        parse_error(failure.message);
    } catch (const std::bad_alloc&) {
        parse_error("Failed to allocate bounding slab reference information\n");
    }
    o.Use_Slabs = slabs_in_use(*run.slabs, settings().Slab_Threshold) ? 1 : 0;
}

void open_display(RunContext& run) {
    if (!(run.options.Option_Flags & OPT_DISPLAY)) return;
    show_message("Displaying...\n");
    open_preview();
}

// The file's own size replaces the image size when a trace is continued,
// and its first row the start row: the limits are worked out again from
// the requests against that size, as if the options had asked for it.
void fit_rectangle_to_file(RunContext& run) {
    RenderOptions& o = run.options;
    o.Image_Width = run.frame.screen_width;
    o.Image_Height = run.frame.screen_height;
    recompute_limits(o);
    // A Targa or PNG file records the first row it holds; dump and raw rows
    // start where the options say, also when no row reached the file.
    if (output_records_first_row(o.Output_Format)) o.First_Row = run.Output_Handle->first_row;
}

// An open that gave up because the user asked to stop (a FIFO nobody
// reads, a large picture being made) ends the run as a stop.
[[noreturn]] void opening_failed() {
    check_user_stop(0);
    end_run_with_message("Error opening output file\n");
}

void open_output(RunContext& run) {
    RenderOptions& o = run.options;
    SceneFrame& f = run.frame;
    if (!(o.Option_Flags & OPT_OUTPUT_FILE)) {
        prepare_render();
        return;
    }
    auto opened = [&](int mode) {
        return run.Output_Handle->open(o.Output_File_Name, f.screen_width, f.screen_height,
                                       o.Output_Buffer_Size, mode) == 1;
    };
    if (o.Option_Flags & OPT_CONTINUE) {
        const int result = run.Output_Handle->open(o.Output_File_Name, f.screen_width, f.screen_height,
                                                   o.Output_Buffer_Size, OUTPUT_READ);
        if (result == OPEN_NOT_PARTIAL) {
            show_message("Error opening continue trace output file\n");
            show_message("%s is not a partial %s picture; it is left as it is.\n", o.Output_File_Name.c_str(),
                         run.Output_Handle->format_name());
            close_outputs();
            orv_exit(EXIT_RUN_ERROR);
        }
        if (result == 1) {
            fit_rectangle_to_file(run);
            check_rectangle(o);
        } else {
            show_message("Error opening continue trace output file\n");
            show_message("Opening new output file %s.\n", o.Output_File_Name.c_str());
            o.Option_Flags &= ~OPT_CONTINUE;
            check_image_size(run);
            check_rectangle(o);
            if (!opened(OUTPUT_WRITE)) opening_failed();
        }
    } else if (!opened(OUTPUT_WRITE)) {
        opening_failed();
    }
    prepare_render();
    if (o.Option_Flags & OPT_CONTINUE) read_back_rows();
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
    if (o.Option_Flags & OPT_VERBOSE) {
        if (o.Verbose_Level != '1')
            show_message("Rendering...\n");
        else
            show_message("Orvane rendering %s to %s :\n", o.Input_File_Name.c_str(), o.Output_File_Name.c_str());
    }
    rewrite_status_file("Parsed ok. Now rendering %s to %s :\n", o.Input_File_Name.c_str(),
                        o.Output_File_Name.c_str());
}

void end_progress_line(RunContext& run) {
    const RenderOptions& o = run.options;
    if ((o.Option_Flags & OPT_VERBOSE) && o.Verbose_Level == '1') show_message("\n");
}

}  // namespace

void tracer_main(int argc, const char* const* argv) {
    RunScope scope;
    RunContext& run = scope.run();
    OutputsClosedAtEnd outputs_closed;
    try {
        // Options
        print_banner();
        if (argc <= 1) print_usage();
        apply_arguments(run, argc, argv);
        create_output_handle(run);
        print_options_in_effect();
        run.render_threads = render_thread_count(run.options.Thread_Count);
        print_stdout("Rendering with %d threads.\n", run.render_threads);
        check_requested_picture(run);
        lock_written_files(run);

        // Parse
        parse_scene(run);

        // Preparation
        build_bounding_slabs(run);
        open_display(run);
        open_output(run);
        initialise_noise_tables(run);
        run.Start_Time = std::time(nullptr);

        // Render
        announce_rendering(run);
        render_image();
        end_progress_line(run);

        // Finish
        run.Stop_Time = std::time(nullptr);
        run.Elapsed_Seconds = std::difftime(run.Stop_Time, run.Start_Time);
        pause_before_exit();
        close_outputs();
        print_statistics();
        append_status_file("Done Tracing\n");
    } catch (const std::bad_alloc&) {
        end_run_with_message("Out of memory.  Cannot allocate memory for the run.\n");
    } catch (const std::length_error&) {
        end_run_with_message("Out of memory.  Cannot allocate memory for the run.\n");
    }
}

int run_tracer(int argc, const char* const* argv) {
    int status = 0;
    try {
        tracer_main(argc, argv);
    } catch (const RunEnded& ended) {
        status = ended.code == 0 ? 0 : ended.code == EXIT_USER_STOP ? EXIT_USER_STOP : EXIT_RUN_ERROR;
    }
    host().flush_stdout();
    return status;
}

void close_outputs() {
    if (!run_in_progress()) return;
    RunContext& run = current_run();
    if ((run.options.Option_Flags & OPT_DISPLAY) && run.preview_open) close_preview();
    OutputFile* output = run.Output_Handle.get();
    if (!output) return;
    output->close();
    if (output->stopped_unfinished) {
        output->stopped_unfinished = false;
        // A stop on its way (check_user_stop) ends as it was going to.
        if (std::uncaught_exceptions() == 0 && !run.Stop_Requested) orv_exit(EXIT_USER_STOP);
    }
    if (!output->close_failed) return;
    // The last buffered lines did not reach the file. A run already on its
    // way out (an error or a stop) ends as it was going to.
    output->close_failed = false;
    show_message("Error writing output file %s\n", output->file_name.c_str());
    if (std::uncaught_exceptions() == 0) orv_exit(EXIT_RUN_ERROR);
}

bool user_stop_requested() {
    if (!run_in_progress()) return false;
    RunContext& run = current_run();
    if ((run.options.Option_Flags & OPT_KEY_STOP) && host().key_pressed()) {
        run.Stop_Requested = 1;
        host().read_key();
    }
    if (host().interrupt_requested()) run.Stop_Requested = 1;
    return run.Stop_Requested != 0;
}

void check_user_stop(int print_stats) {
    if (!user_stop_requested()) return;
    close_outputs();
    if (print_stats) print_statistics();
    orv_exit(EXIT_USER_STOP);
}

}  // namespace orv
