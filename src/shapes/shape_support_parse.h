#pragma once
// What the shapes' syntax files share.
#include "core/vector.h"

namespace orv {

// A normal read from a scene, divided by its length. A zero vector has no
// direction: the run ends with "<what> normal vector must not be zero" at
// the current line, instead of producing a shape of not-a-numbers.
Vector3 parse_unit_normal(const char* what);

}  // namespace orv
