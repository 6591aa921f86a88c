// The "box" block of the scene language.
#include "scene/scene_reader.h"
#include "scene/diagnostics.h"
#include "scene/expressions.h"
#include "shapes/box.h"

namespace orv {

// "box" "{" corner "," corner, the object modifiers, "}"; the corners may be
// any two opposite ones.
ObjectPtr SceneReader::parse_box() {
    open_brace();
    if (ObjectPtr copy = parse_identifier_shortcut()) return copy;

    std::unique_ptr<Box> box = create_box();
    const Vector3 a = parse_vector();
    optional_comma();
    const Vector3 b = parse_vector();
    box->set_corners(a, b);

    parse_object_modifiers(*box);
    return box;
}

}  // namespace orv
