#include "frontend/build_info.h"

#include "frontend/build_info_values.h"

namespace orv {

std::string_view build_version() { return ORVANE_BUILD_VERSION; }
std::string_view build_date() { return ORVANE_BUILD_DATE; }

}  // namespace orv
