#pragma once
// Declared values: the table behind "declare" and the identifiers it makes.
//
// The table lives for one parse. Entry i belongs to the identifier whose
// name index (in the tokenizer's name table) is i, so the tokenizer
// classifies an identifier by asking the table for its entry. Uses take a
// declared value by copy (deep copies for pigments, normals, finishes and
// objects); texture lists and colour maps are shared, and a texture list is
// never changed once shared. A declared value is never
// handed to the scene itself, so releasing the table leaves the scene intact.
#include <array>
#include <memory>
#include <variant>
#include <vector>

#include "core/colour.h"
#include "core/object.h"
#include "core/transform.h"
#include "core/vector.h"
#include "render/camera.h"
#include "scene/tokenizer.h"
#include "texture/texture.h"

namespace orv {

// The eleven kinds of identifier.
enum class SymbolKind : int {
    colour = 0,
    vector = 1,
    float_value = 2,
    pigment = 3,
    normal = 4,
    finish = 5,
    texture = 6,
    object = 7,
    colour_map = 8,
    transform = 9,
    camera = 10,
};

// The token an identifier of a kind becomes (TOKEN_COLOUR_ID ...).
int symbol_token(SymbolKind kind);

// Entries 1 to 999; entry 0 holds nothing.
constexpr int SYMBOL_TABLE_SIZE = 1000;

// One declared value, owned by the table. Every alternative keeps its value
// at a fixed address while the entry holds it: the tokenizer hands that
// address out as the token's symbol data. An object entry may hold none
// (a declaration whose right side started no object). A texture list is
// held through a heap holder of its shared pointer, so that a token names the
// holder (a use shares the list) and the holder stays where it is when the
// entry's value is retired.
using SymbolValue = std::variant<std::monostate,        // nothing declared
                                 std::unique_ptr<Colour>, std::unique_ptr<Vector3>, std::unique_ptr<double>,
                                 PigmentPtr, NormalPtr, FinishPtr, std::unique_ptr<TexturePtr>, ObjectPtr,
                                 ColourMapPtr,
                                 std::unique_ptr<Transform>, std::unique_ptr<Camera>>;

class SymbolTable : public DeclaredValues {
public:
    SymbolTable();
    ~SymbolTable() override;
    SymbolTable(const SymbolTable&) = delete;
    SymbolTable& operator=(const SymbolTable&) = delete;

    // The count of declared constants: new declarations so far.
    int count() const { return count_; }
    // The next new declaration's number (count + 1); -1 once it reaches
    // SYMBOL_TABLE_SIZE (the reader's "Too many constants \"DECLARED\"").
    int reserve_entry();

    // An entry whose value is being parsed: its name reads as undeclared
    // until store() fills it.
    void mark_in_declaration(int index);
    // Stores a value of a kind in an entry (1..999). The value it replaces
    // is released when the next declaration starts (release_retired) or
    // with the table: a token read ahead may still name it.
    void store(int index, SymbolKind kind, SymbolValue value);
    void release_retired();
    // Kind and value of an entry; an entry that holds nothing yet (a name
    // being declared) reads as undeclared.
    bool holds_value(int index) const;
    SymbolKind kind(int index) const { return entries_[index].kind; }
    const SymbolValue& value(int index) const { return entries_[index].value; }

    // Releases every declared value (the end of the parse).
    void release_declared();

    // DeclaredValues
    int declared_count() const override { return highest_; }
    int token_for(int index, void*& data) const override;

private:
    struct Entry {
        SymbolKind kind = SymbolKind::colour;
        SymbolValue value;
        bool declared = false;
    };
    std::array<Entry, SYMBOL_TABLE_SIZE> entries_;
    std::vector<SymbolValue> retired_;
    int count_ = 0;
    // Highest entry that holds or is about to hold a value.
    int highest_ = 0;
};

// Heap holders of a declared vector and float, zero when made.
std::unique_ptr<Vector3> new_vector_holder();
std::unique_ptr<double> new_float_holder();

// The declared value behind an identifier token of the matching kind (the
// current token, usually). Callers take copies as each kind asks:
// copy_pigment, copy_normal, copy_finish, copy_object, a shared texture
// list, a shared colour map, a composed transform, a copied camera.
Colour declared_colour(const Token& token);
Vector3 declared_vector(const Token& token);
double declared_float(const Token& token);
const Pigment* declared_pigment(const Token& token);
const NormalModifier* declared_normal(const Token& token);
const Finish* declared_finish(const Token& token);
TexturePtr declared_textures(const Token& token);  // shared
const SceneObject* declared_object(const Token& token);  // may be none
ColourMapPtr declared_colour_map(const Token& token);
const Transform& declared_transform(const Token& token);
const Camera& declared_camera(const Token& token);

}  // namespace orv
