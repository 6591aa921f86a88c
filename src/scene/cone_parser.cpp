// The "cone" and "cylinder" blocks of the scene language.
#include "scene/scene_reader.h"
#include "scene/diagnostics.h"
#include "scene/expressions.h"
#include "scene/keywords.h"
#include "scene/parser.h"
#include "scene/tokenizer.h"
#include "shapes/cone.h"

namespace orv {

// An optional "open" leaves the ends uncapped.
void SceneReader::parse_open(Cone& cone) {
    Tokenizer& tokens = tokenizer;
    if (tokens.get_token().id == TOKEN_OPEN)
        cone.closed = 0;
    else
        tokens.unget_token();
}

// Coincident end points leave no axis to build the frame on.
void SceneReader::report_degenerate(const Cone& cone) {
    parse_error(cone.cylinder ? "Degenerate cylinder, base point = apex point\n" : "Degenerate cone/cylinder\n");
}

ObjectPtr SceneReader::parse_cone() {
    open_brace();
    if (ObjectPtr copy = parse_identifier_shortcut()) return copy;

    std::unique_ptr<Cone> cone = create_cone();
    cone->base = parse_vector();
    optional_comma();
    cone->base_radius = parse_float();
    optional_comma();
    cone->apex = parse_vector();
    optional_comma();
    cone->apex_radius = parse_float();
    parse_open(*cone);
    if (!compute_cone_frame(*cone)) report_degenerate(*cone);

    parse_object_modifiers(*cone);
    return cone;
}

ObjectPtr SceneReader::parse_cylinder() {
    open_brace();
    if (ObjectPtr copy = parse_identifier_shortcut()) return copy;

    std::unique_ptr<Cone> cylinder = create_cylinder();
    cylinder->base = parse_vector();
    optional_comma();
    cylinder->apex = parse_vector();
    optional_comma();
    cylinder->base_radius = cylinder->apex_radius = parse_float();
    parse_open(*cylinder);
    if (!compute_cylinder_frame(*cylinder)) report_degenerate(*cylinder);

    parse_object_modifiers(*cylinder);
    return cylinder;
}

}  // namespace orv
