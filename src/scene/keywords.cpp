#include "scene/keywords.h"

#include <array>
#include <string>
#include <unordered_map>

namespace orv {
namespace {

// The keyword table in its fixed order: reserved words, the names of the
// identifier kinds and constants, and punctuation.
constexpr std::array<KeywordEntry, KEYWORD_TABLE_SIZE> KEYWORDS = {{
    {TOKEN_ADAPTIVE, "adaptive"},
    {TOKEN_AGATE, "agate"},
    {TOKEN_AGATE_TURB, "agate_turb"},
    {TOKEN_ALL, "all"},
    {TOKEN_ALPHA, "alpha"},
    {TOKEN_AMBIENT, "ambient"},
    {TOKEN_AMPERSAND, "&"},
    {TOKEN_AREA_LIGHT, "area_light"},
    {TOKEN_AT, "@"},
    {TOKEN_BACKGROUND, "background"},
    {TOKEN_BACK_QUOTE, "`"},
    {TOKEN_BACKSLASH, "\\"},
    {TOKEN_BAR, "|"},
    {TOKEN_BICUBIC_PATCH, "bicubic_patch"},
    {TOKEN_BLOB, "blob"},
    {TOKEN_BLUE, "blue"},
    {TOKEN_BOUNDED_BY, "bounded_by"},
    {TOKEN_BOX, "box"},
    {TOKEN_BOZO, "bozo"},
    {TOKEN_BRICK, "brick"},
    {TOKEN_BRILLIANCE, "brilliance"},
    {TOKEN_BUMPS, "bumps"},
    {TOKEN_BUMPY1, "bumpy1"},
    {TOKEN_BUMPY2, "bumpy2"},
    {TOKEN_BUMPY3, "bumpy3"},
    {TOKEN_BUMP_MAP, "bump_map"},
    {TOKEN_BUMP_SIZE, "bump_size"},
    {TOKEN_CAMERA_ID, "camera identifier"},
    {TOKEN_CAMERA, "camera"},
    {TOKEN_CHECKER, "checker"},
    {TOKEN_CLIPPED_BY, "clipped_by"},
    {TOKEN_CLOCK, "clock"},
    {TOKEN_COLON, ":"},
    {TOKEN_COLOUR_ID, "colour identifier"},
    {TOKEN_COLOUR_MAP_ID, "colour map identifier"},
    {TOKEN_COLOUR_MAP, "color_map"},
    {TOKEN_COLOUR_MAP, "colour_map"},
    {TOKEN_COLOUR, "color"},
    {TOKEN_COLOUR, "colour"},
    {TOKEN_COMMA, ","},
    {TOKEN_COMPONENT, "component"},
    {TOKEN_COMPOSITE, "composite"},
    {TOKEN_CONE, "cone"},
    {TOKEN_CRAND, "crand"},
    {TOKEN_CUBIC, "cubic"},
    {TOKEN_CYLINDER, "cylinder"},
    {TOKEN_DASH, "-"},
    {TOKEN_DECLARE, "declare"},
    {TOKEN_DEFAULT, "default"},
    {TOKEN_DENTS, "dents"},
    {TOKEN_DIFFERENCE, "difference"},
    {TOKEN_DIFFUSE, "diffuse"},
    {TOKEN_DIRECTION, "direction"},
    {TOKEN_DISC, "disc"},
    {TOKEN_DISTANCE, "distance"},
    {TOKEN_DOLLAR, "$"},
    {TOKEN_DUMP, "dump"},
    {TOKEN_END_OF_FILE, "End of File"},
    {TOKEN_EQUALS, "="},
    {TOKEN_EXCLAMATION, "!"},
    {TOKEN_FALLOFF, "falloff"},
    {TOKEN_FILTER, "filter"},
    {TOKEN_FINISH_ID, "finish identifier"},
    {TOKEN_FINISH, "finish"},
    {TOKEN_FLATNESS, "flatness"},
    {TOKEN_FLOAT_ID, "float identifier"},
    {TOKEN_FLOAT, "float constant"},
    {TOKEN_FOG, "fog"},
    {TOKEN_FREQUENCY, "frequency"},
    {TOKEN_GIF, "gif"},
    {TOKEN_GRADIENT, "gradient"},
    {TOKEN_GRANITE, "granite"},
    {TOKEN_GREEN, "green"},
    {TOKEN_HASH, "#"},
    {TOKEN_HAT, "^"},
    {TOKEN_HEIGHT_FIELD, "height_field"},
    {TOKEN_HEXAGON, "hexagon"},
    {TOKEN_UNDECLARED_ID, "undeclared identifier"},
    {TOKEN_IFF, "iff"},
    {TOKEN_IMAGE_MAP, "image_map"},
    {TOKEN_INCLUDE, "include"},
    {TOKEN_INTERPOLATE, "interpolate"},
    {TOKEN_INTERSECTION, "intersection"},
    {TOKEN_INVERSE, "inverse"},
    {TOKEN_IOR, "ior"},
    {TOKEN_JITTER, "jitter"},
    {TOKEN_LAMBDA, "lambda"},
    {TOKEN_LEFT_ANGLE, "<"},
    {TOKEN_LEFT_CURLY, "{"},
    {TOKEN_LEFT_PAREN, "("},
    {TOKEN_LEFT_SQUARE, "["},
    {TOKEN_LEOPARD, "leopard"},
    {TOKEN_LIGHT_SOURCE, "light_source"},
    {TOKEN_LOCATION, "location"},
    {TOKEN_LOOKS_LIKE, "looks_like"},
    {TOKEN_LOOK_AT, "look_at"},
    {TOKEN_MANDEL, "mandel"},
    {TOKEN_MAP_TYPE, "map_type"},
    {TOKEN_MARBLE, "marble"},
    {TOKEN_MATERIAL_MAP, "material_map"},
    {TOKEN_MAX_INTERSECTIONS, "max_intersections"},
    {TOKEN_MAX_TRACE_LEVEL, "max_trace_level"},
    {TOKEN_MERGE, "merge"},
    {TOKEN_METALLIC, "metallic"},
    {TOKEN_MORTAR, "mortar"},
    {TOKEN_NO_SHADOW, "no_shadow"},
    {TOKEN_OBJECT_ID, "object identifier"},
    {TOKEN_OBJECT, "object"},
    {TOKEN_OCTAVES, "octaves"},
    {TOKEN_OMEGA, "omega"},
    {TOKEN_ONCE, "once"},
    {TOKEN_ONION, "onion"},
    {TOKEN_OPEN, "open"},
    {TOKEN_PAINTED1, "painted1"},
    {TOKEN_PAINTED2, "painted2"},
    {TOKEN_PAINTED3, "painted3"},
    {TOKEN_PERCENT, "%"},
    {TOKEN_PHASE, "phase"},
    {TOKEN_PHONG_SIZE, "phong_size"},
    {TOKEN_PHONG, "phong"},
    {TOKEN_PIGMENT_ID, "pigment identifier"},
    {TOKEN_PIGMENT, "pigment"},
    {TOKEN_PLANE, "plane"},
    {TOKEN_PLUS, "+"},
    {TOKEN_PNG, "png"},
    {TOKEN_POINT_AT, "point_at"},
    {TOKEN_POLY, "poly"},
    {TOKEN_POT, "pot"},
    {TOKEN_QUADRIC, "quadric"},
    {TOKEN_QUARTIC, "quartic"},
    {TOKEN_QUESTION, "?"},
    {TOKEN_QUICK_COLOUR, "quick_color"},
    {TOKEN_QUICK_COLOUR, "quick_colour"},
    {TOKEN_RADIAL, "radial"},
    {TOKEN_RADIUS, "radius"},
    {TOKEN_RAW, "raw"},
    {TOKEN_RED, "red"},
    {TOKEN_REFLECTION, "reflection"},
    {TOKEN_REFRACTION, "refraction"},
    {TOKEN_RGBF, "rgbf"},
    {TOKEN_RGB, "rgb"},
    {TOKEN_RIGHT_ANGLE, ">"},
    {TOKEN_RIGHT_CURLY, "}"},
    {TOKEN_RIGHT_PAREN, ")"},
    {TOKEN_RIGHT_SQUARE, "]"},
    {TOKEN_RIGHT, "right"},
    {TOKEN_RIPPLES, "ripples"},
    {TOKEN_ROTATE, "rotate"},
    {TOKEN_ROUGHNESS, "roughness"},
    {TOKEN_SCALE, "scale"},
    {TOKEN_SEMI_COLON, ";"},
    {TOKEN_SINGLE_QUOTE, "'"},
    {TOKEN_SKY, "sky"},
    {TOKEN_SLASH, "/"},
    {TOKEN_SMOOTH, "smooth"},
    {TOKEN_SMOOTH_TRIANGLE, "smooth_triangle"},
    {TOKEN_SPECULAR, "specular"},
    {TOKEN_SPHERE, "sphere"},
    {TOKEN_SPOTLIGHT, "spotlight"},
    {TOKEN_SPOTTED, "spotted"},
    {TOKEN_STAR, "*"},
    {TOKEN_STRING, "string"},
    {TOKEN_STURM, "sturm"},
    {TOKEN_TEXTURE_ID, "texture identifier"},
    {TOKEN_TEXTURE, "texture"},
    {TOKEN_TGA, "tga"},
    {TOKEN_THRESHOLD, "threshold"},
    {TOKEN_TIGHTNESS, "tightness"},
    {TOKEN_TILDE, "~"},
    {TOKEN_TILE2, "tile2"},
    {TOKEN_TILES, "tiles"},
    {TOKEN_NORMAL_ID, "normal identifier"},
    {TOKEN_NORMAL, "normal"},
    {TOKEN_TORUS, "torus"},
    {TOKEN_TRACK, "track"},
    {TOKEN_TRANSFORM_ID, "transform identifier"},
    {TOKEN_TRANSFORM, "transform"},
    {TOKEN_TRANSLATE, "translate"},
    {TOKEN_TRIANGLE, "triangle"},
    {TOKEN_TURBULENCE, "turbulence"},
    {TOKEN_TYPE, "type"},
    {TOKEN_UNION, "union"},
    {TOKEN_UP, "up"},
    {TOKEN_USE_COLOUR, "use_color"},
    {TOKEN_USE_COLOUR, "use_colour"},
    {TOKEN_USE_INDEX, "use_index"},
    {TOKEN_U_STEPS, "u_steps"},
    {TOKEN_VECTOR_ID, "vector identifier"},
    {TOKEN_VERSION, "version"},
    {TOKEN_V_STEPS, "v_steps"},
    {TOKEN_WATER_LEVEL, "water_level"},
    {TOKEN_WAVES, "waves"},
    {TOKEN_WOOD, "wood"},
    {TOKEN_WRINKLES, "wrinkles"},
    {TOKEN_X, "x"},
    {TOKEN_Y, "y"},
    {TOKEN_Z, "z"},
}};

// Lookup structures built once from the table; read-only afterwards. Each
// word maps to the first entry of the table that has it, so a hash lookup
// gives the same answer as a scan in table order.
struct KeywordIndex {
    std::array<const char*, KEYWORD_TABLE_SIZE> names{};
    std::unordered_map<std::string_view, int, WordHash> exact;
    std::array<std::string, KEYWORD_TABLE_SIZE> folded_words;
    std::unordered_map<std::string_view, int, WordHash> folded;

    // Fills all the lookups in one pass over the table. Ids serve as array indices without a
    // check, so each id in the table must lie between 0 and KEYWORD_TABLE_SIZE - 1.
    KeywordIndex() {
        // An id that no entry uses keeps an empty string instead of a null pointer.
        names.fill("");
        std::array<bool, KEYWORD_TABLE_SIZE> named{};
        for (size_t i = 0; i < KEYWORDS.size(); ++i) {
            const KeywordEntry& e = KEYWORDS[i];
            // The first spelling becomes the name of the id. "color" stands before "colour" in the
            // table, so TOKEN_COLOUR is named "color"; swapping the two rows would change that
            // name.
            if (!named[e.id]) {
                named[e.id] = true;
                names[e.id] = e.word;
            }
            // emplace leaves an existing key alone, which is what makes the first entry win.
            // Assigning through operator[] would let the last one win.
            exact.emplace(e.word, e.id);
            // A reference to the slot in the array, not a local string, because the map key made
            // below must outlive this loop.
            std::string& key = folded_words[i];
            key = e.word;
            // Folding has to be finished before the emplace: the map hashes the characters the
            // view shows at that moment, and a later change to them would make the entry
            // unfindable.
            for (char& c : key) c = fold_letter(c);
            folded.emplace(key, e.id);
        }
    }
};

const KeywordIndex& keyword_index() {
    // Built on the first call, exactly once even when several threads arrive together, and kept
    // until the program exits.
    static const KeywordIndex index;
    return index;
}

}  // namespace

// Gives the entries in table order, with both spellings of a shared id. The span views static
// storage and does not cause the index to be built.
std::span<const KeywordEntry> keyword_table() { return KEYWORDS; }

const char* token_name(int id) {
    // Keeps the array access in range; a -1 from a failed find_keyword therefore yields an empty
    // string. Ids in range can yield one too: four pairs of spellings share an id, so there are
    // fewer distinct ids than slots.
    if (id < 0 || id >= KEYWORD_TABLE_SIZE) return "";
    return keyword_index().names[id];
}

// Returns the token id, or -1 when the text is no table word. Descriptive names such as "float
// constant" are in the table as well, so they match like any reserved word.
int find_keyword(std::string_view text, bool ignore_case) {
    const KeywordIndex& index = keyword_index();
    if (!ignore_case) {
        auto it = index.exact.find(text);
        return it == index.exact.end() ? -1 : it->second;
    }
    // The longest entry is "colour map identifier"; nothing longer can match.
    constexpr size_t LONGEST = 24;
    // This test must come before the copy, because the buffer holds 24 characters. A text of 25 is
    // refused here, while one of 22 to 24 is folded, looked up and not found.
    if (text.size() > LONGEST) return -1;
    char buffer[LONGEST];
    // The text is folded with the same function as the stored words, so both sides of the
    // comparison agree. The stack buffer avoids allocating a string for each lookup.
    for (size_t i = 0; i < text.size(); ++i) buffer[i] = fold_letter(text[i]);
    // The length is passed explicitly because the buffer has no terminator. An empty text gives an
    // empty view, which matches no entry and ends as -1.
    auto it = index.folded.find(std::string_view(buffer, text.size()));
    return it == index.folded.end() ? -1 : it->second;
}

}  // namespace orv
