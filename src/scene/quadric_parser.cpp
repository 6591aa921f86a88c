// The "quadric" block of the scene language.
#include "scene/scene_reader.h"
#include "scene/diagnostics.h"
#include "scene/expressions.h"
#include "shapes/quadric.h"

namespace orv {

// "quadric" "{" <A, B, C> "," <D, E, F> "," <G, H, I> "," J, the object
// modifiers, "}".
ObjectPtr SceneReader::parse_quadric() {
    open_brace();
    if (ObjectPtr copy = parse_identifier_shortcut()) return copy;

    std::unique_ptr<Quadric> q = create_quadric();
    q->square_terms = parse_vector();
    optional_comma();
    q->mixed_terms = parse_vector();
    optional_comma();
    q->terms = parse_vector();
    optional_comma();
    q->constant = parse_float();
    const Vector3& a = q->square_terms;
    const Vector3& d = q->mixed_terms;
    q->non_zero_square_term = (a.x != 0 || a.y != 0 || a.z != 0 || d.x != 0 || d.y != 0 || d.z != 0) ? 1 : 0;

    parse_object_modifiers(*q);
    return q;
}

}  // namespace orv
