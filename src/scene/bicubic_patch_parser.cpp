// The "bicubic_patch" block of the scene language.
#include "scene/scene_reader.h"
#include "scene/diagnostics.h"
#include "scene/expressions.h"
#include "scene/keywords.h"
#include "scene/parser.h"
#include "scene/tokenizer.h"
#include "shapes/bicubic_patch.h"

namespace orv {

// The old form: type, flatness (types 2 and 3 only), u steps, v steps, with
// no keywords and no commas.
void SceneReader::parse_old_patch_parameters(BicubicPatch& patch) {
    warning("Should use keywords for bicubic parameters.", 1.5);
    patch.patch_type = float_to_int(parse_float());
    patch.flatness = (patch.patch_type == 2 || patch.patch_type == 3) ? parse_float() : 0.1;
    patch.u_steps = float_to_int(parse_float());
    patch.v_steps = float_to_int(parse_float());
}

void SceneReader::parse_patch_parameters(BicubicPatch& patch) {
    for (;;) {
        const int id = tokens().get_token().id;
        switch (id) {
        case TOKEN_TYPE:
            patch.patch_type = float_to_int(parse_float());
            continue;
        case TOKEN_FLATNESS:
            patch.flatness = parse_float();
            continue;
        case TOKEN_U_STEPS:
            patch.u_steps = float_to_int(parse_float());
            continue;
        case TOKEN_V_STEPS:
            patch.v_steps = float_to_int(parse_float());
            continue;
        default:
            tokens().unget_token();
            if (starts_float(id)) parse_old_patch_parameters(patch);
            return;
        }
    }
}

// "bicubic_patch" "{" parameters, the 16 control points row by row, the
// object modifiers, "}". The current token is the keyword.
ObjectPtr SceneReader::parse_bicubic_patch() {
    open_brace();
    if (ObjectPtr copy = parse_identifier_shortcut()) return copy;

    std::unique_ptr<BicubicPatch> patch = create_bicubic_patch();
    patch->debug_host = options.debug ? &reporter.reporting_host() : nullptr;
    parse_patch_parameters(*patch);

    if (patch->patch_type > 1) {
        patch->patch_type = 1;
        warning("Patch type no longer supported. Using type 1.", 0.0);
    }
    if (patch->patch_type < 0) parse_error("Undefined bicubic patch type");

    optional_comma();
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            if (i > 0 || j > 0) optional_comma();
            patch->control_points[i][j] = parse_vector();
        }

    setup_bicubic_patch(*patch);
    parse_object_modifiers(*patch);
    return patch;
}

}  // namespace orv
