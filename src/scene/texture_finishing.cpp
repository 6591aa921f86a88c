#include "scene/texture_finishing.h"

namespace orv {

int post_process_textures(Diagnostics& diagnostics, TexturePtr& list) {
    int defaulted = 0;
    for (TexturePtr* link = &list; *link;) {
        Texture& node = own_texture(*link);
        switch (node.kind) {
            case TextureKind::plain:
                if (post_process_pigment(diagnostics, node.pigment.get())) ++defaulted;
                post_process_normal(diagnostics, node.normal.get());
                break;
            case TextureKind::tiles:
                defaulted += post_process_textures(diagnostics, node.tile1);
                defaulted += post_process_textures(diagnostics, node.tile2);
                break;
            case TextureKind::material:
                for (TexturePtr* m = &node.materials; *m; m = &own_texture(*m).next_material)
                    defaulted += post_process_textures(diagnostics, *m);
                break;
            default:
                break;
        }
        link = &node.next_layer;
    }
    return defaulted;
}

void warn_missing_pigment_type(Diagnostics& diagnostics) { diagnostics.warning("No pigment type given", 1.5); }

bool post_process_pigment(Diagnostics& diagnostics, Pigment* pigment) {
    if (!pigment) diagnostics.parse_error("Missing pigment");
    if (pigment->flags & PatternFlag::finished) return false;

    const bool defaulted = pigment->type == PigmentType::none;
    if (defaulted) {
        pigment->type = PigmentType::colour;
        pigment->colour = Colour();
        warn_missing_pigment_type(diagnostics);
    }
    pigment->flags |= PatternFlag::finished;

    // A plain colour is the same everywhere: pattern space means nothing to it.
    if (pigment->type == PigmentType::colour) {
        pigment->transform.reset();
        pigment->turbulence = Vector3();
    }
    if (!pigment->colour_map) pigment->colour_map = builtin_colour_map(pigment->type);
    return defaulted;
}

void post_process_normal(Diagnostics& diagnostics, NormalModifier* normal) {
    if (!normal) return;
    if (normal->type == NormalType::none) diagnostics.parse_error("No normal type given");
    normal->flags |= PatternFlag::finished;
}

}  // namespace orv
