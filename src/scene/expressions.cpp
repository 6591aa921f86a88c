#include "scene/scene_reader.h"
#include "scene/expressions.h"

#include <algorithm>
#include <vector>

#include "scene/diagnostics.h"
#include "scene/keywords.h"
#include "scene/parser.h"
#include "scene/symbols.h"
#include "scene/tokenizer.h"

namespace orv {
namespace {

// Parentheses may nest this deep in one expression; deeper nesting would
// only exhaust the stack.
constexpr int MAX_EXPRESSION_DEPTH = 200;

// One expression being read: the tokenizer, the nesting depth, and whether
// a vector-only element has been seen.
class ExpressionReader {
public:
    explicit ExpressionReader(SceneReader& reader) : reader_(reader), tokenizer_(reader.tokenizer) {}

    // Set by an angle bracket, a vector identifier or x, y or z, also inside parentheses, and not
    // reset afterwards. It tells 2 from <2, 2, 2>, which give the same value.
    bool vector_seen = false;

    double float_expression() {
        if (reader_.settings.language_version < 1.5) return float_factor();
        double value = float_term();
        for (;;) {
            int id = next().id;
            if (id == TOKEN_PLUS) {
                value += float_term();
            } else if (id == TOKEN_DASH) {
                value -= float_term();
            } else {
                unget();
                return value;
            }
        }
    }

    double float_factor() {
        // Leading signs are read in a loop, so a long run of them costs no stack.
        bool negate = false;
        for (;;) {
            const Token& t = next();
            double value;
            switch (t.id) {
                case TOKEN_PLUS:
                    continue;
                case TOKEN_DASH:
                    negate = !negate;
                    continue;
                case TOKEN_FLOAT:
                    value = t.value;
                    break;
                case TOKEN_FLOAT_ID:
                    value = declared_float(t);
                    break;
                case TOKEN_CLOCK:
                    value = reader_.settings.clock;
                    break;
                case TOKEN_VERSION:
                    value = reader_.settings.language_version;
                    break;
                case TOKEN_LEFT_PAREN:
                    enter();
                    value = float_expression();
                    expect(TOKEN_RIGHT_PAREN);
                    leave();
                    break;
                default:
                    reader_.expected_text("float factor");
            }
            return negate ? -value : value;
        }
    }

    Vector3 vector_expression() {
        Vector3 value = vector_term();
        for (;;) {
            int id = next().id;
            if (id == TOKEN_PLUS) {
                value += vector_term();
            } else if (id == TOKEN_DASH) {
                value -= vector_term();
            } else {
                unget();
                return value;
            }
        }
    }

    Vector3 vector_factor() {
        bool negate = false;
        for (;;) {
            const Token& t = next();
            Vector3 value;
            switch (t.id) {
                case TOKEN_PLUS:
                    continue;
                case TOKEN_DASH:
                    negate = !negate;
                    continue;
                case TOKEN_FLOAT:
                case TOKEN_FLOAT_ID:
                case TOKEN_CLOCK:
                case TOKEN_VERSION: {
                    unget();
                    double f = float_factor();
                    value = Vector3(f, f, f);
                    break;
                }
                case TOKEN_LEFT_ANGLE:
                    vector_seen = true;
                    value.x = float_expression();
                    reader_.optional_comma();
                    value.y = float_expression();
                    reader_.optional_comma();
                    value.z = float_expression();
                    expect(TOKEN_RIGHT_ANGLE);
                    break;
                case TOKEN_VECTOR_ID:
                    vector_seen = true;
                    value = declared_vector(t);
                    break;
                case TOKEN_X:
                    vector_seen = true;
                    value = Vector3(1.0, 0.0, 0.0);
                    break;
                case TOKEN_Y:
                    vector_seen = true;
                    value = Vector3(0.0, 1.0, 0.0);
                    break;
                case TOKEN_Z:
                    vector_seen = true;
                    value = Vector3(0.0, 0.0, 1.0);
                    break;
                case TOKEN_LEFT_PAREN:
                    enter();
                    value = vector_expression();
                    expect(TOKEN_RIGHT_PAREN);
                    leave();
                    break;
                default:
                    reader_.expected_text("vector factor");
            }
            return negate ? -value : value;
        }
    }

    const Token& next() { return tokenizer_.get_token(); }
    void unget() { tokenizer_.unget_token(); }
    void expect(int id) {
        if (next().id != id) reader_.expected_token(id);
    }

private:
    double float_term() {
        double value = float_factor();
        for (;;) {
            int id = next().id;
            if (id == TOKEN_STAR) {
                value *= float_factor();
            } else if (id == TOKEN_SLASH) {
                const Position at = position();
                const double divisor = float_factor();
                if (divisor == 0.0) warn_division_by_zero(at);
                value /= divisor;
            } else {
                unget();
                return value;
            }
        }
    }

    Vector3 vector_term() {
        Vector3 value = vector_factor();
        for (;;) {
            int id = next().id;
            if (id == TOKEN_STAR) {
                value = multiply(value, vector_factor());
            } else if (id == TOKEN_SLASH) {
                const Position at = position();
                Vector3 d = vector_factor();
                if (d.x == 0.0 || d.y == 0.0 || d.z == 0.0) warn_division_by_zero(at);
                value = Vector3(value.x / d.x, value.y / d.y, value.z / d.z);
            } else {
                unget();
                return value;
            }
        }
    }

    // Where the "/" of a division stands: the divisor may end lines later.
    struct Position {
        const char* file_name;
        int line;
    };
    Position position() const { return {tokenizer_.token().file_name, tokenizer_.token().line}; }
    // The quotient keeps the value of the division (an infinity or NaN).
    void warn_division_by_zero(const Position& at) {
        reader_.warning_at(at.file_name, at.line, "Division by zero\n", 0.0);
    }

    void enter() {
        if (++depth_ > MAX_EXPRESSION_DEPTH) reader_.parse_error("Expression nested too deeply\n");
    }
    void leave() { --depth_; }

    SceneReader& reader_;
    Tokenizer& tokenizer_;
    int depth_ = 0;
};

// Numbers and vectors

}  // namespace

double SceneReader::parse_float() { return ExpressionReader(*this).float_expression(); }

bool SceneReader::parse_vector_expression(Vector3& result) {
    ExpressionReader reader(*this);
    result = reader.vector_expression();
    return reader.vector_seen;
}

Vector3 SceneReader::parse_vector() {
    ExpressionReader reader(*this);
    if (settings.language_version < 1.5) return reader.vector_factor();
    Vector3 v = reader.vector_expression();
    if (!reader.vector_seen) parse_error("Vector expected but float only expression found");
    return v;
}

Vector3 SceneReader::parse_scale_vector() {
    Vector3 v;
    parse_vector_expression(v);
    // A zero factor would make the transform singular.
    if (v.x == 0.0) {
        v.x = 1.0;
        warning("Illegal Value: Scale X by 0.0. Changed to 1.0\n", 0.0);
    }
    if (v.y == 0.0) {
        v.y = 1.0;
        warning("Illegal Value: Scale Y by 0.0. Changed to 1.0\n", 0.0);
    }
    if (v.z == 0.0) {
        v.z = 1.0;
        warning("Illegal Value: Scale Z by 0.0. Changed to 1.0\n", 0.0);
    }
    return v;
}

FloatOrVector SceneReader::parse_float_or_vector() {
    FloatOrVector result;
    result.is_vector = parse_vector_expression(result.vector);
    return result;
}

// Lists the tokens float_factor accepts and must be kept in step with it. A sign or parenthesis
// may still turn out to open a vector expression.
bool starts_float(int token_id) {
    switch (token_id) {
        case TOKEN_CLOCK:
        case TOKEN_DASH:
        case TOKEN_FLOAT_ID:
        case TOKEN_FLOAT:
        case TOKEN_LEFT_PAREN:
        case TOKEN_PLUS:
        case TOKEN_VERSION:
            return true;
        default:
            return false;
    }
}

// Adds the tokens that vector_factor accepts beyond those of float_factor, so the two must change
// together.
bool starts_float_or_vector(int token_id) {
    switch (token_id) {
        case TOKEN_LEFT_ANGLE:
        case TOKEN_VECTOR_ID:
        case TOKEN_X:
        case TOKEN_Y:
        case TOKEN_Z:
            return true;
        default:
            return starts_float(token_id);
    }
}

// Colours

Colour SceneReader::parse_colour() {
    ExpressionReader reader(*this);
    Colour c;
    const Token& first = reader.next();
    switch (first.id) {
        case TOKEN_COLOUR_ID:
            c = declared_colour(first);
            break;
        case TOKEN_RGBF:
            reader.expect(TOKEN_LEFT_ANGLE);
            c.red = parse_float();
            optional_comma();
            c.green = parse_float();
            optional_comma();
            c.blue = parse_float();
            optional_comma();
            c.filter = parse_float();
            reader.expect(TOKEN_RIGHT_ANGLE);
            break;
        case TOKEN_RGB:
            reader.expect(TOKEN_LEFT_ANGLE);
            c.red = parse_float();
            optional_comma();
            c.green = parse_float();
            optional_comma();
            c.blue = parse_float();
            reader.expect(TOKEN_RIGHT_ANGLE);
            break;
        default:
            reader.unget();
            break;
    }
    for (;;) {
        const Token& t = reader.next();
        switch (t.id) {
            case TOKEN_RED:
                c.red = parse_float();
                break;
            case TOKEN_GREEN:
                c.green = parse_float();
                break;
            case TOKEN_BLUE:
                c.blue = parse_float();
                break;
            case TOKEN_FILTER:
                c.filter = parse_float();
                break;
            case TOKEN_ALPHA:
                warning("Keyword ALPHA discontinued.  Use FILTER instead.", 1.55);
                c.filter = parse_float();
                break;
            case TOKEN_COLOUR_ID:
                warning("Previous color overwritten.", 1.5);
                c = declared_colour(t);
                break;
            default:
                reader.unget();
                return c;
        }
    }
}

// Colour maps

ColourMapPtr SceneReader::parse_colour_map() {
    ExpressionReader reader(*this);
    open_brace();
    const Token& first = reader.next();
    if (first.id == TOKEN_COLOUR_MAP_ID) {
        ColourMapPtr shared = copy_colour_map(declared_colour_map(first));
        close_brace();
        return shared;
    }
    reader.unget();

    std::vector<ColourMapEntry> entries;
    while (reader.next().id == TOKEN_LEFT_SQUARE) {
        double first_value = parse_float();
        optional_comma();
        if (reader.next().id == TOKEN_COLOUR) {
            entries.push_back({first_value, parse_colour()});
        } else {
            // The older form: two values, then the colours at both ends.
            reader.unget();
            double second_value = parse_float();
            reader.expect(TOKEN_COLOUR);
            Colour low = parse_colour();
            reader.expect(TOKEN_COLOUR);
            Colour high = parse_colour();
            entries.push_back({first_value, low});
            entries.push_back({second_value, high});
        }
        // A two-value item may step from 39 entries straight to 41.
        if (static_cast<int>(entries.size()) >= COLOUR_MAP_LIMIT) parse_error("Colour_Map too long");
        reader.expect(TOKEN_RIGHT_SQUARE);
    }
    reader.unget();
    if (entries.empty()) parse_error("Must have at least one color in colour map");

    // Neighbours identical in value and colour make one entry.
    auto same = [](const ColourMapEntry& a, const ColourMapEntry& b) {
        return a.value == b.value && a.colour == b.colour;
    };
    entries.erase(std::unique(entries.begin(), entries.end(), same), entries.end());

    ColourMapPtr map = create_colour_map();
    map->entries = copy_colour_map_entries(entries.data(), static_cast<int>(entries.size()));
    close_brace();
    return map;
}

ColourMapPtr SceneReader::parse_colour_list(int minimum_count) {
    ExpressionReader reader(*this);
    std::vector<ColourMapEntry> entries;
    while (reader.next().id == TOKEN_COLOUR) {
        if (static_cast<int>(entries.size()) >= COLOUR_MAP_LIMIT) parse_error("Too many colors");
        double position = static_cast<double>(entries.size());
        entries.push_back({position, parse_colour()});
    }
    reader.unget();

    static constexpr Colour fill[] = {Colour(0.0, 0.0, 1.0), Colour(0.0, 1.0, 0.0), Colour(1.0, 0.0, 0.0)};
    int wanted = std::min(minimum_count, 3);
    for (int i = static_cast<int>(entries.size()); i < wanted; ++i)
        entries.push_back({static_cast<double>(i), fill[i]});
    if (entries.empty()) return nullptr;

    ColourMapPtr map = create_colour_map();
    map->entries = copy_colour_map_entries(entries.data(), static_cast<int>(entries.size()));
    return map;
}

}  // namespace orv
