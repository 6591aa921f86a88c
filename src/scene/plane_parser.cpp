// The "plane" block of the scene language.
#include "scene/scene_reader.h"
#include "scene/diagnostics.h"
#include "scene/expressions.h"
#include "shapes/plane.h"

namespace orv {

// "plane" "{" normal "," distance, the object modifiers, "}". The distance
// is not rescaled by the normal's length: <0, 2, 0>, 1 is the plane y = 1.
ObjectPtr SceneReader::parse_plane() {
    open_brace();
    if (ObjectPtr copy = parse_identifier_shortcut()) return copy;

    std::unique_ptr<Plane> plane = create_plane();
    plane->normal_vector = parse_unit_normal("Plane");
    optional_comma();
    plane->plane_offset = -parse_float();

    parse_object_modifiers(*plane);
    return plane;
}

}  // namespace orv
