#include "imagefiles/output_formats.h"

#include <cctype>
#include <new>

#include "imagefiles/dump_output.h"
#include "imagefiles/png_output.h"
#include "imagefiles/raw_output.h"
#include "imagefiles/targa_output.h"

namespace orv {
namespace {

template <class Writer>
std::unique_ptr<OutputFile> make_writer() {
    return std::unique_ptr<OutputFile>(new (std::nothrow) Writer);
}

constexpr OutputFormat FORMATS[] = {
    {'t', false, "Targa", "data.tga", true, true, nullptr, {}, false, true, make_writer<TargaOutput>},
    {'d', true, "dump", "data.dis", false, false, nullptr, {".dis"}, false, true, make_writer<DumpOutput>},
    {'r', false, "raw", "data", false, true, nullptr, {".r8", ".g8", ".b8"}, true, false, make_writer<RawOutput>},
    {'p', false, "PNG", "data.png", true, true, ".png", {}, false, true, make_writer<PngOutput>},
};

}  // namespace

std::span<const OutputFormat> output_formats() { return FORMATS; }

const OutputFormat* find_output_format(char letter) {
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    for (const OutputFormat& format : FORMATS)
        if (letter == 0 ? format.empty_letter : format.letter == lower) return &format;
    return nullptr;
}

bool name_ends_with(std::string_view name, std::string_view ending) {
    if (name.size() < ending.size()) return false;
    name.remove_prefix(name.size() - ending.size());
    for (size_t i = 0; i < ending.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(name[i])) != ending[i]) return false;
    return true;
}

}  // namespace orv
