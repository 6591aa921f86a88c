#pragma once
// The option record of one run. set_default_options gives every field its
// default at the start of the run; the persistent settings live apart
// (driver/settings.h).
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "render/render_job.h"

namespace orv {

// Option_Flags bits.
constexpr int OPT_DISPLAY = 0x001;
constexpr int OPT_VERBOSE = 0x002;
constexpr int OPT_OUTPUT_FILE = 0x004;
constexpr int OPT_PAUSE = 0x008;
constexpr int OPT_ANTIALIAS = 0x010;
constexpr int OPT_DEBUG = 0x020;
constexpr int OPT_KEY_STOP = 0x080;
constexpr int OPT_CONTINUE = 0x100;
constexpr int OPT_STATUS_FILE = 0x200;
constexpr int OPT_JITTER = 0x400;

// Quality_Flags bits: QF_* in render/render_job.h.

constexpr int MAX_LIBRARY_PATHS = 10;
// More rendering threads than this are not started, whatever +MT asks.
constexpr int MAX_RENDER_THREADS = 256;
constexpr size_t FILE_NAME_FIELD = 150;  // names are cut to 149 characters

struct RenderOptions {
    int Option_Flags = OPT_JITTER;
    int Quality = 9;
    int Quality_Flags = 124;
    int Use_Slabs = 1;
    // Which tree the slabs option builds: the wide tree ("+MA", the
    // default) or the classic slab tree ("-MA").
    bool Use_Wide_Tree = true;
    double Antialias_Threshold = 0.3;
    char Display_Type = 0;
    char Display_Palette = 0;
    char Output_Format = 't';
    // Whether any "+F"/"-F" word set the letter; without one a ".png"
    // output name chooses PNG.
    bool Output_Format_Given = false;
    char Verbose_Level = 0;
    int Output_Buffer_Size = 0;
    int Image_Width = 100;
    int Image_Height = 100;
    double Start_Row_Request = 1.0, Start_Column_Request = 1.0;
    double End_Row_Request = -1.0, End_Column_Request = -1.0;
    int First_Row = 0, First_Column = 0;
    int Last_Row = -1, Last_Column = -1;
    std::string Input_File_Name = "object.orv";
    std::string Output_File_Name;
    std::string Status_File_Name;
    std::vector<std::string> Library_Paths;
    int Option_File_Count = 0;
    int Expect_Input_Name = 0, Expect_Output_Name = 0;
    int Colour_Bits = 8;
    int Max_Intersections = 64;
    // Rendering threads (+MT): 0 for every core the process may run on.
    int Thread_Count = 0;
    // "+VP": the progress line also when standard error is no terminal, as
    // one line per update.
    bool progress_lines = false;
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
// A plain command-line word: a pending file name, a scene (a name ending
// in ".orv") or an option file.
void read_option_file(RunContext& run, std::string_view word);
// First_Row, First_Column, Last_Row and Last_Column worked out again from
// the start and end requests against the image size now in the record (a
// continued trace's file size); unset ends become the height and width.
void recompute_limits(RenderOptions& o);
// The options line on standard output.
void print_options_in_effect(RunContext& run);
// The usage text: every option word with its default, in 80 columns.
std::string usage_text();
// "Orvane" and the version, the compiler and the optional parts built.
std::string version_text();

// The row of Quality_Flags for a quality 0..9.
int quality_flags_for(int quality);

}  // namespace orv
