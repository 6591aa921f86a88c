#include "driver/options.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "core/run_exit.h"
#include "platform/library_path.h"
#include "driver/messages.h"
#include "driver/run_context.h"
#include "driver/settings.h"
#include "platform/host.h"

namespace orv {
namespace {

constexpr int QUALITY_ROWS[10] = {3, 3, 2, 2, 6, 14, 28, 28, 124, 124};

bool is_blank(unsigned char c) { return std::isspace(c) != 0; }
char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Number conversions in the manner of "%d" and "%lf": leading blanks and a
// sign allowed, trailing text ignored; false when no number can be read.
bool read_int(const std::string& text, int& out) {
    const char* start = text.c_str();
    char* end = nullptr;
    long v = std::strtol(start, &end, 10);
    if (end == start) return false;
    out = static_cast<int>(std::clamp<long>(v, INT_MIN, INT_MAX));
    return true;
}

bool read_real(const std::string& text, double& out) {
    const char* start = text.c_str();
    char* end = nullptr;
    double v = std::strtod(start, &end);
    if (end == start) return false;
    out = v;
    return true;
}

// Truncation towards zero that stays inside int for any double.
long long truncate_request(double v) {
    if (std::isnan(v)) return 0;
    constexpr double LIMIT = 4.0e18;
    return static_cast<long long>(std::clamp(v, -LIMIT, LIMIT));
}

int clamp_to_int(long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); }

bool is_fraction(double r) { return r > 0.0 && r < 1.0; }

int start_limit(double request, int size) {
    long long v = is_fraction(request) ? truncate_request(size * request) : truncate_request(request) - 1;
    // Kept one below the int limit: the options line prints First_Row + 1.
    return clamp_to_int(std::clamp<long long>(v, 0, INT_MAX - 1));
}

int end_limit(double request, int size) {
    return clamp_to_int(is_fraction(request) ? truncate_request(size * request) : truncate_request(request));
}

// The width and height in force when the option is read.
void recompute_start_limits(RenderOptions& o) {
    o.First_Column = start_limit(o.Start_Column_Request, o.Image_Width);
    o.First_Row = start_limit(o.Start_Row_Request, o.Image_Height);
}

void recompute_end_limits(RenderOptions& o) {
    o.Last_Column = end_limit(o.End_Column_Request, o.Image_Width);
    if (o.Last_Column < 0 || o.Last_Column > o.Image_Width) o.Last_Column = o.Image_Width;
    o.Last_Row = end_limit(o.End_Row_Request, o.Image_Height);
    // A negative Last_Row (an unset request) is replaced by the height once
    // every option has been read.
    if (o.Last_Row > o.Image_Height) o.Last_Row = o.Image_Height;
}

void set_flag(RenderOptions& o, int bit, bool on) {
    if (on)
        o.Option_Flags |= bit;
    else
        o.Option_Flags &= ~bit;
}

std::string cut_file_name(std::string_view name) {
    return std::string(name.substr(0, FILE_NAME_FIELD - 1));
}

void invalid_option(RunContext& run, std::string_view word) {
    std::string w(word);
    run.reporter.message("\nInvalid option: %s\n\n", w.c_str());
}

// An option word that cannot be carried out ends the run; the message names
// the word, as a scene error names its file and line.
[[noreturn]] void option_error(RunContext& run, const std::string& word, const char* text) {
    run.reporter.message("\nError in option %s\n", word.c_str());
    run.reporter.message("%s\n", text);
    orv_exit(EXIT_RUN_ERROR);
}

void add_library_path(RunContext& run, RenderOptions& o, const std::string& path) {
    if (o.Library_Paths.size() >= static_cast<size_t>(MAX_LIBRARY_PATHS)) {
        run.reporter.message("Too many library directories specified\n");
        orv_exit(EXIT_RUN_ERROR);
    }
    try {
        o.Library_Paths.push_back(path);
    } catch (const std::bad_alloc&) {
        run.reporter.message("Out of memory. Cannot allocate memory for library pathname\n");
        orv_exit(EXIT_RUN_ERROR);
    }
}

// Every line of an open option file, as parse_option_string sees it (the
// line end kept, any length). A file of any size is read in bounded memory
// and polled for a user stop: a long line is also applied at a blank past
// its first 4096 characters (a word ends there all the same), and a word
// that runs on past 8192 characters, far beyond any option word, is cut.
void apply_option_lines(RunContext& run, std::FILE* f) {
    constexpr size_t LONG_LINE = 4096;
    constexpr size_t STOP_POLL_BYTES = 1 << 16;
    std::string line;
    size_t since_poll = 0;
    int c;
    while ((c = std::fgetc(f)) != EOF) {
        if (++since_poll == STOP_POLL_BYTES) {
            since_poll = 0;
            run.check_user_stop(false);
        }
        const bool blank = std::isspace(c);
        if (!blank && line.size() >= 2 * LONG_LINE) continue;
        line += static_cast<char>(c);
        if (c == '\n' || (blank && line.size() >= LONG_LINE)) {
            parse_option_string(run, line);
            line.clear();
        }
    }
    if (!line.empty()) parse_option_string(run, line);
}

}  // namespace

void recompute_limits(RenderOptions& o) {
    recompute_start_limits(o);
    recompute_end_limits(o);
    if (o.Last_Row == -1) o.Last_Row = o.Image_Height;
    if (o.Last_Column == -1) o.Last_Column = o.Image_Width;
}

int quality_flags_for(int quality) { return QUALITY_ROWS[std::clamp(quality, 0, 9)]; }

void set_default_options(RunContext& run) {
    run.options = RenderOptions{};
    run.statistics = RenderStatistics{};
    run.trace.stats = RenderStatistics{};
    run.trace.istacks.set_max_intersections(run.options.Max_Intersections);
    run.frame.screen_width = run.options.Image_Width;
    run.frame.screen_height = run.options.Image_Height;
}

void read_default_options(RunContext& run) {
    RenderOptions& o = run.options;
    o.Option_Flags |= OPT_OUTPUT_FILE;
    o.Output_Format = 't';
    if (const char* env = std::getenv("ORVANEOPT")) {
        std::string text(env);
        parse_option_string(run, text);
    }
    if (FilePtr f = run.file_search().open("orvane.def", "r", FileKind::not_directory_or_device))
        apply_option_lines(run, f.get());
}

void parse_option_string(RunContext& run, std::string_view text) {
    std::string word;
    bool in_word = false;
    auto apply = [&word, &run]() {
        if (word.size() > OPTION_WORD_LIMIT)
            invalid_option(run, word);
        else
            parse_option(run, word);
    };
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (!in_word) {
            if (is_blank(c)) continue;
            if (c == '+' || c == '-') {
                word.assign(1, ch);
                in_word = true;
                continue;
            }
            run.reporter.message("\nCommand line or .DEF error. Bad character (%c), val: %d.\n", ch, c);
            orv_exit(EXIT_RUN_ERROR);
        }
        if (is_blank(c)) {
            in_word = false;
            apply();
        } else {
            word += ch;
        }
    }
    if (in_word) apply();
}

void parse_option(RunContext& run, std::string_view word_view) {
    RenderOptions& o = run.options;
    PersistentSettings& s = run.settings;
    const std::string word(word_view);
    o.Expect_Input_Name = 0;
    o.Expect_Output_Name = 0;

    const bool on = word.empty() || word[0] != '-';
    const char letter = word.size() > 1 ? upper(word[1]) : '\0';
    const char second = word.size() > 2 ? upper(word[2]) : '\0';
    const std::string value = word.size() > 2 ? word.substr(2) : std::string();
    const std::string value2 = word.size() > 3 ? word.substr(3) : std::string();
    int n = 0;
    double r = 0.0;

    switch (letter) {
        case '@':
            o.Status_File_Name = value.empty() ? std::string("ORVSTAT.OUT") : cut_file_name(value);
            set_flag(o, OPT_STATUS_FILE, on);
            break;
        case 'A':
            if (read_real(value, r)) o.Antialias_Threshold = r;
            set_flag(o, OPT_ANTIALIAS, on);
            break;
        case 'B': {
            if (read_int(value, n)) {
                long long bytes = static_cast<long long>(std::clamp(n, -1, INT_MAX / 1024)) * 1024;
                o.Output_Buffer_Size = static_cast<int>(bytes);
            }
            if (o.Output_Buffer_Size < 512) o.Output_Buffer_Size = 512;
            break;
        }
        case 'C':
            set_flag(o, OPT_CONTINUE, on);
            break;
        case 'D':
            o.Display_Type = '0';
            o.Display_Palette = '3';
            if (!value.empty()) o.Display_Type = upper(value[0]);
            if (value.size() > 1) o.Display_Palette = upper(value[1]);
            set_flag(o, OPT_DISPLAY, on);
            break;
        case 'E':
            if (second == 'C') {
                if (read_real(value2, r)) o.End_Column_Request = r;
            } else if (second == 'R') {
                if (read_real(value2, r)) o.End_Row_Request = r;
            } else if (read_real(value, r)) {
                o.End_Row_Request = r;
            }
            recompute_end_limits(o);
            break;
        case 'F':
            o.Output_Format = value.empty() ? 't' : lower(value[0]);
            o.Output_Format_Given = true;
            set_flag(o, OPT_OUTPUT_FILE, on);
            break;
        case 'H':
            if (read_int(value, n)) {
                if (n < 1) option_error(run, word, "The image height must be at least 1 pixel.");
                o.Image_Height = n;
            }
            break;
        case 'I':
            if (value.empty())
                o.Expect_Input_Name = 1;
            else
                o.Input_File_Name = cut_file_name(value);
            break;
        case 'J':
            if (read_real(value, r)) s.jitter_scale = r;
            set_flag(o, OPT_JITTER, on && s.jitter_scale > 0.0);
            break;
        case 'K':
            if (read_real(value, r)) s.scene.clock = r;
            break;
        case 'L':
            add_library_path(run, o, value);
            break;
        case 'M':
            if (second == 'A') {
                o.Use_Wide_Tree = on;
            } else if (second == 'B') {
                if (read_int(value2, n)) s.slab_threshold = n;
                o.Use_Slabs = on ? 1 : 0;
            } else if (second == 'S') {
                // A negative size is no table size: the word is refused.
                if (read_int(value2, n)) {
                    if (n < 0)
                        invalid_option(run, word);
                    else
                        s.scene.max_symbols = n;
                }
            } else if (second == 'V') {
                if (read_real(value2, r)) s.scene.language_version = r;
            } else if (second == 'T') {
                // A negative count is no count: the word is refused.
                if (read_int(value2, n)) {
                    if (n < 0)
                        invalid_option(run, word);
                    else
                        o.Thread_Count = std::min(n, MAX_RENDER_THREADS);
                }
            }
            break;
        case 'O':
            if (value.empty())
                o.Expect_Output_Name = 1;
            else
                o.Output_File_Name = cut_file_name(value);
            break;
        case 'P':
            set_flag(o, OPT_PAUSE, on);
            break;
        case 'Q':
            if (read_int(value, n)) {
                if (n < 0 || n > 9) option_error(run, word, "Illegal +Q switch setting");
                o.Quality = n;
                o.Quality_Flags = quality_flags_for(n);
            }
            break;
        case 'R':
            if (read_int(value, n)) s.antialias_depth = std::clamp(n, 1, 9);
            break;
        case 'S':
            if (second == 'C') {
                if (read_real(value2, r)) o.Start_Column_Request = r;
            } else if (second == 'R') {
                if (read_real(value2, r)) o.Start_Row_Request = r;
            } else if (read_real(value, r)) {
                o.Start_Row_Request = r;
            }
            recompute_start_limits(o);
            break;
        case 'T': {
            char c = value.empty() ? '\0' : upper(value[0]);
            s.scene.case_sensitivity = c == 'Y' ? CaseSensitivity::yes : c == 'N' ? CaseSensitivity::no : CaseSensitivity::optional;
            break;
        }
        case 'V':
            o.Verbose_Level = value.empty() ? '1' : upper(value[0]);
            set_flag(o, OPT_VERBOSE, on);
            break;
        case 'W':
            if (read_int(value, n)) {
                if (n < 1) option_error(run, word, "The image width must be at least 1 pixel.");
                o.Image_Width = n;
            }
            break;
        case 'X':
            set_flag(o, OPT_KEY_STOP, on);
            break;
        case 'Y':
            o.Use_Slabs = on ? 1 : 0;
            break;
        case 'Z':
            set_flag(o, OPT_DEBUG, on);
            break;
        default:
            invalid_option(run, word);
            break;
    }
}

void read_option_file(RunContext& run, std::string_view word) {
    RenderOptions& o = run.options;
    if (o.Expect_Input_Name) {
        o.Input_File_Name = cut_file_name(word);
        o.Expect_Input_Name = 0;
        return;
    }
    if (o.Expect_Output_Name) {
        o.Output_File_Name = cut_file_name(word);
        o.Expect_Output_Name = 0;
        return;
    }
    if (++o.Option_File_Count > 1) {
        run.reporter.message("\nOnly %d option file names are allowed in a command line.", 1);
        orv_exit(EXIT_RUN_ERROR);
    }
    const std::string name(word);
    FilePtr f = run.file_search().open(name, "r", FileKind::not_directory_or_device);
    if (!f) {
        run.reporter.message("\nError opening option file %s.", name.c_str());
        return;
    }
    apply_option_lines(run, f.get());
}

void print_options_in_effect(RunContext& run) {
    const RenderOptions& o = run.options;
    const PersistentSettings& s = run.settings;
    const int flags = o.Option_Flags;
    std::string line = "\nOrvane Options in effect: ";

    if (flags & OPT_CONTINUE) line += "+c ";
    if (flags & OPT_DISPLAY) line += format_text("+d%c%c ", o.Display_Type, o.Display_Palette);
    if (flags & OPT_VERBOSE) line += format_text("+v%c ", o.Verbose_Level);
    if (flags & OPT_STATUS_FILE) line += format_text("+@%s ", o.Status_File_Name.c_str());
    if (flags & OPT_OUTPUT_FILE) line += format_text("+f%c ", o.Output_Format);
    if (flags & OPT_PAUSE) line += "+p ";
    if (flags & OPT_KEY_STOP) line += "+x ";

    line += o.Use_Slabs ? format_text("+mb%d ", s.slab_threshold) : std::string("-mb ");
    if (flags & OPT_DEBUG) line += "+z ";
    if (o.Output_Buffer_Size != 0) line += format_text("-b%d ", o.Output_Buffer_Size / 1024);
    if (flags & OPT_ANTIALIAS) {
        line += format_text("+a%.3f ", o.Antialias_Threshold);
        if (flags & OPT_JITTER) line += format_text("+j%.3f ", s.jitter_scale);
        line += format_text("+r%d ", s.antialias_depth);
    }
    line += format_text("-q%d -w%d -h%d -s%d -e%d\n", o.Quality, o.Image_Width, o.Image_Height,
                        o.First_Row + 1, o.Last_Row);
    line += format_text("-k%.3f -mv%.1f -i%s ", s.scene.clock, s.scene.language_version,
                        o.Input_File_Name.c_str());
    if (flags & OPT_OUTPUT_FILE) line += format_text("-o%s ", o.Output_File_Name.c_str());
    for (const std::string& path : o.Library_Paths) line += format_text("-l%s ", path.c_str());
    line += "\n";
    run.host.write_stdout(line);
}

void print_usage(RunContext& run) {
    static const char* const FIRST_PART[] = {
        "\nUsage: ORVANE  [+/-] Option1 [+/-] Option2 ...",
        "\n  Example: +L\\orvane\\include +Iscene.orv +Oscene.tga +W320 +H200",
        "\n  Example: +Iscene.orv +Oscene.tga +W160 +H200 +V -D +X ",
        "\n",
    };
    static const char* const SECOND_PART[] = {
        "\n\n\n\n\n Options:",
        "\n    Dxy = display in format x, using palette option y",
        "\n    V   = verbose messages on",
        "\n    P  = pause before orv_exit",
        "\n    X  = enable early orv_exit by key hit",
        "\n    Fx = write output file in format x",
        "\n         FT - Uncompressed Targa-24  |  FD - Halm/QRT Dump  | FR - RGB Raw Files",
        "\n    C  = continue aborted trace",
        "\n    Qx = image quality 0=rough, 9=full",
        "\n    A0.x = perform antialiasing",
        "\n    Bxxx = Use xxx KB for output file buffer",
        "\n    Jx.x = set aa-jitter amount",
        "\n    Kx.x = set frame clocK to x.x",
        "\n    MBxxx = use slabs if more than xxx objects",
        "\n    MSxxx = set max symbol table size to xxx",
        "\n    MVx.x = set compability to version x.x",
        "\n    Rn   = set aa-depth (use n X n rays/pixel)",
        "\n    SRxx = start at row xxx         |  SR0.xx start row at x% of screen",
        "\n    ERxx = end   at row xxx         |  ER0.xx end   row at x% of screen",
        "\n    SCxx = start at col xxx         |  SC0.xx start col at x% of screen",
        "\n    ECxx = end   at col xxx         |  EC0.xx end   col at x% of screen",
        "\n    I<filename> = input file name   |  O<filename> = output file name",
        "\n    L<pathname> = library path prefix",
        "\n",
    };
    for (const char* line : FIRST_PART) run.host.write_stdout(line);
    run.host.write_stdout("\n[ Paused for keypress... ]\n");
    run.host.flush_stdout();
    run.host.read_key();
    for (const char* line : SECOND_PART) run.host.write_stdout(line);
    run.host.flush_stdout();
    orv_exit(EXIT_RUN_ERROR);
}

}  // namespace orv
