#pragma once
// The program's version and the date of this build, as the build system
// gives them (the date is the day the build was configured, or the day
// SOURCE_DATE_EPOCH names, so a rebuild of the same sources can repeat it).
#include <string_view>

namespace orv {

std::string_view build_version();  // "2.2"
std::string_view build_date();     // "YYYY-MM-DD"

}  // namespace orv
