// The "disc" block of the scene language.
#include "scene/scene_reader.h"
#include "scene/diagnostics.h"
#include "scene/expressions.h"
#include "scene/parser.h"
#include "scene/tokenizer.h"
#include "shapes/disc.h"

namespace orv {

// "disc" "{" centre "," normal "," radius, then hole radii while the next
// token can start a float (the last one counts), the object modifiers, "}".
ObjectPtr SceneReader::parse_disc() {
    open_brace();
    if (ObjectPtr copy = parse_identifier_shortcut()) return copy;

    std::unique_ptr<Disc> disc = create_disc();
    disc->center = parse_vector();
    optional_comma();
    disc->normal_vector = parse_unit_normal("Disc");
    optional_comma();
    const double radius = parse_float();
    disc->outer_radius_squared = radius * radius;
    Tokenizer& tokens = tokenizer;
    for (;;) {
        optional_comma();
        const int id = tokens.get_token().id;
        tokens.unget_token();
        if (!starts_float(id)) break;
        const double hole = parse_float();
        disc->inner_radius_squared = hole * hole;
    }
    disc->plane_offset = -dot(disc->normal_vector, disc->center);
    disc->compute_disc_bbox();

    parse_object_modifiers(*disc);
    return disc;
}

}  // namespace orv
