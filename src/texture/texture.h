#pragma once
// Textures: one node of a layer list, top layer first. A plain texture holds a
// pigment, a normal modifier and a finish; tiles pick one of two texture lists
// by a 3-D checkerboard; a material texture lets an image pick one of several
// texture lists. A node owns its pigment, normal and transform, and its
// finish as far as anyone can tell (copies share it until one changes it);
// the lists below and behind it and the images are shared.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "core/shared_record.h"
#include "core/transform.h"
#include "core/vector.h"
#include "texture/colour_map.h"
#include "texture/finish.h"
#include "texture/normal.h"
#include "texture/pigment.h"

namespace orv {

struct Image;

// `kind` values; any other is invalid ("Bad texture type: %d\n" when shaded).
enum class TextureKind : uint8_t {
    plain = 0,
    tiles = 1,  // checker texture
    material = 2,
};

struct Texture;
// Texture lists are shared by every object (and every list) that uses the same
// one, and never change once shared: whoever changes a list first takes its own
// copy of each node it changes (own_texture). A node's copy has its own
// pigment, normal and transform, shares the finish until either changes it,
// and shares the lists below and behind.
using TexturePtr = Shared<const Texture>;
// A node just made, not yet shared.
using NewTexturePtr = Shared<Texture>;

struct Texture {
    TextureKind kind = TextureKind::plain;
    // Next texture of the enclosing material texture's list.
    TexturePtr next_material;
    // The next layer below this one.
    TexturePtr next_layer;

    // Plain textures.
    PigmentPtr pigment;
    NormalPtr normal;
    FinishPtr finish;

    // Tiles and material textures: the texture's own transform, none until
    // the first transformation.
    DeepPtr<Transform> transform;
    // Tiles: the texture lists of odd and of even cells.
    TexturePtr tile1;
    TexturePtr tile2;
    // Material textures: the textures chained through next_material, and
    // the selecting image.
    TexturePtr materials;
    std::shared_ptr<Image> material_image;
    int material_count = 0;

    Texture() = default;
    Texture(const Texture&) = default;
    Texture& operator=(const Texture&) = default;
    // Releases long layer and material chains without deep recursion.
    ~Texture();
};

// New textures of each kind with every link none ("texture",
// "checker texture", "material texture" on out of memory).
NewTexturePtr create_texture();
NewTexturePtr create_checker_texture();
NewTexturePtr create_material_texture();
// A plain texture with a new pigment, no normal modifier and a new finish:
// the parser's starting default texture.
NewTexturePtr create_default_texture();

// The node a link holds, made the link's own first (copied when anyone else
// shares it) so that it may be changed. The link must hold a node.
Texture& own_texture(TexturePtr& link);

// Puts the layers of `layers` (all of them, in their order) in front of the
// layers of `list`.
void add_texture_layers(TexturePtr& list, TexturePtr layers);

// Compose a transform onto every texture of a layer list: pigment and normal
// patterns of plain textures (the finish is not transformed), the own
// transform and the sublists of tiles and material textures. Nothing for none.
void translate_textures(TexturePtr& list, const Vector3& v);
void rotate_textures(TexturePtr& list, const Vector3& angles);
void scale_textures(TexturePtr& list, const Vector3& s);
void transform_textures(TexturePtr& list, const Transform& t);

// Whether completing the list (scene/texture_finishing.h) would change
// nothing.
bool textures_complete(const Texture* list);

// Equal textures of a scene, shared: a scene of many objects each given
// "pigment { color ... }" of its own usually repeats a few colours, and a
// private copy of the texture is most of what such an object costs. Only a
// single plain layer with a plain colour pigment (no pattern transform,
// colour map or image), no normal modifier and a finish that does not
// refract is shared: refraction tells objects apart by their texture, and
// the rest is rarely repeated. Shared lists are never changed (own_texture
// copies them first), so sharing changes nothing an object shows.
class TextureTable {
public:
    // Replaces a list only this link holds by an equal list met before, or
    // remembers it (up to a bounded number of distinct lists, so that a
    // scene of textures that are all different pays little for the table).
    void share(TexturePtr& list);

    size_t size() const { return known_.size(); }

    static constexpr size_t MAX_KNOWN = 4096;

private:
    std::unordered_multimap<uint64_t, TexturePtr> known_;
};

// The tile1 or tile2 list of a tiles texture for a point.
const Texture* select_tile(const Texture& tiles, const Vector3& point);

}  // namespace orv
