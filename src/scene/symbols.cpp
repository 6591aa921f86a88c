#include "scene/scene_reader.h"
#include "scene/symbols.h"

#include <algorithm>
#include <new>
#include <utility>

#include "core/run_exit.h"
#include "scene/camera_parser.h"
#include "scene/diagnostics.h"
#include "scene/expressions.h"
#include "scene/keywords.h"
#include "scene/parser.h"

namespace orv {

int symbol_token(SymbolKind kind) {
    static constexpr int tokens[] = {TOKEN_COLOUR_ID,   TOKEN_VECTOR_ID, TOKEN_FLOAT_ID,      TOKEN_PIGMENT_ID,
                                     TOKEN_NORMAL_ID,   TOKEN_FINISH_ID, TOKEN_TEXTURE_ID,    TOKEN_OBJECT_ID,
                                     TOKEN_COLOUR_MAP_ID, TOKEN_TRANSFORM_ID, TOKEN_CAMERA_ID};
    return tokens[static_cast<int>(kind)];
}

// Symbol table

SymbolTable::SymbolTable() = default;
SymbolTable::~SymbolTable() = default;

int SymbolTable::reserve_entry() {
    if (++count_ >= SYMBOL_TABLE_SIZE) return -1;
    return count_;
}

// The index is not checked here, so the caller must pass one that lies within the table.
void SymbolTable::store(int index, SymbolKind kind, SymbolValue value) {
    Entry& e = entries_[index];
    // The old value may still be named by a token the tokenizer holds (one
    // read ahead and pushed back), so it is kept until the next declaration
    // starts or the table is released.
    retired_.push_back(std::move(e.value));
    e.kind = kind;
    e.value = std::move(value);
    e.declared = true;
    // Indices need not be stored in rising order, so the highest one is tracked to tell
    // release_declared how far to go.
    highest_ = std::max(highest_, index);
}

// Only the release range grows here. Until store runs, holds_value stays false, so a new name used
// inside its own first declaration still reads as undeclared.
void SymbolTable::mark_in_declaration(int index) { highest_ = std::max(highest_, index); }

bool SymbolTable::holds_value(int index) const {
    // The range test comes first and guards the array access.
    return index > 0 && index < SYMBOL_TABLE_SIZE && entries_[index].declared;
}

void SymbolTable::release_retired() { retired_.clear(); }

void SymbolTable::release_declared() {
    retired_.clear();
    // The loop runs to highest_ and not to count_, because indices come from the tokenizer and may
    // leave gaps: with slots 3 and 7 declared, count_ is 2 but highest_ is 7. The kind may stay
    // stale, since token_for looks at declared first.
    for (int i = 1; i <= highest_; ++i) {
        entries_[i].value = std::monostate{};
        entries_[i].declared = false;
    }
    count_ = 0;
    highest_ = 0;
}

int SymbolTable::token_for(int index, void*& data) const {
    data = nullptr;
    if (!holds_value(index)) return TOKEN_UNDECLARED_ID;
    const Entry& e = entries_[index];
    // The address of the declared value; a colour map is named by its
    // shared pointer, so that a use can share it.
    data = std::visit(
        [](const auto& v) -> void* {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::monostate>) {
                return nullptr;
            } else if constexpr (std::is_same_v<V, ColourMapPtr>) {
                // The const_cast is there only because data is a plain void pointer;
                // declared_colour_map casts it back to const.
                return const_cast<ColourMapPtr*>(&v);
            } else {
                // A texture is stored as a unique_ptr to a TexturePtr, so get() yields the address
                // of the shared pointer that declared_textures expects. For the other kinds it
                // yields the value itself.
                return const_cast<void*>(static_cast<const void*>(v.get()));
            }
        },
        e.value);
    return symbol_token(e.kind);
}

// Holders

std::unique_ptr<Vector3> new_vector_holder() {
    try {
        return std::make_unique<Vector3>();
    } catch (const std::bad_alloc&) {
        // This call must not return, as the function would have nothing to hand back.
        out_of_memory("vector");
    }
}

std::unique_ptr<double> new_float_holder() {
    try {
        return std::make_unique<double>(0.0);
    } catch (const std::bad_alloc&) {
        out_of_memory("float");
    }
}

// Declarations

bool SceneReader::check_redefinition(int old_token, int new_kind_token) {
    if (old_token == TOKEN_UNDECLARED_ID) return false;
    if (old_token == new_kind_token) return true;
    error_header();
    reporter.message("Attempted to redefine %s as %s", token_name(old_token), token_name(new_kind_token));
    orv_exit(EXIT_RUN_ERROR);
}

static bool is_identifier_token(int id) {
    switch (id) {
        case TOKEN_COLOUR_ID:
        case TOKEN_VECTOR_ID:
        case TOKEN_FLOAT_ID:
        case TOKEN_PIGMENT_ID:
        case TOKEN_NORMAL_ID:
        case TOKEN_FINISH_ID:
        case TOKEN_TEXTURE_ID:
        case TOKEN_OBJECT_ID:
        case TOKEN_COLOUR_MAP_ID:
        case TOKEN_TRANSFORM_ID:
        case TOKEN_CAMERA_ID:
            return true;
        default:
            return false;
    }
}

bool SceneReader::parse_declare() {
    if (!symbols) out_of_memory("symbol table");
    SymbolTable& table = *symbols;
    // Tokens read before this statement no longer name replaced values.
    table.release_retired();

    // The name and the token it had when the declaration started.
    const Token& name = tokenizer.get_token();
    int old_token = name.id;
    int index = name.symbol_index;
    if (old_token == TOKEN_UNDECLARED_ID) {
        if (table.reserve_entry() < 0) parse_error("Too many constants \"DECLARED\"");
        if (index <= 0 || index >= SYMBOL_TABLE_SIZE) parse_error("Too many constants \"DECLARED\"");
        table.mark_in_declaration(index);
    } else if (!is_identifier_token(old_token)) {
        expected_token(TOKEN_UNDECLARED_ID);
    }

    if (tokenizer.get_token().id != TOKEN_EQUALS) expected_token(TOKEN_EQUALS);

    const Token& t = tokenizer.get_token();
    switch (t.id) {
        case TOKEN_CAMERA: {
            check_redefinition(old_token, TOKEN_CAMERA_ID);
            auto camera = std::make_unique<Camera>(defaults.camera);
            parse_camera(*camera);
            table.store(index, SymbolKind::camera, std::move(camera));
            break;
        }
        case TOKEN_COLOUR_MAP: {
            check_redefinition(old_token, TOKEN_COLOUR_MAP_ID);
            ColourMapPtr map = parse_colour_map();
            table.store(index, SymbolKind::colour_map, std::move(map));
            break;
        }
        case TOKEN_COLOUR: {
            check_redefinition(old_token, TOKEN_COLOUR_ID);
            auto colour = std::make_unique<Colour>(parse_colour());
            table.store(index, SymbolKind::colour, std::move(colour));
            break;
        }
        case TOKEN_FINISH: {
            check_redefinition(old_token, TOKEN_FINISH_ID);
            FinishPtr finish = copy_finish(defaults.texture->finish.get());
            parse_finish(finish);
            table.store(index, SymbolKind::finish, std::move(finish));
            break;
        }
        case TOKEN_PIGMENT: {
            check_redefinition(old_token, TOKEN_PIGMENT_ID);
            PigmentPtr pigment = copy_pigment(defaults.texture->pigment.get());
            parse_pigment(pigment);
            table.store(index, SymbolKind::pigment, std::move(pigment));
            break;
        }
        case TOKEN_NORMAL: {
            check_redefinition(old_token, TOKEN_NORMAL_ID);
            NormalPtr normal = copy_normal(defaults.texture->normal.get());
            parse_normal(normal);
            table.store(index, SymbolKind::normal, std::move(normal));
            break;
        }
        case TOKEN_TEXTURE: {
            check_redefinition(old_token, TOKEN_TEXTURE_ID);
            // Each further texture goes in front: the last one written is
            // the top layer.
            TexturePtr list = parse_texture();
            while (tokenizer.get_token().id == TOKEN_TEXTURE) add_texture_layers(list, parse_texture());
            tokenizer.unget_token();
            table.store(index, SymbolKind::texture, std::make_unique<TexturePtr>(std::move(list)));
            break;
        }
        case TOKEN_TRANSFORM: {
            check_redefinition(old_token, TOKEN_TRANSFORM_ID);
            std::unique_ptr<Transform> transform = parse_transform_block();
            table.store(index, SymbolKind::transform, std::move(transform));
            break;
        }
        default:
            if (starts_float_or_vector(t.id)) {
                // The value is read before the check, so a declaration may
                // use the identifier's own previous value.
                tokenizer.unget_token();
                FloatOrVector value = parse_float_or_vector();
                if (value.is_vector) {
                    check_redefinition(old_token, TOKEN_VECTOR_ID);
                    auto holder = new_vector_holder();
                    *holder = value.vector;
                    table.store(index, SymbolKind::vector, std::move(holder));
                } else {
                    check_redefinition(old_token, TOKEN_FLOAT_ID);
                    auto holder = new_float_holder();
                    *holder = value.value();
                    table.store(index, SymbolKind::float_value, std::move(holder));
                }
            } else {
                // Anything else must start an object; a token that starts
                // none is left for the statement loop to report.
                tokenizer.unget_token();
                check_redefinition(old_token, TOKEN_OBJECT_ID);
                ObjectPtr object = parse_object();
                table.store(index, SymbolKind::object, std::move(object));
            }
            break;
    }
    return true;
}

// Uses of identifiers

Colour declared_colour(const Token& token) {
    // The cast is unchecked, so the caller must have seen a colour identifier token. Null data
    // gives a default Colour; the vector and float versions below work the same way.
    auto* c = static_cast<const Colour*>(token.symbol_data);
    return c ? *c : Colour();
}

Vector3 declared_vector(const Token& token) {
    auto* v = static_cast<const Vector3*>(token.symbol_data);
    return v ? *v : Vector3();
}

double declared_float(const Token& token) {
    auto* f = static_cast<const double*>(token.symbol_data);
    return f ? *f : 0.0;
}

// The pointer is borrowed from the table and may be null. This holds for normals, finishes and
// objects too, so a user that outlives the declaration needs its own copy.
const Pigment* declared_pigment(const Token& token) { return static_cast<const Pigment*>(token.symbol_data); }

const NormalModifier* declared_normal(const Token& token) {
    return static_cast<const NormalModifier*>(token.symbol_data);
}

const Finish* declared_finish(const Token& token) { return static_cast<const Finish*>(token.symbol_data); }

TexturePtr declared_textures(const Token& token) {
    auto* list = static_cast<const TexturePtr*>(token.symbol_data);
    // Returns a share of the list, which therefore survives a later redeclaration or release of
    // the name.
    return list ? *list : nullptr;
}

const SceneObject* declared_object(const Token& token) { return static_cast<const SceneObject*>(token.symbol_data); }

ColourMapPtr declared_colour_map(const Token& token) {
    auto* map = static_cast<const ColourMapPtr*>(token.symbol_data);
    return map ? *map : nullptr;
}

const Transform& declared_transform(const Token& token) {
    // Static, so that the reference returned for null data stays valid after the call.
    static const Transform identity;
    auto* t = static_cast<const Transform*>(token.symbol_data);
    return t ? *t : identity;
}

const Transform& SceneReader::parse_transform_identifier() {
    const Token& token = tokenizer.get_token();
    if (token.id != TOKEN_TRANSFORM_ID) expected_token(TOKEN_TRANSFORM_ID);
    return declared_transform(token);
}

const Camera& declared_camera(const Token& token) {
    static const Camera default_camera;
    auto* c = static_cast<const Camera*>(token.symbol_data);
    return c ? *c : default_camera;
}

}  // namespace orv
