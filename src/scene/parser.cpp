// The statement loop of a scene, the "default", "fog" and "background"
// statements and the global settings, and the scene reader itself.
#include "scene/scene_reader.h"
#include "scene/parser.h"

#include <climits>
#include <cmath>
#include <stdexcept>
#include <string>

#include "core/object.h"
#include "render/light_source.h"
#include "scene/diagnostics.h"
#include "scene/expressions.h"
#include "scene/frame.h"
#include "scene/keywords.h"
#include "scene/symbols.h"
#include "scene/tokenizer.h"

namespace orv {

namespace {

// Keeps the symbol table attached to the tokenizer for the length of the
// parse, and detaches it on every way out.
class AttachedSymbols {
public:
    // previous_ is filled in the initializer list, before the body attaches the new table, so it
    // holds what was attached earlier and nested parses unwind in order.
    AttachedSymbols(Tokenizer& tokenizer, const SymbolTable& symbols)
        : tokenizer_(tokenizer), previous_(tokenizer.declared_values()) {
        tokenizer.set_declared_values(&symbols);
    }
    ~AttachedSymbols() { tokenizer_.set_declared_values(previous_); }
    AttachedSymbols(const AttachedSymbols&) = delete;
    AttachedSymbols& operator=(const AttachedSymbols&) = delete;

private:
    Tokenizer& tokenizer_;
    const DeclaredValues* previous_;
};

}  // namespace

// The "default" statement: later objects, textures and declarations start
// from the values it gives.
void SceneReader::parse_default() {
    defaults.not_in_default = 0;
    open_brace();
    for (bool more = true; more;) {
        switch (tokenizer.get_token().id) {
        case TOKEN_CAMERA:
            parse_camera(defaults.camera);
            break;
        case TOKEN_FINISH: {
            FinishPtr finish = copy_finish(defaults.texture->finish.get());
            parse_finish(finish);
            own_texture(defaults.texture).finish = std::move(finish);
            break;
        }
        case TOKEN_PIGMENT: {
            PigmentPtr pigment = copy_pigment(defaults.texture->pigment.get());
            parse_pigment(pigment);
            own_texture(defaults.texture).pigment = std::move(pigment);
            break;
        }
        case TOKEN_NORMAL: {
            NormalPtr normal = copy_normal(defaults.texture->normal.get());
            parse_normal(normal);
            own_texture(defaults.texture).normal = std::move(normal);
            break;
        }
        case TOKEN_TEXTURE: {
            TexturePtr parsed = parse_texture();
            if (parsed->kind != TextureKind::plain) parse_error("Default texture cannot be material map or tiles");
            if (parsed->next_layer) parse_error("Default texture cannot be layered");
            defaults.texture = std::move(parsed);
            break;
        }
        default:
            tokenizer.unget_token();
            more = false;
        }
    }
    close_brace();
    defaults.not_in_default = 1;
}

void SceneReader::parse_fog(SceneFrame& frame) {
    open_brace();
    for (bool more = true; more;) {
        const int id = tokenizer.get_token().id;
        if (id == TOKEN_DISTANCE) {
            frame.fog_distance = parse_float();
        } else if (starts_float(id)) {
            tokenizer.unget_token();
            warning("Should use distance keyword.", 1.5);
            frame.fog_distance = parse_float();
        } else if (id == TOKEN_COLOUR) {
            frame.fog_colour = parse_colour();
        } else {
            tokenizer.unget_token();
            more = false;
        }
    }
    close_brace();
}

// Only the colour may appear.
void SceneReader::parse_background(SceneFrame& frame) {
    open_brace();
    if (tokenizer.get_token().id != TOKEN_COLOUR) expected_token(TOKEN_COLOUR);
    frame.background_colour = parse_colour();
    close_brace();
}

// The stacks are allocated while rendering, where no scene line is known:
// the pool keeps the statement's position for the message of a stack that
// cannot be had.
void SceneReader::parse_max_intersections() {
    const Token& keyword = tokenizer.token();
    capacity_origin = std::string("\nError in file ") + keyword.file_name + " line " + std::to_string(keyword.line + 1) +
                      " column " + std::to_string(keyword.column) + "\n";
    options.max_intersections = float_to_int(parse_float());
}

void SceneReader::reset_frame(SceneFrame& frame) {
    frame.camera = defaults.camera;
    frame.light_sources.clear();
    frame.objects.clear();
    frame.atmosphere_ior = 1.0;
    frame.antialias_threshold = options.antialias_threshold;
    frame.fog_distance = 0.0;
    frame.fog_colour = Colour();
    frame.background_colour = Colour();
}

void SceneReader::statement_loop(SceneFrame& frame) {
    for (;;) {
        switch (tokenizer.get_token().id) {
        case TOKEN_END_OF_FILE:
            return;
        case TOKEN_CAMERA:
            parse_camera(frame.camera);
            break;
        case TOKEN_DECLARE:
            parse_declare();
            break;
        case TOKEN_DEFAULT:
            parse_default();
            break;
        case TOKEN_FOG:
            parse_fog(frame);
            break;
        case TOKEN_MAX_INTERSECTIONS:
            parse_max_intersections();
            break;
        case TOKEN_MAX_TRACE_LEVEL:
            settings.max_trace_level = parse_float();
            break;
        case TOKEN_VERSION:
            settings.language_version = parse_float();
            break;
        case TOKEN_BACKGROUND:
            parse_background(frame);
            break;
        default: {
            tokenizer.unget_token();
            ObjectPtr object = parse_object();
            if (!object) expected_text("object or directive");
            finish_object(*object, nullptr, frame);
            add_to_scene(std::move(object), frame, options.use_slabs);
        }
        }
    }
}

// The scene reader

SceneReader::SceneReader(Tokenizer& tokenizer_, SceneSettings& settings_, Reporter& reporter_, SceneOptions options_,
                         PictureReaders pictures_, PictureAccess picture_access_)
    : Diagnostics(&tokenizer_, reporter_, settings_),
      tokenizer(tokenizer_),
      settings(settings_),
      options(options_),
      pictures(pictures_),
      picture_access(std::move(picture_access_)) {
    defaults.texture = create_default_texture();
}

const Token& SceneReader::next_token() { return tokenizer.get_token(); }
void SceneReader::unget_token() { tokenizer.unget_token(); }

int float_to_int(double value) {
    // NaN has to be caught first because both range comparisons are false for it. The limits then
    // keep the cast defined: 3e9 gives INT_MAX, and -2.7 reaches the cast and becomes -2.
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(value);
}

// The whole parse

void SceneReader::read_frame(SceneFrame& frame) {
    tokenizer.reset_braces();
    SymbolTable table;
    AttachedSymbols attached(tokenizer, table);
    SymbolTable* const previous = symbols;
    symbols = &table;
    struct Restore {
        SceneReader& reader;
        SymbolTable* previous;
        ~Restore() { reader.symbols = previous; }
    } restore{*this, previous};

    reset_frame(frame);
    capacity_origin.clear();
    statement_loop(frame);
    if (frame.objects.empty()) parse_error("No objects in scene");

    table.release_declared();
}

}  // namespace orv
