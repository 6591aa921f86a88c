#include "platform/box_text.h"

namespace orv {
namespace {

// The UTF-8 form of a code page 437 box byte, or null for other bytes.
const char* unicode_box_char(unsigned char c) {
    switch (c) {
        case 0xC9: return "\u2554";
        case 0xBB: return "\u2557";
        case 0xC8: return "\u255A";
        case 0xBC: return "\u255D";
        case 0xCD: return "\u2550";
        case 0xBA: return "\u2551";
        case 0xAF: return "\u00BB";
        default: return nullptr;
    }
}

bool is_border_line(std::string_view line) {
    if (line.size() < 2) return false;
    unsigned char first = static_cast<unsigned char>(line.front());
    unsigned char last = static_cast<unsigned char>(line.back());
    // Both corners must belong to the same edge, so a top left corner with a bottom right one is
    // no border. Two matching corners with nothing between them pass.
    if (!((first == 0xC9 && last == 0xBB) || (first == 0xC8 && last == 0xBC))) return false;
    for (size_t i = 1; i + 1 < line.size(); ++i)
        if (static_cast<unsigned char>(line[i]) != 0xCD) return false;
    return true;
}

void append_translated(std::string& out, char c) {
    const char* u = unicode_box_char(static_cast<unsigned char>(c));
    if (u)
        out += u;
    else
        out += c;
}

}  // namespace

std::string box_to_ascii(std::string_view box) {
    std::string out(box);
    for (char& c : out) {
        switch (static_cast<unsigned char>(c)) {
            case 0xC9: case 0xBB: case 0xC8: case 0xBC: c = '+'; break;
            case 0xCD: c = '-'; break;
            case 0xBA: c = '|'; break;
            case 0xAF: c = '>'; break;
            default: break;
        }
    }
    return out;
}

std::string box_to_unicode(std::string_view box) {
    std::string out;
    out.reserve(box.size() * 2);
    size_t start = 0;
    while (start < box.size()) {
        size_t end = box.find('\n', start);
        bool has_newline = end != std::string_view::npos;
        std::string_view line = box.substr(start, has_newline ? end - start : std::string_view::npos);
        if (is_border_line(line)) {
            for (char c : line) append_translated(out, c);
        } else if (line.size() >= 2 && static_cast<unsigned char>(line.front()) == 0xBA &&
                   static_cast<unsigned char>(line.back()) == 0xBA) {
            std::string_view inner = line.substr(1, line.size() - 2);
            out += unicode_box_char(0xBA);
            // The one guillemet of the table heading.
            size_t arrow = inner.find("Ray -\xAF");
            if (arrow != std::string_view::npos) {
                // "Ray -" is five bytes and the marker is the sixth, so copying stops at arrow + 5
                // and goes on at arrow + 6.
                out.append(inner.substr(0, arrow + 5));
                out += unicode_box_char(0xAF);
                out.append(inner.substr(arrow + 6));
            } else {
                out.append(inner);
            }
            out += unicode_box_char(0xBA);
        } else {
            // This includes a one-byte line and a line that ends in a carriage return.
            out.append(line);
        }
        if (has_newline) out += '\n';
        start = has_newline ? end + 1 : box.size();
    }
    return out;
}

}  // namespace orv
