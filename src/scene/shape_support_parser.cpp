// What the shapes' syntax files share.

#include <cmath>
#include <string>

#include "scene/scene_reader.h"
#include "scene/diagnostics.h"
#include "scene/expressions.h"

namespace orv {

Vector3 SceneReader::parse_unit_normal(const char* what) {
    const Vector3 n = parse_vector();
    const double l = length(n);
    if (!(l > 0.0) || !std::isfinite(l)) parse_error((std::string(what) + " normal vector must not be zero").c_str());
    return n / l;
}

}  // namespace orv
