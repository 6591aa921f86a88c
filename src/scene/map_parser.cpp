#include "scene/scene_reader.h"
#include "scene/map_parser.h"

#include <cmath>
#include <string>
#include <vector>

#include "scene/diagnostics.h"
#include "scene/expressions.h"
#include "scene/keywords.h"
#include "scene/parser.h"
#include "scene/tokenizer.h"

namespace orv {

// A filter amount as a palette entry's filter: trunc(amount x 255), kept
// within the entry's range.
static uint16_t filter_entry(double amount) {
    const double v = std::trunc(amount * 255.0);
    if (!(v > 0.0)) return 0;
    if (v > 65535.0) return 65535;
    return static_cast<uint16_t>(v);
}

// The mapping options shared by image, bump and material maps; false for
// any other token.
bool SceneReader::read_mapping_option(Image& image, int id) {
    switch (id) {
        case TOKEN_INTERPOLATE: image.interpolate = float_to_int(parse_float()); return true;
        case TOKEN_MAP_TYPE: image.map_type = float_to_int(parse_float()); return true;
        case TOKEN_ONCE: image.once = 1; return true;
        default: return false;
    }
}

static bool read_colour_choice(Image& image, int id) {
    switch (id) {
        case TOKEN_USE_COLOUR: image.use_colour = 1; return true;
        case TOKEN_USE_INDEX: image.use_colour = 0; return true;
        default: return false;
    }
}

// "filter" all amount, or "filter" register, amount.
void SceneReader::read_filter(Image& image) {
    if (next_token().id == TOKEN_ALL) {
        const uint16_t f = filter_entry(parse_float());
        for (ImageColour& c : image.colour_map) c.filter = f;
        return;
    }
    unget_token();
    const double i = parse_float();
    if (!image.has_palette()) parse_error("Can't apply FILTER to a non colour-mapped image\n");
    const double reg = std::trunc(i + 0.01);
    if (!(reg >= 0.0 && reg < image.colour_map_size && reg < static_cast<double>(image.colour_map.size())))
        parse_error("FILTER colour register value out of range.\n");
    optional_comma();
    image.colour_map[static_cast<size_t>(reg)].filter = filter_entry(parse_float());
}

ImagePtr SceneReader::parse_map_file(const MapFileTypes& allowed) {
    ImagePtr image = create_image();

    if (allowed.orientation) {
        while (starts_float_or_vector(next_token().id)) {
            unget_token();
            warning("Should use map_type keyword and/or eliminate orientation.", 1.5);
            const FloatOrVector value = parse_float_or_vector();
            if (value.is_vector)
                image->gradient = value.vector;
            else
                image->map_type = float_to_int(value.value());
        }
        unget_token();
    }

    const PictureReaders& readers = pictures;
    PictureType type;
    PictureReader reader;
    switch (next_token().id) {
        case TOKEN_GIF: type = PictureType::gif; reader = readers.gif; break;
        case TOKEN_POT: type = PictureType::pot; reader = readers.gif; break;
        case TOKEN_DUMP: type = PictureType::dump; reader = readers.dump; break;
        case TOKEN_IFF: type = PictureType::iff; reader = readers.iff; break;
        case TOKEN_TGA: type = PictureType::tga; reader = readers.tga; break;
        case TOKEN_PNG: type = PictureType::png; reader = readers.png; break;
        default: expected_text("map file spec");
    }
    image->file_type = type;
    const Token& name = next_token();
    if (name.id != TOKEN_STRING) expected_token(TOKEN_STRING);
    if (!reader) parse_error("Picture files cannot be read outside a run\n");
    // A reader's failure names the position of the clause and the picture.
    const std::string picture(name.text);
    const char* const file_name = name.file_name;
    const int line = name.line;
    const int column = name.column;
    try {
        reader(*image, picture, picture_access);
    } catch (const RunFailure& failure) {
        if (failure.kind == RunFailure::Kind::picture_message || failure.kind == RunFailure::Kind::picture_error_text)
            picture_error_header(file_name, line, column, picture);
        throw;
    }
    if (!(allowed.types & type)) parse_error("File type not supported here");
    return image;
}

void SceneReader::parse_image_map(Pigment& pigment) {
    pigment.type = PigmentType::image_map;
    open_brace();
    pigment.image = parse_map_file(MAP_FILE_TYPES);
    Image& image = *pigment.image;
    image.use_colour = 1;
    for (;;) {
        const int id = next_token().id;
        if (read_mapping_option(image, id) || read_colour_choice(image, id)) continue;
        if (id == TOKEN_ALPHA) {
            warning("Keyword ALPHA discontinued.  Use FILTER instead.", 1.55);
            read_filter(image);
            continue;
        }
        if (id == TOKEN_FILTER) {
            read_filter(image);
            continue;
        }
        unget_token();
        break;
    }
    close_brace();
}

void SceneReader::parse_bump_map(NormalModifier& normal) {
    normal.type = NormalType::bump_map;
    open_brace();
    normal.image = parse_map_file(MAP_FILE_TYPES);
    Image& image = *normal.image;
    image.use_colour = 1;
    for (;;) {
        const int id = next_token().id;
        if (id == TOKEN_BUMP_SIZE) {
            normal.amount = parse_float();
            continue;
        }
        if (read_mapping_option(image, id) || read_colour_choice(image, id)) continue;
        unget_token();
        break;
    }
    close_brace();
}

TexturePtr SceneReader::parse_material_map() {
    open_brace();
    NewTexturePtr material = create_material_texture();
    ImagePtr image = parse_map_file(MAP_FILE_TYPES);
    image->use_colour = 0;  // the palette index chooses
    while (read_mapping_option(*image, next_token().id)) {
    }
    material->material_image = image;
    if (tokenizer.token().id != TOKEN_TEXTURE) expected_token(TOKEN_TEXTURE);
    std::vector<TexturePtr> textures;
    do {
        textures.push_back(parse_texture());
    } while (next_token().id == TOKEN_TEXTURE);
    unget_token();
    close_brace();

    // Chained through next_material, in the written order.
    TexturePtr chain;
    for (auto t = textures.rbegin(); t != textures.rend(); ++t) {
        own_texture(*t).next_material = chain;
        chain = *t;
    }
    material->materials = chain;
    material->material_count = static_cast<int>(textures.size());
    return material;
}

}  // namespace orv
