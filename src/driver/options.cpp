#include "driver/options.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <utility>
#include <new>

#include "core/run_exit.h"
#include "platform/library_path.h"
#include "driver/messages.h"
#include "driver/run_context.h"
#include "driver/settings.h"
#include "imagefiles/output_file.h"
#include "orvane/renderer.h"
#include "platform/host.h"

#ifndef ORVANE_VERSION_TEXT
#define ORVANE_VERSION_TEXT "2.2"
#endif

namespace orv {
namespace {

// Indexed by quality 0 to 9. Neighbouring qualities may share a row: 8 and 9 both give 124, which
// is also the default of Quality_Flags for the default quality 9, so the two defaults must be
// changed together.
constexpr int QUALITY_ROWS[10] = {3, 3, 2, 2, 6, 14, 28, 28, 124, 124};

// The unsigned parameter matters: the <cctype> functions are undefined for negative values, which
// a plain char above 127 can have.
bool is_blank(unsigned char c) { return std::isspace(c) != 0; }
char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// What a word was expected to be, when its value is not that: the caller
// turns it into an error or a warning naming where the word came from.
struct BadWord {
    std::string expected;
};

[[noreturn]] void expected(std::string text) { throw BadWord{std::move(text)}; }

// The whole value must be the number ("+W320x" is no width).
bool read_int(const std::string& text, int& out) {
    if (text.empty() || is_blank(static_cast<unsigned char>(text[0]))) return false;
    const char* start = text.c_str();
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(start, &end, 10);
    if (end == start || *end != '\0') return false;
    out = static_cast<int>(std::clamp<long>(v, INT_MIN, INT_MAX));
    return true;
}

bool read_real(const std::string& text, double& out) {
    if (text.empty() || is_blank(static_cast<unsigned char>(text[0]))) return false;
    const char* start = text.c_str();
    char* end = nullptr;
    double v = std::strtod(start, &end);
    if (end == start || *end != '\0' || !std::isfinite(v)) return false;
    out = v;
    return true;
}

int int_in(const std::string& value, int low, int high, const std::string& text) {
    int n = 0;
    if (!read_int(value, n) || n < low || n > high) expected(text);
    return n;
}

// A number the option clamps into its range itself.
int any_int(const std::string& value, const std::string& text) {
    int n = 0;
    if (!read_int(value, n)) expected(text);
    return n;
}

double real_from(const std::string& value, double low, const std::string& text) {
    double r = 0.0;
    if (!read_real(value, r) || r < low) expected(text);
    return r;
}

void no_value(const std::string& value, const std::string& name) {
    if (!value.empty()) expected(name + " takes no value");
}

// Truncation towards zero that stays inside int for any double.
long long truncate_request(double v) {
    // A NaN would pass through clamp unchanged and make the cast undefined. The limit of 4.0e18
    // lies well inside long long, so the cast is defined and start_limit can still subtract 1
    // without overflow.
    if (std::isnan(v)) return 0;
    constexpr double LIMIT = 4.0e18;
    return static_cast<long long>(std::clamp(v, -LIMIT, LIMIT));
}

int clamp_to_int(long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); }

// Both ends are excluded: 1.0 means row or column 1, not the whole size, and 0 is an ordinary
// number.
bool is_fraction(double r) { return r > 0.0 && r < 1.0; }

// Gives a zero-based start. A fraction is a share of the size and a whole number counts from 1, so
// with a height of 200 both 0.25 and 51 give 50. Zero and negative requests end up at 0.
int start_limit(double request, int size) {
    long long v = is_fraction(request) ? truncate_request(size * request) : truncate_request(request) - 1;
    // Kept one below the int limit: the options line prints first_row + 1.
    return clamp_to_int(std::clamp<long long>(v, 0, INT_MAX - 1));
}

// Unlike start_limit, nothing is subtracted: a start request of 1 with an end request of 100 gives
// the limits 0 and 100, which the options line prints as -s1 -e100.
int end_limit(double request, int size) {
    return clamp_to_int(is_fraction(request) ? truncate_request(size * request) : truncate_request(request));
}

// The width and height in force when the option is read.
void recompute_start_limits(RenderOptions& o) {
    o.first_column = start_limit(o.start_column_request, o.image_width);
    o.first_row = start_limit(o.start_row_request, o.image_height);
}

void recompute_end_limits(RenderOptions& o) {
    o.last_column = end_limit(o.end_column_request, o.image_width);
    if (o.last_column < 0 || o.last_column > o.image_width) o.last_column = o.image_width;
    o.last_row = end_limit(o.end_row_request, o.image_height);
    // A negative last_row (an unset request) is replaced by the height once
    // every option has been read.
    if (o.last_row > o.image_height) o.last_row = o.image_height;
}

void set_flag(RenderOptions& o, OptionFlag bit, bool on) {
    if (on)
        o.option_flags |= bit;
    else
        o.option_flags &= ~bit;
}

std::string cut_file_name(std::string_view name) {
    return std::string(name.substr(0, FILE_NAME_FIELD - 1));
}

// A bad word from the command line (or an option file it names) ends the
// run before anything is opened; from orvane.def or ORVANEOPT, which other
// versions may share, it is a warning and the run goes on without it.
void bad_word(RunContext& run, const OptionOrigin& origin, const std::string& word, const std::string& text) {
    const std::string where = origin.name.empty() ? std::string() : origin.name + ": ";
    if (origin.lenient) {
        run.reporter.message("Warning: %s%s: %s; the word is skipped.\n", where.c_str(), word.c_str(), text.c_str());
        return;
    }
    run.reporter.message("%s%s: %s\n", where.c_str(), word.c_str(), text.c_str());
    orv_exit(EXIT_RUN_ERROR);
}

// What the words below share with the settings made in code
// (apply_render_settings): each is the whole effect of its option word.

// "+I" and "+O": without a name, the next plain word is the name.
void set_input_name(RenderOptions& o, std::string_view value) {
    if (value.empty())
        o.expect_input_name = 1;
    else
        o.input_file_name = cut_file_name(value);
}

void set_output_name(RenderOptions& o, std::string_view value) {
    if (value.empty())
        o.expect_output_name = 1;
    else
        o.output_file_name = cut_file_name(value);
}

int image_width(const std::string& value, const std::string& name) {
    return int_in(value, 1, MAX_IMAGE_SIDE, name + " takes a width in pixels, 1 to 65535");
}

int image_height(const std::string& value, const std::string& name) {
    return int_in(value, 1, MAX_IMAGE_SIDE, name + " takes a height in pixels, 1 to 65535");
}

void set_display(RenderOptions& o, const std::string& value, bool on) {
    o.display_type = '0';
    o.display_palette = '3';
    if (!value.empty()) o.display_type = upper(value[0]);
    if (value.size() > 1) o.display_palette = upper(value[1]);
    set_flag(o, OptionFlag::display, on);
}

void set_output_format(RenderOptions& o, const std::string& value, bool on, const std::string& name) {
    if (!value.empty() && !output_format_known(lower(value[0])))
        expected(name + " takes a format letter: t (Targa), p (PNG), d (dump) or r (raw)");
    o.output_format = value.empty() ? 't' : lower(value[0]);
    o.output_format_given = true;
    set_flag(o, OptionFlag::output_file, on);
}

// "+KFI" and "+KFF": the first and last frame of a sequence; "+KI" and
// "+KF": the clock at them; "+SF" and "+EF": the frames a render makes.
void set_sequence_frame(RenderOptions& o, bool first, const std::string& value, const std::string& name) {
    (first ? o.frames.first_frame : o.frames.last_frame) =
        int_in(value, 0, INT_MAX, name + " takes a frame number, 0 or more");
    o.frames.on = true;
}

void set_sequence_clock(RenderOptions& o, bool first, const std::string& value, const std::string& name) {
    (first ? o.frames.first_clock : o.frames.last_clock) =
        real_from(value, -HUGE_VAL,
                  name + (first ? " takes the clock at the first frame, a number"
                                : " takes the clock at the last frame, a number"));
    o.frames.on = true;
}

void set_rendered_frame(RenderOptions& o, bool first, const std::string& value, const std::string& name) {
    (first ? o.frames.first_rendered : o.frames.last_rendered) =
        int_in(value, 0, INT_MAX, name + " takes a frame number, 0 or more");
    o.frames.on = true;
}

void add_library_path(RunContext& run, RenderOptions& o, const std::string& path) {
    if (o.library_paths.size() >= static_cast<size_t>(MAX_LIBRARY_PATHS)) {
        run.reporter.message("Too many library directories specified\n");
        orv_exit(EXIT_RUN_ERROR);
    }
    try {
        o.library_paths.push_back(path);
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
void apply_option_lines(RunContext& run, std::FILE* f, const OptionOrigin& origin) {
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
            parse_option_string(run, line, origin);
            line.clear();
        }
    }
    if (!line.empty()) parse_option_string(run, line, origin);
}

}  // namespace

void recompute_limits(RenderOptions& o) {
    recompute_start_limits(o);
    recompute_end_limits(o);
    if (o.last_row == -1) o.last_row = o.image_height;
    if (o.last_column == -1) o.last_column = o.image_width;
}

QualityFlags quality_flags_for(int quality) { return QualityFlags::from_bits(QUALITY_ROWS[std::clamp(quality, 0, 9)]); }

void set_default_options(RunContext& run) {
    run.options = RenderOptions{};
    run.statistics = RenderStatistics{};
    run.trace.stats = RenderStatistics{};
    run.trace.istacks.set_max_intersections(run.options.max_intersections);
    run.frame.screen_width = run.options.image_width;
    run.frame.screen_height = run.options.image_height;
}

void read_default_options(RunContext& run) {
    RenderOptions& o = run.options;
    o.option_flags |= OptionFlag::output_file;
    o.output_format = 't';
    if (const char* env = std::getenv("ORVANEOPT")) {
        std::string text(env);
        parse_option_string(run, text, OptionOrigin{"ORVANEOPT", true});
    }
    if (FilePtr f = run.option_file_search().open("orvane.def", "r", FileKind::not_directory_or_device))
        apply_option_lines(run, f.get(), OptionOrigin{"orvane.def", true});
}

void parse_option_string(RunContext& run, std::string_view text, const OptionOrigin& origin) {
    std::string word;
    bool in_word = false, skipping = false;
    auto apply = [&]() {
        if (word.size() > OPTION_WORD_LIMIT)
            bad_word(run, origin, word.substr(0, OPTION_WORD_LIMIT) + "...",
                     format_text("option words are at most %zu characters long", OPTION_WORD_LIMIT));
        else
            parse_option(run, word, origin);
    };
    auto refuse = [&]() {
        if (word.size() > OPTION_WORD_LIMIT) word = word.substr(0, OPTION_WORD_LIMIT) + "...";
        bad_word(run, origin, word, "an option word starts with + or -");
    };
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (!in_word) {
            if (is_blank(c)) continue;
            word.assign(1, ch);
            in_word = true;
            skipping = c != '+' && c != '-';
            continue;
        }
        if (is_blank(c)) {
            in_word = false;
            if (skipping)
                refuse();
            else
                apply();
        } else if (word.size() <= 2 * OPTION_WORD_LIMIT) {
            word += ch;
        }
    }
    if (in_word) {
        if (skipping)
            refuse();
        else
            apply();
    }
}

bool is_help_word(std::string_view word) {
    return word == "--help" || word == "-?" || word == "-h" || word == "+h" || word == "-H" || word == "+H";
}

bool is_version_word(std::string_view word) { return word == "--version"; }

void parse_option(RunContext& run, std::string_view word_view, const OptionOrigin& origin) {
    RenderOptions& o = run.options;
    PersistentSettings& s = run.settings;
    const std::string word(word_view);
    o.expect_input_name = 0;
    o.expect_output_name = 0;

    const bool on = word.empty() || word[0] != '-';
    const char letter = word.size() > 1 ? upper(word[1]) : '\0';
    const char second = word.size() > 2 ? upper(word[2]) : '\0';
    const std::string value = word.size() > 2 ? word.substr(2) : std::string();
    const std::string value2 = word.size() > 3 ? word.substr(3) : std::string();
    const std::string sign = on ? "+" : "-";
    const std::string name = sign + letter;
    const std::string name2 = name + second;
    int n = 0;

    try {
        switch (letter) {
            case '@':
                o.status_file_name = value.empty() ? std::string("ORVSTAT.OUT") : cut_file_name(value);
                set_flag(o, OptionFlag::status_file, on);
                break;
            case 'A':
                if (!value.empty())
                    o.antialias_threshold = real_from(value, 0.0, name + " takes a threshold, a number of 0 or more");
                set_flag(o, OptionFlag::antialias, on);
                break;
            case 'B': {
                // Any size is taken: below 512 bytes the buffer is 512 bytes.
                n = any_int(value, name + " takes a buffer size in kilobytes");
                long long bytes = static_cast<long long>(std::clamp(n, -1, INT_MAX / 1024)) * 1024;
                o.output_buffer_size = std::max(static_cast<int>(bytes), 512);
                break;
            }
            case 'C':
                no_value(value, name);
                set_flag(o, OptionFlag::continue_trace, on);
                break;
            case 'D':
                set_display(o, value, on);
                break;
            case 'E':
            case 'S': {
                if (second == 'F') {
                    set_rendered_frame(o, letter == 'S', value2, name2);
                    break;
                }
                const bool column = second == 'C';
                const bool named = second == 'C' || second == 'R';
                const std::string what = named ? name2 : name;
                const std::string& number = named ? value2 : value;
                const double r = real_from(number, 0.0,
                                           what + (column ? " takes a column from 1, or a fraction of the width"
                                                          : " takes a row from 1, or a fraction of the height"));
                if (letter == 'E') {
                    (column ? o.end_column_request : o.end_row_request) = r;
                    recompute_end_limits(o);
                } else {
                    (column ? o.start_column_request : o.start_row_request) = r;
                    recompute_start_limits(o);
                }
                break;
            }
            case 'F':
                set_output_format(o, value, on, name);
                break;
            case 'H':
                o.image_height = image_height(value, name);
                break;
            case 'I':
                set_input_name(o, value);
                break;
            case 'J':
                if (!value.empty()) s.jitter_scale = real_from(value, 0.0, name + " takes a jitter amount, a number of 0 or more");
                set_flag(o, OptionFlag::jitter, on && s.jitter_scale > 0.0);
                break;
            case 'K': {
                // +KFI and +KFF: the first and last frame; +KI and +KF: the
                // clock at them; +K alone: the clock.
                const char third = word.size() > 3 ? upper(word[3]) : '\0';
                if (second == 'F' && (third == 'I' || third == 'F')) {
                    set_sequence_frame(o, third == 'I', word.substr(4), name2 + third);
                } else if (second == 'I' || second == 'F') {
                    set_sequence_clock(o, second == 'I', value2, name2);
                } else {
                    s.scene.clock = real_from(value, -HUGE_VAL, name + " takes the clock value, a number");
                }
                break;
            }
            case 'L':
                add_library_path(run, o, value);
                break;
            case 'M':
                if (second == 'A') {
                    no_value(value2, name2);
                    o.use_wide_tree = on;
                } else if (second == 'B') {
                    if (!value2.empty())
                        s.slab_threshold = int_in(value2, 0, INT_MAX, name2 + " takes a number of objects, 0 or more");
                    o.use_slabs = on ? 1 : 0;
                } else if (second == 'S') {
                    s.scene.max_symbols = int_in(value2, 0, INT_MAX, name2 + " takes a symbol table size, 0 or more");
                } else if (second == 'V') {
                    s.scene.language_version = real_from(value2, -HUGE_VAL, name2 + " takes a language version, a number");
                } else if (second == 'T') {
                    // More threads than the limit are not started: the count is cut.
                    if (!value2.empty())
                        n = int_in(value2, 0, INT_MAX, name2 + " takes a number of threads, 0 (every core) or more");
                    else
                        n = 0;
                    o.thread_count = std::min(n, MAX_RENDER_THREADS);
                } else {
                    expected("not an option word (orvane --help lists them)");
                }
                break;
            case 'O':
                set_output_name(o, value);
                break;
            case 'P':
                no_value(value, name);
                set_flag(o, OptionFlag::pause, on);
                break;
            case 'Q':
                o.quality = int_in(value, 0, 9, name + " takes a quality, 0 (rough) to 9 (full)");
                o.quality_flags = quality_flags_for(o.quality);
                break;
            case 'R':
                // Any depth is taken and kept within 1 to 9.
                s.antialias_depth = std::clamp(any_int(value, name + " takes an antialiasing depth, 1 to 9"), 1, 9);
                break;
            case 'T': {
                const char c = value.empty() ? 'O' : upper(value[0]);
                if (value.size() > 1 || (c != 'Y' && c != 'N' && c != 'O'))
                    expected(name + " takes y (case sensitive), n (not) or o (keywords only)");
                s.scene.case_sensitivity = c == 'Y' ? CaseSensitivity::yes : c == 'N' ? CaseSensitivity::no : CaseSensitivity::optional;
                break;
            }
            case 'V': {
                const char c = value.empty() ? '1' : upper(value[0]);
                if (value.size() > 1 || (c != '1' && c != '0' && c != 'O' && c != 'P'))
                    expected(name + " takes a progress style: nothing, 0, O or P");
                if (c == 'P') {
                    o.progress_lines = on;
                    break;
                }
                o.verbose_level = c;
                set_flag(o, OptionFlag::verbose, on);
                break;
            }
            case 'W':
                o.image_width = image_width(value, name);
                break;
            case 'X':
                no_value(value, name);
                set_flag(o, OptionFlag::key_stop, on);
                break;
            case 'Y':
                no_value(value, name);
                o.use_slabs = on ? 1 : 0;
                break;
            case 'Z':
                no_value(value, name);
                set_flag(o, OptionFlag::debug, on);
                break;
            case '\0':
                expected("a sign without an option letter");
            default:
                expected("not an option word (orvane --help lists them)");
        }
    } catch (const BadWord& bad) {
        bad_word(run, origin, word, bad.expected);
    }
}

bool names_any_option(const orvane::RenderSettings& settings) {
    return !settings.library_paths.empty() || settings.scene_file || settings.output_file || settings.width ||
           settings.height || settings.preview || settings.output_format || settings.first_frame ||
           settings.last_frame || settings.first_frame_clock || settings.last_frame_clock ||
           settings.first_frame_rendered || settings.last_frame_rendered;
}

// In the order the desktop window has always written the words: "+L" for
// each path, "+I", "+O", "+W", "+H", "+D" or "-D", "+F", then the frames
// ("+KFI", "+KFF", "+KI", "+KF", "+SF", "+EF"). A number is read back from
// its text (a clock's shortest exact one), as its word's would be, so that a
// bad value is reported as its word would be.
void apply_render_settings(RunContext& run, const orvane::RenderSettings& settings) {
    RenderOptions& o = run.options;
    auto apply = [&](const std::string& word, auto&& effect) {
        o.expect_input_name = 0;
        o.expect_output_name = 0;
        try {
            effect();
        } catch (const BadWord& bad) {
            bad_word(run, OptionOrigin{}, word, bad.expected);
        }
    };
    for (const std::string& path : settings.library_paths)
        apply("+L" + path, [&] { add_library_path(run, o, path); });
    if (settings.scene_file) apply("+I" + *settings.scene_file, [&] { set_input_name(o, *settings.scene_file); });
    if (settings.output_file) apply("+O" + *settings.output_file, [&] { set_output_name(o, *settings.output_file); });
    if (settings.width) {
        const std::string value = std::to_string(*settings.width);
        apply("+W" + value, [&] { o.image_width = image_width(value, "+W"); });
    }
    if (settings.height) {
        const std::string value = std::to_string(*settings.height);
        apply("+H" + value, [&] { o.image_height = image_height(value, "+H"); });
    }
    if (settings.preview) apply(*settings.preview ? "+D" : "-D", [&] { set_display(o, "", *settings.preview); });
    if (settings.output_format) {
        // A letter is a word's third character; a NUL ends the word before it.
        const std::string value = *settings.output_format ? std::string(1, *settings.output_format) : std::string();
        apply("+F" + value, [&] { set_output_format(o, value, true, "+F"); });
    }
    auto frame = [&](const std::optional<int>& number, const char* name, auto set, bool first) {
        if (!number) return;
        const std::string value = std::to_string(*number);
        apply(name + value, [&] { set(o, first, value, name); });
    };
    auto clock = [&](const std::optional<double>& number, const char* name, bool first) {
        if (!number) return;
        const std::string value = exact_number(*number);
        apply(name + value, [&] { set_sequence_clock(o, first, value, name); });
    };
    frame(settings.first_frame, "+KFI", set_sequence_frame, true);
    frame(settings.last_frame, "+KFF", set_sequence_frame, false);
    clock(settings.first_frame_clock, "+KI", true);
    clock(settings.last_frame_clock, "+KF", false);
    frame(settings.first_frame_rendered, "+SF", set_rendered_frame, true);
    frame(settings.last_frame_rendered, "+EF", set_rendered_frame, false);
}

void read_option_file(RunContext& run, std::string_view word) {
    RenderOptions& o = run.options;
    if (o.expect_input_name) {
        o.input_file_name = cut_file_name(word);
        o.expect_input_name = 0;
        return;
    }
    if (o.expect_output_name) {
        o.output_file_name = cut_file_name(word);
        o.expect_output_name = 0;
        return;
    }
    const std::string name(word);
    // "orvane scene.orv" names the scene.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".orv") == 0) {
        o.input_file_name = cut_file_name(word);
        return;
    }
    if (++o.option_file_count > 1) {
        run.reporter.message("Only one option file is allowed on a command line: %s is a second one.\n", name.c_str());
        orv_exit(EXIT_RUN_ERROR);
    }
    FilePtr f = run.option_file_search().open(name, "r", FileKind::not_directory_or_device);
    if (!f) {
        run.reporter.message("Cannot open option file %s: %s\n", name.c_str(), open_failure_reason(name).c_str());
        orv_exit(EXIT_RUN_ERROR);
    }
    apply_option_lines(run, f.get(), OptionOrigin{name, false});
}

void print_options_in_effect(RunContext& run) {
    const RenderOptions& o = run.options;
    const PersistentSettings& s = run.settings;
    const OptionFlags flags = o.option_flags;
    std::string line = "\nOrvane Options in effect: ";

    if (flags & OptionFlag::continue_trace) line += "+c ";
    if (flags & OptionFlag::display) line += format_text("+d%c%c ", o.display_type, o.display_palette);
    if (flags & OptionFlag::verbose) line += format_text("+v%c ", o.verbose_level);
    if (o.progress_lines) line += "+vp ";
    if (flags & OptionFlag::status_file) line += format_text("+@%s ", o.status_file_name.c_str());
    if (flags & OptionFlag::output_file) line += format_text("+f%c ", o.output_format);
    if (flags & OptionFlag::pause) line += "+p ";
    if (flags & OptionFlag::key_stop) line += "+x ";

    line += o.use_slabs ? format_text("+mb%d ", s.slab_threshold) : std::string("-mb ");
    if (flags & OptionFlag::debug) line += "+z ";
    if (o.output_buffer_size != 0) line += format_text("-b%d ", o.output_buffer_size / 1024);
    if (flags & OptionFlag::antialias) {
        line += format_text("+a%.3f ", o.antialias_threshold);
        if (flags & OptionFlag::jitter) line += format_text("+j%.3f ", s.jitter_scale);
        line += format_text("+r%d ", s.antialias_depth);
    }
    line += format_text("-q%d -w%d -h%d -s%d -e%d\n", o.quality, o.image_width, o.image_height,
                        o.first_row + 1, o.last_row);
    line += format_text("-k%.3f ", s.scene.clock);
    if (o.frames.on) {
        const FrameSequence& f = o.frames;
        line += format_text("+kfi%d +kff%d +ki%s +kf%s ", f.first_frame, f.last(), exact_number(f.first_clock).c_str(),
                            exact_number(f.last_clock).c_str());
        if (f.first_to_render() != f.first_frame || f.last_to_render() != f.last())
            line += format_text("+sf%d +ef%d ", f.first_to_render(), f.last_to_render());
    }
    line += format_text("-mv%.1f -i%s ", s.scene.language_version, o.input_file_name.c_str());
    if (flags & OptionFlag::output_file) line += format_text("-o%s ", o.output_file_name.c_str());
    for (const std::string& path : o.library_paths) line += format_text("-l%s ", path.c_str());
    line += "\n";
    run.host.write_stdout(line);
}

std::string usage_text() {
    return "Usage: orvane [options] [scene.orv] [option file]\n"
           "       orvane --help | --version\n"
           "\n"
           "Option words start with + (on) or - (off) and are read from ORVANEOPT, then\n"
           "orvane.def, then the command line and one option file. Defaults in brackets.\n"
           "\n"
           "Files:\n"
           "  +Iname      scene file (also a word ending in .orv)           [object.orv]\n"
           "              +I- reads the scene from standard input\n"
           "  +Oname      picture file                    [data.tga, data.png, data.dis]\n"
           "              +O- writes it to standard output (the box goes to stderr)\n"
           "  +Fx, -F     format t Targa, p PNG, d dump, r raw; -F writes none        [t]\n"
           "  +Lpath      library folder for includes and pictures (up to 10)    [none]\n"
           "  +C          continue an interrupted picture                          [off]\n"
           "  +Bn         output buffer in kilobytes                            [none]\n"
           "  +@name      status file                                [off, ORVSTAT.OUT]\n"
           "\n"
           "Picture:\n"
           "  +Wn, +Hn    width and height in pixels, 1 to 65535               [100 100]\n"
           "  +SRn, +ERn  first and last row (from 1, or a fraction of the height) [all]\n"
           "  +SCn, +ECn  first and last column (from 1, or a fraction)            [all]\n"
           "  +Sn, +En    as +SR and +ER\n"
           "  +Qn         quality 0 (rough) to 9 (full)                              [9]\n"
           "  +A[x]       antialiasing where neighbours differ by x              [off, 0.3]\n"
           "  +Rn         antialiasing rays: n x n per pixel, 1 to 9                 [3]\n"
           "  +J[x], -J   antialiasing jitter amount                            [on, 1]\n"
           "  +Kx         the scene's clock                                        [0]\n"
           "  +KFIn, +KFFn  frames n to m of a sequence (file names numbered)     [off]\n"
           "  +KIx, +KFx  the clock at the first and at the last frame           [0, 1]\n"
           "  +SFn, +EFn  render only frames n to m of the sequence              [all]\n"
           "\n"
           "Scene language:\n"
           "  +MVx        language version                                       [2.0]\n"
           "  +Tx         case sensitivity: y yes, n no, o keywords only             [o]\n"
           "  +MSn        symbol table size                                      [1000]\n"
           "\n"
           "Rendering:\n"
           "  +MTn        threads; 0 uses every core                                 [0]\n"
           "  +MBn, -MB   bounding slabs used from n objects                     [on, 25]\n"
           "  +MA, -MA    the wide bounding tree (or the classic slab tree)        [on]\n"
           "  +Y, -Y      bounding slabs on or off (as +MB, -MB)                   [on]\n"
           "  +Z          debugging output of the scene's debug statements        [off]\n"
           "\n"
           "Console:\n"
           "  +V, +V0, +VO  progress messages in one of three styles              [off]\n"
           "  +VP         the progress line also in a pipe or file, a line each   [off]\n"
           "  +D[x][y]    preview window; +DxG draws it in grey                    [off]\n"
           "  +X          a key press stops the render (Ctrl-C always does)        [off]\n"
           "  +P          pause for a key before the end                           [off]\n"
           "  -h, +h, -?, --help   this text        --version   version and parts\n"
           "\n"
           "Examples:\n"
           "  orvane scene.orv +W640 +H480 +Oscene.png\n"
           "  orvane +Iscene.orv +Oscene.tga +W320 +H200 +V\n"
           "\n"
           "Exit status: 0 done, 1 error, 2 stopped by the user. See orvane(1).\n";
}

std::string version_text() {
#if defined(__clang__)
    const std::string compiler = std::string("clang ") + __clang_version__;
#elif defined(__GNUC__)
    const std::string compiler = std::string("GCC ") + __VERSION__;
#else
    const std::string compiler = "an unknown compiler";
#endif
#ifdef ORVANE_OPTIONAL_PARTS
    const std::string parts = ORVANE_OPTIONAL_PARTS;
#else
    const std::string parts = "PNG";
#endif
    return "Orvane " + std::string(ORVANE_VERSION_TEXT) + "\nBuilt with " + compiler + "\nOptional parts: " +
           (parts.empty() ? std::string("none") : parts) + "\n";
}

}  // namespace orv
