// The "torus" block of the scene language.
#include "scene/scene_reader.h"
#include "scene/diagnostics.h"
#include "scene/expressions.h"
#include "shapes/torus.h"

namespace orv {

// "torus" "{" major radius "," minor radius, the object modifiers, "}". The
// current token is the keyword.
ObjectPtr SceneReader::parse_torus() {
    open_brace();
    if (ObjectPtr copy = parse_identifier_shortcut()) return copy;

    const double major_radius = parse_float();
    optional_comma();
    const double minor_radius = parse_float();
    std::unique_ptr<Poly> torus = create_torus(major_radius, minor_radius);

    parse_object_modifiers(*torus);
    return torus;
}

}  // namespace orv
