#include "driver/frame_sequence.h"

#include <charconv>
#include <cstdio>

#include "platform/reporter.h"

namespace orv {

std::string frame_file_name(const std::string& name, int frame, int last_frame) {
    const int width = static_cast<int>(std::to_string(last_frame).size());
    const std::string number = format_text("%0*d", width, frame);
    // The extension is the last dot of the file's own name (not of a folder,
    // not a leading dot).
    const size_t slash = name.find_last_of('/');
    const size_t base = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || dot <= base) return name + number;
    return name.substr(0, dot) + number + name.substr(dot);
}

double frame_clock(const FrameSequence& sequence, int frame, double single_clock) {
    const int first = sequence.first_frame, last = sequence.last();
    if (last == first) return single_clock;
    const double span = sequence.last_clock - sequence.first_clock;
    return sequence.first_clock + span * static_cast<double>(frame - first) / static_cast<double>(last - first);
}

std::string exact_number(double value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::string sequence_problem(const FrameSequence& s) {
    const int first = s.first_frame, last = s.last();
    if (last < first)
        return format_text("The last frame (%d, +KFF) comes before the first (%d, +KFI).", last, first);
    const int from = s.first_to_render(), to = s.last_to_render();
    if (from < first || from > last || to < first || to > last)
        return format_text("The frames to render, %d to %d (+SF, +EF), are not all in the sequence %d to %d.", from, to,
                           first, last);
    if (from > to)
        return format_text("The frames to render start at %d (+SF) after they end at %d (+EF).", from, to);
    if (static_cast<long long>(to) - from >= MAX_FRAMES_RENDERED)
        return format_text("A render makes at most %d frames: render frames %d to %d in parts (+SF, +EF).",
                           MAX_FRAMES_RENDERED, from, to);
    return std::string();
}

}  // namespace orv
