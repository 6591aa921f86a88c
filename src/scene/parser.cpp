// The statement loop of a scene, the "default", "fog" and "background"
// statements and the global settings, and the parse session that holds
// the defaults of one parse.
#include "scene/parser.h"

#include <climits>
#include <cmath>
#include <stdexcept>
#include <string>

#include "core/object.h"
#include "driver/options.h"
#include "driver/run_context.h"
#include "driver/settings.h"
#include "render/light_source.h"
#include "scene/camera_parser.h"
#include "scene/diagnostics.h"
#include "scene/expressions.h"
#include "scene/frame.h"
#include "scene/keywords.h"
#include "scene/object_parser.h"
#include "scene/symbols.h"
#include "scene/texture_parser.h"
#include "scene/tokenizer.h"

namespace orv {
namespace {

// The parse in progress on this thread.
thread_local ParseSession* active_parse = nullptr;

// Keeps the symbol table attached to the tokenizer for the length of the
// parse, and detaches it on every way out.
class AttachedSymbols {
public:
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

// The "default" statement: later objects, textures and declarations start
// from the values it gives.
void parse_default() {
    ParseDefaults& defaults = current_parse().defaults;
    Tokenizer& tokenizer = current_parse().tokenizer;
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
            if (parsed->kind != PLAIN_TEXTURE) parse_error("Default texture cannot be material map or tiles");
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

void parse_fog(SceneFrame& frame) {
    Tokenizer& tokenizer = current_parse().tokenizer;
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
void parse_background(SceneFrame& frame) {
    open_brace();
    if (current_parse().tokenizer.get_token().id != TOKEN_COLOUR) expected_token(TOKEN_COLOUR);
    frame.background_colour = parse_colour();
    close_brace();
}

// The stacks are allocated while rendering, where no scene line is known:
// the pool keeps the statement's position for the message of a stack that
// cannot be had.
void parse_max_intersections(RenderOptions& options, std::string& origin) {
    const Token& keyword = current_parse().tokenizer.token();
    origin = std::string("\nError in file ") + keyword.file_name + " line " + std::to_string(keyword.line + 1) + "\n";
    options.Max_Intersections = float_to_int(parse_float());
}

void reset_frame(SceneFrame& frame, const RenderOptions& options) {
    frame.camera = current_parse().defaults.camera;
    frame.light_sources.clear();
    frame.objects.clear();
    frame.atmosphere_ior = 1.0;
    frame.antialias_threshold = options.Antialias_Threshold;
    frame.fog_distance = 0.0;
    frame.fog_colour = Colour();
    frame.background_colour = Colour();
}

// The origin is the position of the last "max_intersections" statement as
// an error header, or empty.
void statement_loop(SceneFrame& frame, RenderOptions& options, std::string& origin) {
    Tokenizer& tokenizer = current_parse().tokenizer;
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
            parse_max_intersections(options, origin);
            break;
        case TOKEN_MAX_TRACE_LEVEL:
            settings().Max_Trace_Level = parse_float();
            break;
        case TOKEN_VERSION:
            settings().Language_Version = parse_float();
            break;
        case TOKEN_BACKGROUND:
            parse_background(frame);
            break;
        default: {
            tokenizer.unget_token();
            ObjectPtr object = parse_object();
            if (!object) expected_text("object or directive");
            finish_object(*object, nullptr, frame);
            add_to_scene(std::move(object), frame, options.Use_Slabs != 0);
        }
        }
    }
}

}  // namespace

// Parse session

ParseSession::ParseSession(Tokenizer& tokenizer_, SymbolTable* symbols_)
    : tokenizer(tokenizer_), symbols(symbols_), previous_(active_parse) {
    defaults.texture = create_default_texture();
    active_parse = this;
}

ParseSession::~ParseSession() { active_parse = previous_; }

ParseSession& current_parse() {
    if (!active_parse) throw std::logic_error("scene syntax read outside a parse session");
    return *active_parse;
}

bool parse_in_progress() { return active_parse != nullptr; }

int float_to_int(double value) {
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(value);
}

// The whole parse

namespace {

// The whole parse; answers where "max_intersections" was last given (an
// error header, or empty).
std::string parse_scene(Tokenizer& tokenizer, SceneFrame& frame, RenderOptions& options) {
    tokenizer.reset_braces();
    SymbolTable symbols;
    AttachedSymbols attached(tokenizer, symbols);
    ParseSession session(tokenizer, &symbols);
    session.debug = (options.Option_Flags & OPT_DEBUG) ? 1 : 0;

    reset_frame(frame, options);
    std::string capacity_origin;
    statement_loop(frame, options, capacity_origin);
    if (frame.objects.empty()) parse_error("No objects in scene");

    symbols.release_declared();
    return capacity_origin;
}

}  // namespace

void parse_frame(Tokenizer& tokenizer, SceneFrame& frame, RenderOptions& options) {
    parse_scene(tokenizer, frame, options);
}

// The scene's "max_intersections" sizes the stacks of the run's trace context.
void parse_frame(Tokenizer& tokenizer, SceneFrame& frame) {
    RunContext& run = current_run();
    const std::string capacity_origin = parse_scene(tokenizer, frame, run.options);
    run.trace.istacks.set_max_intersections(run.options.Max_Intersections);
    run.trace.istacks.set_capacity_origin(capacity_origin);
}

}  // namespace orv
