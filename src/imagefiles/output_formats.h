#pragma once
// The output formats, one row each: what the command line, the desktop
// window and continuing a picture need to know of a format, and its
// factory. Adding a format takes its writer (src/imagefiles/<format>_output.*)
// and one row in output_formats.cpp.
#include <array>
#include <memory>
#include <span>
#include <string_view>

namespace orv {

class OutputFile;

struct OutputFormat {
    // The letter of its "+F" word (read in either case).
    char letter;
    // Whether the empty letter means this format too.
    bool empty_letter;
    // Its name in messages.
    const char* name;
    // The output file when the options name none.
    const char* default_name;
    // Whether its file says at which row its picture starts (Targa's y
    // origin, the PNG side file's header): a continued picture starts there.
    bool records_first_row;
    // Whether the handle is given the first rendered row (its header records
    // it or a continued file numbers its lines from it); a dump file numbers
    // its own rows.
    bool takes_first_row;
    // Without any "+F" word, an output name with this ending (in any case)
    // chooses the format; null for none.
    const char* chosen_by_ending;
    // The output names (by ending, in any case) of this format in the
    // desktop window, which hands its letter on with them; null when unused.
    std::array<const char*, 3> window_endings;
    // Whether the window passes such a name without the ending, which the
    // writer adds itself (the raw planes' ".r8", ".g8", ".b8").
    bool window_drops_ending;
    // Whether its picture can go to standard output ("+O-"): one file,
    // written front to back.
    bool streams;
    // A new handle; null when it cannot be allocated.
    std::unique_ptr<OutputFile> (*make)();
};

// Every format, in the order they are looked at.
std::span<const OutputFormat> output_formats();
// The row of a "+F" letter (either case), or null.
const OutputFormat* find_output_format(char letter);
// Whether a name ends with the ending (written in small letters) in any case.
bool name_ends_with(std::string_view name, std::string_view ending);

}  // namespace orv
