#pragma once
// The option record of one run. set_default_options gives every field its
// default at the start of the run; the persistent settings live apart
// (driver/settings.h).
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "driver/frame_sequence.h"
#include "core/flag_set.h"
#include "render/render_job.h"

namespace orvane {
struct RenderSettings;
}

namespace orv {

// What the option words switch on or off.
enum class OptionFlag : unsigned {
    display = 0x001,
    verbose = 0x002,
    output_file = 0x004,
    pause = 0x008,
    antialias = 0x010,
    debug = 0x020,
    key_stop = 0x080,
    continue_trace = 0x100,
    status_file = 0x200,
    jitter = 0x400,
};
template <> inline constexpr bool is_flag_enum<OptionFlag> = true;
using OptionFlags = FlagSet<OptionFlag>;

// The quality flags: QualityFlag in render/render_job.h.

constexpr int MAX_LIBRARY_PATHS = 10;
// More rendering threads than this are not started, whatever +MT asks.
constexpr int MAX_RENDER_THREADS = 256;
constexpr size_t FILE_NAME_FIELD = 150;  // names are cut to 149 characters

struct RenderOptions {
    OptionFlags option_flags = OptionFlag::jitter;
    int quality = 9;
    QualityFlags quality_flags =
        QualityFlag::shadows | QualityFlag::area_lights | QualityFlag::refraction | QualityFlag::reflection | QualityFlag::normals;
    int use_slabs = 1;
    // Which tree the slabs option builds: the wide tree ("+MA", the
    // default) or the classic slab tree ("-MA").
    bool use_wide_tree = true;
    double antialias_threshold = 0.3;
    char display_type = 0;
    char display_palette = 0;
    char output_format = 't';
    // Whether any "+F"/"-F" word set the letter; without one a ".png"
    // output name chooses PNG.
    bool output_format_given = false;
    char verbose_level = 0;
    int output_buffer_size = 0;
    int image_width = 100;
    int image_height = 100;
    double start_row_request = 1.0, start_column_request = 1.0;
    double end_row_request = -1.0, end_column_request = -1.0;
    int first_row = 0, first_column = 0;
    int last_row = -1, last_column = -1;
    std::string input_file_name = "object.orv";
    std::string output_file_name;
    std::string status_file_name;
    std::vector<std::string> library_paths;
    int option_file_count = 0;
    int expect_input_name = 0, expect_output_name = 0;
    int colour_bits = 8;
    int max_intersections = 64;
    // Rendering threads (+MT): 0 for every core the process may run on.
    int thread_count = 0;
    // "+VP": the progress line also when standard error is no terminal, as
    // one line per update.
    bool progress_lines = false;
    // A sequence of frames (+KFI, +KFF, +KI, +KF, +SF, +EF).
    FrameSequence frames;
};

// Longest option word read from the environment or an option file; longer
// words are rejected as invalid options.
constexpr size_t OPTION_WORD_LIMIT = 80;

struct RunContext;

// Option handling of a run (its options and the persistent settings).

// Every reset field to its default, counters zeroed.
void set_default_options(RunContext& run);
// Output file in Targa format, then "ORVANEOPT", then "orvane.def".
void read_default_options(RunContext& run);
// Where option words come from. A bad word from the command line or an
// option file it names ends the run with a message naming the word (and the
// file); one from a lenient origin (orvane.def, ORVANEOPT) is a warning and
// is skipped.
struct OptionOrigin {
    std::string name;  // empty: the command line
    bool lenient = false;
};

// The largest width or height an option accepts.
constexpr int MAX_IMAGE_SIDE = 65535;

// Splits the text into option words and applies each.
void parse_option_string(RunContext& run, std::string_view text, const OptionOrigin& origin = {});
// Applies one option word ("+W320").
void parse_option(RunContext& run, std::string_view word, const OptionOrigin& origin = {});
// "--help", "-?", and "-h" or "+h" alone (no height without its number).
bool is_help_word(std::string_view word);
bool is_version_word(std::string_view word);
// A render made in code: whether its settings stand for any option word
// (a render with neither settings nor words is a usage error, as a command
// line without words is), and the settings applied to the options where the
// command line's words are, each as its word would be.
bool names_any_option(const orvane::RenderSettings& settings);
void apply_render_settings(RunContext& run, const orvane::RenderSettings& settings);
// A plain command-line word: a pending file name, a scene (a name ending
// in ".orv") or an option file.
void read_option_file(RunContext& run, std::string_view word);
// first_row, first_column, last_row and last_column worked out again from
// the start and end requests against the image size now in the record (a
// continued trace's file size); unset ends become the height and width.
void recompute_limits(RenderOptions& o);
// The options line on standard output.
void print_options_in_effect(RunContext& run);
// The usage text: every option word with its default, in 80 columns.
std::string usage_text();
// "Orvane" and the version, the compiler and the optional parts built.
std::string version_text();

// The row of quality_flags for a quality 0..9.
QualityFlags quality_flags_for(int quality);

}  // namespace orv
