#pragma once
// The statistics box is drawn with code page 437 box bytes; terminals and
// windows that speak UTF-8 show it with the matching Unicode characters.
#include <string>
#include <string_view>

namespace orv {

// The box with its code page 437 box bytes replaced by the matching Unicode
// characters in UTF-8 (text between the borders is kept as it is).
std::string box_to_unicode(std::string_view cp437_box);
// The box in plain ASCII: "+" corners, "-" and "|" borders, ">" arrow.
std::string box_to_ascii(std::string_view cp437_box);

}  // namespace orv
