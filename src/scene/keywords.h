#pragma once
// Token ids of the scene language and the keyword table.
//
// The table holds every reserved word plus the names of tokens that are no
// words (punctuation, constants, identifier kinds); messages name a token by
// the first entry with its id. Ids follow the table order, except the four
// words added last (background, open, filter, agate_turb), which sit at
// their alphabetical places in the table but carry the ids 192 to 195. The
// ids 31, 32, 126 and 178 are unused. Identifiers get ids from
// FIRST_IDENTIFIER_ID upward (196 + name index).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace orv {

enum TokenId : int {
    TOKEN_ADAPTIVE = 0,
    TOKEN_AGATE = 1,
    TOKEN_ALL = 2,
    TOKEN_ALPHA = 3,
    TOKEN_AMBIENT = 4,
    TOKEN_AMPERSAND = 5,
    TOKEN_AREA_LIGHT = 6,
    TOKEN_AT = 7,
    TOKEN_BACK_QUOTE = 8,
    TOKEN_BACKSLASH = 9,
    TOKEN_BAR = 10,
    TOKEN_BICUBIC_PATCH = 11,
    TOKEN_BLOB = 12,
    TOKEN_BLUE = 13,
    TOKEN_BOUNDED_BY = 14,
    TOKEN_BOX = 15,
    TOKEN_BOZO = 16,
    TOKEN_BRICK = 17,
    TOKEN_BRILLIANCE = 18,
    TOKEN_BUMPS = 19,
    TOKEN_BUMPY1 = 20,
    TOKEN_BUMPY2 = 21,
    TOKEN_BUMPY3 = 22,
    TOKEN_BUMP_MAP = 23,
    TOKEN_BUMP_SIZE = 24,
    TOKEN_CAMERA_ID = 25,
    TOKEN_CAMERA = 26,
    TOKEN_CHECKER = 27,
    TOKEN_CLIPPED_BY = 28,
    TOKEN_CLOCK = 29,
    TOKEN_COLON = 30,
    TOKEN_COLOUR_ID = 33,
    TOKEN_COLOUR_MAP_ID = 34,
    TOKEN_COLOUR_MAP = 35,
    TOKEN_COLOUR = 36,
    TOKEN_COMMA = 37,
    TOKEN_COMPONENT = 38,
    TOKEN_COMPOSITE = 39,
    TOKEN_CONE = 40,
    TOKEN_CRAND = 41,
    TOKEN_CUBIC = 42,
    TOKEN_CYLINDER = 43,
    TOKEN_DASH = 44,
    TOKEN_DECLARE = 45,
    TOKEN_DEFAULT = 46,
    TOKEN_DENTS = 47,
    TOKEN_DIFFERENCE = 48,
    TOKEN_DIFFUSE = 49,
    TOKEN_DIRECTION = 50,
    TOKEN_DISC = 51,
    TOKEN_DISTANCE = 52,
    TOKEN_DOLLAR = 53,
    TOKEN_DUMP = 54,
    TOKEN_END_OF_FILE = 55,
    TOKEN_EQUALS = 56,
    TOKEN_EXCLAMATION = 57,
    TOKEN_FALLOFF = 58,
    TOKEN_FINISH_ID = 59,
    TOKEN_FINISH = 60,
    TOKEN_FLATNESS = 61,
    TOKEN_FLOAT_ID = 62,
    TOKEN_FLOAT = 63,
    TOKEN_FOG = 64,
    TOKEN_FREQUENCY = 65,
    TOKEN_GIF = 66,
    TOKEN_GRADIENT = 67,
    TOKEN_GRANITE = 68,
    TOKEN_GREEN = 69,
    TOKEN_HASH = 70,
    TOKEN_HAT = 71,
    TOKEN_HEIGHT_FIELD = 72,
    TOKEN_HEXAGON = 73,
    TOKEN_UNDECLARED_ID = 74,
    TOKEN_IFF = 75,
    TOKEN_IMAGE_MAP = 76,
    TOKEN_INCLUDE = 77,
    TOKEN_INTERPOLATE = 78,
    TOKEN_INTERSECTION = 79,
    TOKEN_INVERSE = 80,
    TOKEN_IOR = 81,
    TOKEN_JITTER = 82,
    TOKEN_LAMBDA = 83,
    TOKEN_LEFT_ANGLE = 84,
    TOKEN_LEFT_CURLY = 85,
    TOKEN_LEFT_PAREN = 86,
    TOKEN_LEFT_SQUARE = 87,
    TOKEN_LEOPARD = 88,
    TOKEN_LIGHT_SOURCE = 89,
    TOKEN_LOCATION = 90,
    TOKEN_LOOKS_LIKE = 91,
    TOKEN_LOOK_AT = 92,
    TOKEN_MANDEL = 93,
    TOKEN_MAP_TYPE = 94,
    TOKEN_MARBLE = 95,
    TOKEN_MATERIAL_MAP = 96,
    TOKEN_MAX_INTERSECTIONS = 97,
    TOKEN_MAX_TRACE_LEVEL = 98,
    TOKEN_MERGE = 99,
    TOKEN_METALLIC = 100,
    TOKEN_MORTAR = 101,
    TOKEN_NO_SHADOW = 102,
    TOKEN_OBJECT_ID = 103,
    TOKEN_OBJECT = 104,
    TOKEN_OCTAVES = 105,
    TOKEN_OMEGA = 106,
    TOKEN_ONCE = 107,
    TOKEN_ONION = 108,
    TOKEN_PAINTED1 = 109,
    TOKEN_PAINTED2 = 110,
    TOKEN_PAINTED3 = 111,
    TOKEN_PERCENT = 112,
    TOKEN_PHASE = 113,
    TOKEN_PHONG_SIZE = 114,
    TOKEN_PHONG = 115,
    TOKEN_PIGMENT_ID = 116,
    TOKEN_PIGMENT = 117,
    TOKEN_PLANE = 118,
    TOKEN_PLUS = 119,
    TOKEN_POINT_AT = 120,
    TOKEN_POLY = 121,
    TOKEN_POT = 122,
    TOKEN_QUADRIC = 123,
    TOKEN_QUARTIC = 124,
    TOKEN_QUESTION = 125,
    TOKEN_QUICK_COLOUR = 127,
    TOKEN_RADIAL = 128,
    TOKEN_RADIUS = 129,
    TOKEN_RAW = 130,
    TOKEN_RED = 131,
    TOKEN_REFLECTION = 132,
    TOKEN_REFRACTION = 133,
    TOKEN_RGBF = 134,
    TOKEN_RGB = 135,
    TOKEN_RIGHT_ANGLE = 136,
    TOKEN_RIGHT_CURLY = 137,
    TOKEN_RIGHT_PAREN = 138,
    TOKEN_RIGHT_SQUARE = 139,
    TOKEN_RIGHT = 140,
    TOKEN_RIPPLES = 141,
    TOKEN_ROTATE = 142,
    TOKEN_ROUGHNESS = 143,
    TOKEN_SCALE = 144,
    TOKEN_SEMI_COLON = 145,
    TOKEN_SINGLE_QUOTE = 146,
    TOKEN_SKY = 147,
    TOKEN_SLASH = 148,
    TOKEN_SMOOTH = 149,
    TOKEN_SMOOTH_TRIANGLE = 150,
    TOKEN_SPECULAR = 151,
    TOKEN_SPHERE = 152,
    TOKEN_SPOTLIGHT = 153,
    TOKEN_SPOTTED = 154,
    TOKEN_STAR = 155,
    TOKEN_STRING = 156,
    TOKEN_STURM = 157,
    TOKEN_TEXTURE_ID = 158,
    TOKEN_TEXTURE = 159,
    TOKEN_TGA = 160,
    TOKEN_THRESHOLD = 161,
    TOKEN_TIGHTNESS = 162,
    TOKEN_TILDE = 163,
    TOKEN_TILE2 = 164,
    TOKEN_TILES = 165,
    TOKEN_NORMAL_ID = 166,
    TOKEN_NORMAL = 167,
    TOKEN_TORUS = 168,
    TOKEN_TRACK = 169,
    TOKEN_TRANSFORM_ID = 170,
    TOKEN_TRANSFORM = 171,
    TOKEN_TRANSLATE = 172,
    TOKEN_TRIANGLE = 173,
    TOKEN_TURBULENCE = 174,
    TOKEN_TYPE = 175,
    TOKEN_UNION = 176,
    TOKEN_UP = 177,
    TOKEN_USE_COLOUR = 179,
    TOKEN_USE_INDEX = 180,
    TOKEN_U_STEPS = 181,
    TOKEN_VECTOR_ID = 182,
    TOKEN_VERSION = 183,
    TOKEN_V_STEPS = 184,
    TOKEN_WATER_LEVEL = 185,
    TOKEN_WAVES = 186,
    TOKEN_WOOD = 187,
    TOKEN_WRINKLES = 188,
    TOKEN_X = 189,
    TOKEN_Y = 190,
    TOKEN_Z = 191,
    TOKEN_BACKGROUND = 192,
    TOKEN_OPEN = 193,
    TOKEN_FILTER = 194,
    TOKEN_AGATE_TURB = 195,
    TOKEN_PNG = 196,
};

constexpr int KEYWORD_TABLE_SIZE = 197;
constexpr int FIRST_IDENTIFIER_ID = 197;

struct KeywordEntry {
    int id;
    const char* word;
};

// All 197 entries in table order.
std::span<const KeywordEntry> keyword_table();

// The word of the first table entry with this id, or "" when none has it.
const char* token_name(int id);

// The id of the first table entry whose word equals text: exactly, or with
// letter case ignored. -1 when there is none.
int find_keyword(std::string_view text, bool ignore_case);

// The hash of the word tables (FNV-1a): keywords and names are a few
// letters long, and every word of a scene is looked up, where the standard
// string hash costs more than the rest of the lookup.
struct WordHash {
    size_t operator()(std::string_view word) const noexcept {
        uint64_t h = 14695981039346656037ull;
        for (const char c : word) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        return static_cast<size_t>(h ^ h >> 32);
    }
};

// The letter folding of every match that ignores case (keywords, names):
// "A" to "Z" become "a" to "z", every other character stays.
inline char fold_letter(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace orv
