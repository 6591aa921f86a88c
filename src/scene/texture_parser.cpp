#include "scene/scene_reader.h"

#include <array>
#include <string_view>

#include "scene/diagnostics.h"
#include "scene/expressions.h"
#include "scene/keywords.h"
#include "scene/map_parser.h"
#include "scene/parser.h"
#include "scene/symbols.h"
#include "scene/tokenizer.h"
#include "texture/normal_patterns.h"
#include "texture/pigment_patterns.h"

namespace orv {

// Reading tokens

static int pigment_octaves(double v) {
    int n = float_to_int(v);
    if (n <= 0) return 1;
    if (n > 10) return 10;
    return n;
}

void SceneReader::read_turbulence(Vector3& turbulence, PatternFlags& flags) {
    parse_vector_expression(turbulence);
    if (turbulence.x != 0.0 || turbulence.y != 0.0 || turbulence.z != 0.0) flags |= PatternFlag::has_turbulence;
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

// The pattern rows keyword tokens name, looked up once by each keyword's
// word: a pattern's keyword token is all the parser needs to know of it.
template <class Row, const Row* (*find)(std::string_view)>
struct RowsByToken {
    std::array<const Row*, KEYWORD_TABLE_SIZE> rows{};
    RowsByToken() {
        for (int id = 0; id < KEYWORD_TABLE_SIZE; ++id) rows[static_cast<size_t>(id)] = find(token_name(id));
    }
    const Row* operator()(int id) const {
        return id >= 0 && id < KEYWORD_TABLE_SIZE ? rows[static_cast<size_t>(id)] : nullptr;
    }
};

// The row of a pigment pattern keyword (colours aside), or null.
static const PigmentPatternRow* pigment_keyword_row(int id) {
    static const RowsByToken<PigmentPatternRow, find_pigment_pattern> rows;
    return rows(id);
}

// The row of a normal pattern keyword, or null.
static const NormalPatternRow* normal_keyword_row(int id) {
    static const RowsByToken<NormalPatternRow, find_normal_pattern> rows;
    return rows(id);
}

// A colour start (the token already read) makes the pigment a plain colour.
void SceneReader::read_colour_pigment(Pigment& pigment, int id) {
    if (id != TOKEN_COLOUR) unget_token();
    Colour c = parse_colour();
    pigment.type = PigmentType::colour;
    pigment.colour = c;
    pigment.quick_colour = c;
}

// A pigment pattern keyword (already read) with what its row says follows it.
void SceneReader::read_pigment_pattern(Pigment& pigment, const PigmentPatternRow& pattern) {
    pigment.type = pattern.type;
    switch (pattern.argument) {
        case PatternArgument::colour_list:
            pigment.colour_map = parse_colour_list(pattern.colour_list_size);
            break;
        case PatternArgument::vector:
            pigment.gradient = parse_vector();
            break;
        case PatternArgument::iterations:
            pigment.iterations = float_to_int(parse_float());
            break;
        case PatternArgument::picture:
            parse_image_map(pigment);
            break;
        case PatternArgument::further_pattern:
            // A further pattern keyword may follow and replaces it.
            for (;;) {
                const Token& t = next_token();
                const PigmentPatternRow* further = pigment_keyword_row(t.id);
                if (further && further->argument == PatternArgument::further_pattern) continue;
                if (is_colour_start(t.id))
                    read_colour_pigment(pigment, t.id);
                else if (further)
                    read_pigment_pattern(pigment, *further);
                else
                    unget_token();
                break;
            }
            break;
        case PatternArgument::none:
            break;
    }
}

// A colour map replaces the pigment's map; patterns that take their
// colours elsewhere ignore it.
void SceneReader::read_colour_map(Pigment& pigment) {
    if (!pigment_pattern(pigment.type).takes_colour_map)
        warning("Cannot use color map with this pigment type", 1.5);
    pigment.colour_map = parse_colour_map();
}

void SceneReader::read_normal_pattern(NormalModifier& normal, const NormalPatternRow& pattern) {
    if (pattern.picture) {
        parse_bump_map(normal);
        return;
    }
    normal.type = pattern.type;
    normal.amount = parse_float();
}

void SceneReader::read_normal_wave_item(NormalModifier& normal, int id) {
    const bool waves = normal_pattern(normal.type).takes_wave_parameters;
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
            if (list->kind != TextureKind::plain) return;
            continue;
        }
        if (read_texture_transform(list, id)) continue;

        // The flat syntax: pigment items.
        if (!list->pigment) texture()->pigment = create_pigment();
        auto pigment = [&texture]() -> Pigment& { return *texture()->pigment; };
        if (const PigmentPatternRow* pattern = pigment_keyword_row(id)) {
            statement_warning(id, TOKEN_PIGMENT);
            read_pigment_pattern(pigment(), *pattern);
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
        const NormalPatternRow* normal_pattern_row = normal_keyword_row(id);
        if (normal_pattern_row || id == TOKEN_FREQUENCY || id == TOKEN_PHASE) {
            statement_warning(id, TOKEN_NORMAL);
            if (!list->normal) texture()->normal = copy_of_default_normal();
            if (normal_pattern_row)
                read_normal_pattern(*texture()->normal, *normal_pattern_row);
            else
                read_normal_wave_item(*texture()->normal, id);
            continue;
        }

        unget_token();
        break;
    }

    // Outside "default" every texture needs a pigment pattern.
    if (!in_default_statement() && language_version() >= 1.5 &&
        (!list->pigment || list->pigment->type == PigmentType::none))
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
    if (list->kind == TextureKind::plain) read_plain_texture_items(list);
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
    const PigmentPatternRow* pattern = pigment_keyword_row(t.id);
    if (is_colour_start(t.id))
        read_colour_pigment(*pigment, t.id);
    else if (pattern)
        read_pigment_pattern(*pigment, *pattern);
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
                if (!in_default_statement() && pigment->type != PigmentType::agate)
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
    if (!in_default_statement() && pigment->type == PigmentType::none)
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
    if (const NormalPatternRow* pattern = normal_keyword_row(t.id)) {
        read_normal_pattern(*normal, *pattern);
    } else if (!in_default_statement() && normal->type == NormalType::none) {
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
