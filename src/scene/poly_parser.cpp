// The "poly", "cubic" and "quartic" blocks of the scene language.
#include "scene/scene_reader.h"
#include "scene/diagnostics.h"
#include "scene/expressions.h"
#include "scene/keywords.h"
#include "scene/parser.h"
#include "scene/tokenizer.h"
#include "shapes/poly.h"

namespace orv {

void SceneReader::parse_poly_coefficients(int order, double* coefficients) {
    Tokenizer& tokens = tokenizer;
    if (tokens.get_token().id != TOKEN_LEFT_ANGLE) expected_token(TOKEN_LEFT_ANGLE);
    const int count = poly_term_count(order);
    for (int i = 0; i < count; ++i) {
        if (i > 0) optional_comma();
        coefficients[i] = parse_float();
    }
    if (tokens.get_token().id != TOKEN_RIGHT_ANGLE) expected_token(TOKEN_RIGHT_ANGLE);
}

// "poly" "{" order "," coefficients, "cubic" "{" coefficients or "quartic"
// "{" coefficients, then the object modifiers and "}". The current token is
// the keyword.
ObjectPtr SceneReader::parse_poly(int order) {
    open_brace();
    if (ObjectPtr copy = parse_identifier_shortcut()) return copy;

    if (order == 0) {
        order = float_to_int(parse_float());
        if (order < MIN_POLY_ORDER || order > MAX_POLY_ORDER) parse_error("Order of poly is out of range");
        optional_comma();
    }
    std::unique_ptr<Poly> poly = create_poly(order);
    parse_poly_coefficients(order, poly->coefficients.data());

    parse_object_modifiers(*poly);
    return poly;
}

}  // namespace orv
