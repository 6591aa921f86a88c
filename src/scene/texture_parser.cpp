#include "scene/scene_reader.h"

#include "scene/diagnostics.h"
#include "scene/expressions.h"
#include "scene/keywords.h"
#include "scene/map_parser.h"
#include "scene/parser.h"
#include "scene/symbols.h"
#include "scene/tokenizer.h"

namespace orv {

// Reading tokens

static int pigment_octaves(double v) {
    int n = float_to_int(v);
    if (n <= 0) return 1;
    if (n > 10) return 10;
    return n;
}

void SceneReader::read_turbulence(Vector3& turbulence, int& flags) {
    parse_vector_expression(turbulence);
    if (turbulence.x != 0.0 || turbulence.y != 0.0 || turbulence.z != 0.0) flags |= HAS_TURBULENCE;
}

// Pattern keywords

static bool is_colour_start(int id) {
    switch (id) {
        case TOKEN_COLOUR:
        case TOKEN_RGB:
        case TOKEN_RGBF:
        case TOKEN_RED:
        case TOKEN_GREEN:
        case TOKEN_BLUE:
        case TOKEN_FILTER:
        case TOKEN_ALPHA:
        case TOKEN_COLOUR_ID:
            return true;
        default:
            return false;
    }
}

// The pattern code of a pigment pattern keyword (colours aside), or -1.
static int pigment_keyword_type(int id) {
    switch (id) {
        case TOKEN_AGATE: return AGATE_PATTERN;
        case TOKEN_BOZO: return BOZO_PATTERN;
        case TOKEN_CHECKER: return CHECKER_PATTERN;
        case TOKEN_GRADIENT: return GRADIENT_PATTERN;
        case TOKEN_GRANITE: return GRANITE_PATTERN;
        case TOKEN_HEXAGON: return HEXAGON_PATTERN;
        case TOKEN_IMAGE_MAP: return IMAGE_MAP_PATTERN;
        case TOKEN_LEOPARD: return LEOPARD_PATTERN;
        case TOKEN_MANDEL: return MANDEL_PATTERN;
        case TOKEN_MARBLE: return MARBLE_PATTERN;
        case TOKEN_ONION: return ONION_PATTERN;
        case TOKEN_PAINTED1: return PAINTED1_PATTERN;
        case TOKEN_PAINTED2: return PAINTED2_PATTERN;
        case TOKEN_PAINTED3: return PAINTED3_PATTERN;
        case TOKEN_RADIAL: return RADIAL_PATTERN;
        case TOKEN_SPOTTED: return SPOTTED_PATTERN;
        case TOKEN_WOOD: return WOOD_PATTERN;
        default: return -1;
    }
}

static int normal_keyword_type(int id) {
    switch (id) {
        case TOKEN_WAVES: return WAVES_NORMAL;
        case TOKEN_RIPPLES: return RIPPLES_NORMAL;
        case TOKEN_WRINKLES: return WRINKLES_NORMAL;
        case TOKEN_BUMPS: return BUMPS_NORMAL;
        case TOKEN_DENTS: return DENTS_NORMAL;
        case TOKEN_BUMPY1: return BUMPY1_NORMAL;
        case TOKEN_BUMPY2: return BUMPY2_NORMAL;
        case TOKEN_BUMPY3: return BUMPY3_NORMAL;
        case TOKEN_BUMP_MAP: return BUMP_MAP_NORMAL;
        default: return -1;
    }
}

// A colour start (the token already read) makes the pigment a plain colour.
void SceneReader::read_colour_pigment(Pigment& pigment, int id) {
    if (id != TOKEN_COLOUR) unget_token();
    Colour c = parse_colour();
    pigment.type = COLOUR_PATTERN;
    pigment.colour = c;
    pigment.quick_colour = c;
}

// A pigment pattern keyword (already read) with what follows it.
void SceneReader::read_pigment_pattern(Pigment& pigment, int type) {
    pigment.type = type;
    switch (type) {
        case CHECKER_PATTERN:
            pigment.colour_map = parse_colour_list(2);
            break;
        case HEXAGON_PATTERN:
            pigment.colour_map = parse_colour_list(3);
            break;
        case GRADIENT_PATTERN:
            pigment.gradient = parse_vector();
            break;
        case MANDEL_PATTERN:
            pigment.iterations = float_to_int(parse_float());
            break;
        case IMAGE_MAP_PATTERN:
            parse_image_map(pigment);
            break;
        case RADIAL_PATTERN:
            // A further pattern keyword may follow and replaces it.
            for (;;) {
                const Token& t = next_token();
                int further = pigment_keyword_type(t.id);
                if (further == RADIAL_PATTERN) continue;
                if (is_colour_start(t.id))
                    read_colour_pigment(pigment, t.id);
                else if (further >= 0)
                    read_pigment_pattern(pigment, further);
                else
                    unget_token();
                break;
            }
            break;
        default:
            break;
    }
}

// A colour map replaces the pigment's map; patterns that take their
// colours elsewhere ignore it.
void SceneReader::read_colour_map(Pigment& pigment) {
    if (pigment.type == CHECKER_PATTERN || pigment.type == HEXAGON_PATTERN || pigment.type == COLOUR_PATTERN ||
        pigment.type == IMAGE_MAP_PATTERN)
        warning("Cannot use color map with this pigment type", 1.5);
    pigment.colour_map = parse_colour_map();
}

void SceneReader::read_normal_pattern(NormalModifier& normal, int type) {
    if (type == BUMP_MAP_NORMAL) {
        parse_bump_map(normal);
        return;
    }
    normal.type = type;
    normal.amount = parse_float();
}

void SceneReader::read_normal_wave_item(NormalModifier& normal, int id) {
    bool waves = normal.type == WAVES_NORMAL || normal.type == RIPPLES_NORMAL;
    if (id == TOKEN_FREQUENCY) {
        if (!waves) warning("Cannot use frequency with this normal", 1.5);
        normal.frequency = parse_float();
    } else {
        if (!waves) warning("Cannot use phase with this normal", 1.5);
        normal.phase = parse_float();
    }
}

// The finish items shared by "finish" blocks and the flat texture syntax.
bool SceneReader::read_finish_item(Finish& finish, int id) {
    switch (id) {
        case TOKEN_AMBIENT: finish.ambient = parse_float(); return true;
        case TOKEN_BRILLIANCE: finish.brilliance = parse_float(); return true;
        case TOKEN_CRAND: finish.crand = parse_float(); return true;
        case TOKEN_DIFFUSE: finish.diffuse = parse_float(); return true;
        case TOKEN_IOR: finish.ior = parse_float(); return true;
        case TOKEN_PHONG: finish.phong = parse_float(); return true;
        case TOKEN_PHONG_SIZE: finish.phong_size = parse_float(); return true;
        case TOKEN_REFLECTION: finish.reflection = parse_float(); return true;
        case TOKEN_REFRACTION: finish.refraction = parse_float(); return true;
        case TOKEN_SPECULAR: finish.specular = parse_float(); return true;
        case TOKEN_ROUGHNESS: finish.inverse_roughness = 1.0 / parse_float(); return true;
        case TOKEN_METALLIC: finish.metallic = 1; return true;
        default: return false;
    }
}

NormalPtr SceneReader::copy_of_default_normal() {
    NormalPtr normal = copy_normal(default_texture()->normal.get());
    return normal ? std::move(normal) : create_normal();
}

// Transformations of a whole texture list; false for any other token.
bool SceneReader::read_texture_transform(TexturePtr& list, int id) {
    switch (id) {
        case TOKEN_TRANSLATE: translate_textures(list, parse_vector()); return true;
        case TOKEN_ROTATE: rotate_textures(list, parse_vector()); return true;
        case TOKEN_SCALE: scale_textures(list, parse_scale_vector()); return true;
        case TOKEN_TRANSFORM: transform_textures(list, parse_transform_identifier()); return true;
        default: return false;
    }
}

// Items of a plain texture, block and flat syntax. They modify the list's
// first texture, which the list makes its own at the first change (a declared
// texture used as it is stays shared).
void SceneReader::read_plain_texture_items(TexturePtr& list) {
    auto texture = [&list]() -> Texture* { return &own_texture(list); };
    for (;;) {
        const Token& t = next_token();
        if (t.id == TOKEN_FINISH_ID) {
            texture()->finish = copy_finish(declared_finish(t));
        } else if (t.id == TOKEN_PIGMENT_ID) {
            texture()->pigment = copy_pigment(declared_pigment(t));
        } else if (t.id == TOKEN_NORMAL_ID) {
            texture()->normal = copy_normal(declared_normal(t));
        } else {
            unget_token();
            break;
        }
    }

    for (;;) {
        const Token& t = next_token();
        const int id = t.id;
        if (id == TOKEN_PIGMENT) {
            parse_pigment(texture()->pigment);
            continue;
        }
        if (id == TOKEN_NORMAL) {
            parse_normal(texture()->normal);
            continue;
        }
        if (id == TOKEN_FINISH) {
            parse_finish(texture()->finish);
            continue;
        }
        if (id == TOKEN_TEXTURE_ID) {
            warning("Texture identifier overwriting previous values.", 0.0);
            list = declared_textures(t);
            if (!list) list = create_default_texture();
            // Pigment, normal and finish items belong to plain textures only;
            // a tiles texture takes just the transformations that follow.
            if (list->kind != PLAIN_TEXTURE) return;
            continue;
        }
        if (read_texture_transform(list, id)) continue;

        // The flat syntax: pigment items.
        if (!list->pigment) texture()->pigment = create_pigment();
        auto pigment = [&texture]() -> Pigment& { return *texture()->pigment; };
        int pattern = pigment_keyword_type(id);
        if (pattern >= 0) {
            statement_warning(id, TOKEN_PIGMENT);
            read_pigment_pattern(pigment(), pattern);
            continue;
        }
        if (is_colour_start(id)) {
            statement_warning(id, TOKEN_PIGMENT);
            read_colour_pigment(pigment(), id);
            continue;
        }
        switch (id) {
            case TOKEN_COLOUR_MAP:
                statement_warning(id, TOKEN_PIGMENT);
                read_colour_map(pigment());
                continue;
            case TOKEN_QUICK_COLOUR:
                statement_warning(id, TOKEN_PIGMENT);
                pigment().quick_colour = parse_colour();
                continue;
            case TOKEN_OCTAVES:
                pigment().octaves = pigment_octaves(parse_float());
                continue;
            case TOKEN_OMEGA:
                pigment().omega = parse_float();
                continue;
            case TOKEN_LAMBDA:
                pigment().lambda = parse_float();
                continue;
            case TOKEN_TURBULENCE:
                read_turbulence(pigment().turbulence, pigment().flags);
                continue;
            default:
                break;
        }

        // Finish items.
        if (!list->finish) texture()->finish = create_finish();
        if (starts_float(id)) {
            unget_token();
            texture()->finish->crand = parse_float();
            warning("Should use crand keyword in finish statement.", 1.5);
            continue;
        }
        switch (id) {
            case TOKEN_AMBIENT:
            case TOKEN_BRILLIANCE:
            case TOKEN_CRAND:
            case TOKEN_DIFFUSE:
            case TOKEN_IOR:
            case TOKEN_METALLIC:
            case TOKEN_PHONG:
            case TOKEN_PHONG_SIZE:
            case TOKEN_REFLECTION:
            case TOKEN_REFRACTION:
            case TOKEN_ROUGHNESS:
            case TOKEN_SPECULAR:
                statement_warning(id, TOKEN_FINISH);
                read_finish_item(*texture()->finish, id);
                continue;
            default:
                break;
        }

        // Normal items.
        int normal_type = normal_keyword_type(id);
        if (normal_type >= 0 || id == TOKEN_FREQUENCY || id == TOKEN_PHASE) {
            statement_warning(id, TOKEN_NORMAL);
            if (!list->normal) texture()->normal = copy_of_default_normal();
            if (normal_type >= 0)
                read_normal_pattern(*texture()->normal, normal_type);
            else
                read_normal_wave_item(*texture()->normal, id);
            continue;
        }

        unget_token();
        break;
    }

    // Outside "default" every texture needs a pigment pattern.
    if (!in_default_statement() && language_version() >= 1.5 &&
        (!list->pigment || list->pigment->type == NO_PATTERN))
        expected_token(TOKEN_PIGMENT_ID);
}

// After "tiles": the texture lists of odd cells, "tile2", those of even cells.
TexturePtr SceneReader::read_tiles() {
    open_brace();
    NewTexturePtr tiles = create_checker_texture();
    // An empty list would leave cells without any texture.
    if (next_token().id != TOKEN_TEXTURE) expected_token(TOKEN_TEXTURE);
    do {
        add_texture_layers(tiles->tile1, parse_texture());
    } while (next_token().id == TOKEN_TEXTURE);
    if (tokenizer.token().id != TOKEN_TILE2) expected_token(TOKEN_TILE2);
    if (next_token().id != TOKEN_TEXTURE) expected_token(TOKEN_TEXTURE);
    do {
        add_texture_layers(tiles->tile2, parse_texture());
    } while (next_token().id == TOKEN_TEXTURE);
    unget_token();
    close_brace();
    return tiles;
}

// Textures

TexturePtr SceneReader::parse_texture() {
    open_brace();
    TexturePtr list;
    const Token& t = next_token();
    switch (t.id) {
        case TOKEN_MATERIAL_MAP:
            list = parse_material_map();
            break;
        case TOKEN_TEXTURE_ID:
            list = declared_textures(t);
            break;
        case TOKEN_TILES:
            list = read_tiles();
            break;
        default:
            unget_token();
            list = default_texture();
            break;
    }
    if (!list) list = create_default_texture();
    if (list->kind == PLAIN_TEXTURE) read_plain_texture_items(list);
    while (read_texture_transform(list, next_token().id)) {
    }
    unget_token();
    close_brace();
    return list;
}

// Pigments

void SceneReader::parse_pigment(PigmentPtr& pigment) {
    open_brace();
    const Token& first = next_token();
    if (first.id == TOKEN_PIGMENT_ID)
        pigment = copy_pigment(declared_pigment(first));
    else
        unget_token();
    if (!pigment) pigment = create_pigment();

    // One pattern token.
    const Token& t = next_token();
    int pattern = pigment_keyword_type(t.id);
    if (is_colour_start(t.id))
        read_colour_pigment(*pigment, t.id);
    else if (pattern >= 0)
        read_pigment_pattern(*pigment, pattern);
    else
        unget_token();

    for (;;) {
        const Token& item = next_token();
        switch (item.id) {
            case TOKEN_COLOUR_MAP:
                read_colour_map(*pigment);
                continue;
            case TOKEN_FREQUENCY:
                pigment->frequency = parse_float();
                continue;
            case TOKEN_LAMBDA:
                pigment->lambda = parse_float();
                continue;
            case TOKEN_OMEGA:
                pigment->omega = parse_float();
                continue;
            case TOKEN_PHASE:
                pigment->phase = parse_float();
                continue;
            case TOKEN_OCTAVES:
                pigment->octaves = pigment_octaves(parse_float());
                continue;
            case TOKEN_QUICK_COLOUR:
                pigment->quick_colour = parse_colour();
                continue;
            case TOKEN_TURBULENCE:
                read_turbulence(pigment->turbulence, pigment->flags);
                continue;
            case TOKEN_AGATE_TURB:
                if (!in_default_statement() && pigment->type != AGATE_PATTERN)
                    warning("Attempt to use agate_turb on non-agate", 1.9);
                pigment->agate_turb = parse_float();
                continue;
            case TOKEN_TRANSLATE:
                translate_pigment(pigment.get(), parse_vector());
                continue;
            case TOKEN_ROTATE:
                rotate_pigment(pigment.get(), parse_vector());
                continue;
            case TOKEN_SCALE:
                scale_pigment(pigment.get(), parse_scale_vector());
                continue;
            case TOKEN_TRANSFORM:
                transform_pigment(pigment.get(), parse_transform_identifier());
                continue;
            default:
                unget_token();
                break;
        }
        break;
    }
    if (!in_default_statement() && pigment->type == NO_PATTERN)
        warning("Pigment type unspecified or not 1st item", 1.7);
    close_brace();
}

// Normals

void SceneReader::parse_normal(NormalPtr& normal) {
    open_brace();
    const Token& first = next_token();
    if (first.id == TOKEN_NORMAL_ID)
        normal = copy_normal(declared_normal(first));
    else
        unget_token();
    if (!normal) normal = copy_of_default_normal();

    const Token& t = next_token();
    int pattern = normal_keyword_type(t.id);
    if (pattern >= 0) {
        read_normal_pattern(*normal, pattern);
    } else if (!in_default_statement() && normal->type == NO_NORMAL) {
        expected_text("normal body");
    } else {
        unget_token();
    }

    for (;;) {
        const Token& item = next_token();
        switch (item.id) {
            case TOKEN_FREQUENCY:
            case TOKEN_PHASE:
                read_normal_wave_item(*normal, item.id);
                continue;
            case TOKEN_LAMBDA:
                normal->lambda = parse_float();
                continue;
            case TOKEN_OMEGA:
                normal->omega = parse_float();
                continue;
            case TOKEN_OCTAVES:
                normal->octaves = float_to_int(parse_float());
                continue;
            case TOKEN_TURBULENCE:
                read_turbulence(normal->turbulence, normal->flags);
                continue;
            case TOKEN_TRANSLATE:
                translate_normal(normal.get(), parse_vector());
                continue;
            case TOKEN_ROTATE:
                rotate_normal(normal.get(), parse_vector());
                continue;
            case TOKEN_SCALE:
                scale_normal(normal.get(), parse_scale_vector());
                continue;
            case TOKEN_TRANSFORM:
                transform_normal(normal.get(), parse_transform_identifier());
                continue;
            default:
                unget_token();
                break;
        }
        break;
    }
    close_brace();
}

// Finishes

void SceneReader::parse_finish(FinishPtr& finish) {
    open_brace();
    const Token& first = next_token();
    if (first.id == TOKEN_FINISH_ID)
        finish = copy_finish(declared_finish(first));
    else
        unget_token();
    if (!finish) finish = create_finish();
    while (read_finish_item(*finish, next_token().id)) {
    }
    unget_token();
    close_brace();
}

}  // namespace orv
