// The "triangle" and "smooth_triangle" blocks of the scene language.
#include <cstdio>

#include "scene/scene_reader.h"
#include "scene/diagnostics.h"
#include "scene/expressions.h"
#include "scene/parser.h"
#include "scene/tokenizer.h"
#include "shapes/triangle.h"

namespace orv {

// A degenerate triangle stays in the scene, never hit; the user is told
// where it is.
void SceneReader::report_degenerate(Triangle& triangle) {
    triangle.degenerate = 1;
    char text[80];
    std::snprintf(text, sizeof text, "Degenerate triangle on line %d.  Please remove.\n",
                  tokenizer.token().line + 1);
    notice(text);
}

// A vertex normal, unit length; false for one too short to have a direction.
bool SceneReader::parse_vertex_normal(Vector3& normal) {
    const Vector3 n = parse_vector();
    const double l = length(n);
    if (!(l >= TRIANGLE_DEGENERATE_TOLERANCE)) return false;
    normal = n / l;
    return true;
}

ObjectPtr SceneReader::parse_triangle() {
    open_brace();
    if (ObjectPtr copy = parse_identifier_shortcut()) return copy;

    std::unique_ptr<Triangle> triangle = create_triangle();
    triangle->vertex1 = parse_vector();
    optional_comma();
    triangle->vertex2 = parse_vector();
    optional_comma();
    triangle->vertex3 = parse_vector();
    if (!compute_triangle(*triangle)) report_degenerate(*triangle);

    parse_object_modifiers(*triangle);
    return triangle;
}

ObjectPtr SceneReader::parse_smooth_triangle() {
    open_brace();
    if (ObjectPtr copy = parse_identifier_shortcut()) return copy;

    std::unique_ptr<SmoothTriangle> triangle = create_smooth_triangle();
    bool usable = true;
    triangle->vertex1 = parse_vector();
    optional_comma();
    usable &= parse_vertex_normal(triangle->normal1);
    optional_comma();
    triangle->vertex2 = parse_vector();
    optional_comma();
    usable &= parse_vertex_normal(triangle->normal2);
    optional_comma();
    triangle->vertex3 = parse_vector();
    optional_comma();
    usable &= parse_vertex_normal(triangle->normal3);
    if (!usable || !compute_triangle(*triangle)) report_degenerate(*triangle);

    parse_object_modifiers(*triangle);
    return triangle;
}

}  // namespace orv
