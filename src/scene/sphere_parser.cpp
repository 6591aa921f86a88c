// The "sphere" block of the scene language.
#include "scene/scene_reader.h"
#include "scene/diagnostics.h"
#include "scene/expressions.h"
#include "shapes/sphere.h"

namespace orv {

// "sphere" "{" centre "," radius, the object modifiers, "}". The current
// token is the keyword.
ObjectPtr SceneReader::parse_sphere() {
    open_brace();
    if (ObjectPtr copy = parse_identifier_shortcut()) return copy;

    std::unique_ptr<Sphere> sphere = create_sphere();
    sphere->center = parse_vector();
    optional_comma();
    sphere->set_radius(parse_float());

    parse_object_modifiers(*sphere);
    return sphere;
}

}  // namespace orv
