#include "texture/texture.h"

#include <cmath>

#include "core/record_allocation.h"

namespace orv {

Texture::~Texture() {
    // Free the chains node by node so that a long list never recurses deeply:
    // each node this list holds alone is released with its own chain link
    // already taken out. A node someone else shares stays with them.
    auto release_chain = [](TexturePtr head, TexturePtr Texture::*link) {
        while (head && head.use_count() == 1) {
            // Every node is made as a non-const Texture (allocate_texture).
            TexturePtr rest = std::move(const_cast<Texture&>(*head).*link);
            head.reset();
            head = std::move(rest);
        }
    };
    release_chain(std::move(next_layer), &Texture::next_layer);
    release_chain(std::move(next_material), &Texture::next_material);
}

// Creation

namespace {

template <class... Args>
NewTexturePtr allocate_texture(const char* what, Args&&... args) {
    try {
        return std::make_shared<Texture>(std::forward<Args>(args)...);
    } catch (const std::bad_alloc&) {
        out_of_memory(what);
    }
}

}  // namespace

NewTexturePtr create_texture() { return allocate_texture("texture"); }

NewTexturePtr create_checker_texture() {
    NewTexturePtr t = allocate_texture("checker texture");
    t->kind = TILES_TEXTURE;
    return t;
}

NewTexturePtr create_material_texture() {
    NewTexturePtr t = allocate_texture("material texture");
    t->kind = MATERIAL_TEXTURE;
    return t;
}

NewTexturePtr create_default_texture() {
    NewTexturePtr t = create_texture();
    t->pigment = create_pigment();
    t->finish = create_finish();
    return t;
}

// Sharing

Texture& own_texture(TexturePtr& link) {
    if (link.use_count() != 1) {
        const Texture& shared = *link;
        link = allocate_texture(shared.kind == TILES_TEXTURE      ? "checker texture"
                                : shared.kind == MATERIAL_TEXTURE ? "material texture"
                                                                  : "texture",
                                shared);
    }
    // The link alone holds the node, and every node is made non-const.
    return const_cast<Texture&>(*link);
}

void add_texture_layers(TexturePtr& list, TexturePtr layers) {
    if (!layers) return;
    if (list) {
        Texture* last = &own_texture(layers);
        while (last->next_layer) last = &own_texture(last->next_layer);
        last->next_layer = std::move(list);
    }
    list = std::move(layers);
}

// Transformations

void transform_textures(TexturePtr& list, const Transform& t) {
    for (TexturePtr* link = &list; *link;) {
        Texture& node = own_texture(*link);
        switch (node.kind) {
            case PLAIN_TEXTURE:
                transform_pigment(node.pigment.get(), t);
                transform_normal(node.normal.get(), t);
                break;
            case TILES_TEXTURE:
                if (!node.transform) node.transform = create_transform();
                *node.transform *= t;
                transform_textures(node.tile1, t);
                transform_textures(node.tile2, t);
                break;
            case MATERIAL_TEXTURE:
                if (!node.transform) node.transform = create_transform();
                *node.transform *= t;
                for (TexturePtr* m = &node.materials; *m; m = &own_texture(*m).next_material) transform_textures(*m, t);
                break;
            default:
                break;
        }
        link = &node.next_layer;
    }
}

void translate_textures(TexturePtr& list, const Vector3& v) {
    if (!list) return;
    transform_textures(list, translation_transform(v));
}

void rotate_textures(TexturePtr& list, const Vector3& angles) {
    if (!list) return;
    transform_textures(list, rotation_transform(angles));
}

void scale_textures(TexturePtr& list, const Vector3& s) {
    if (!list) return;
    transform_textures(list, scaling_transform(s));
}

// Completion

bool textures_complete(const Texture* list) {
    for (const Texture* node = list; node; node = node->next_layer.get()) {
        switch (node->kind) {
            case PLAIN_TEXTURE:
                if (!node->pigment || !(node->pigment->flags & POST_DONE)) return false;
                if (node->normal && !(node->normal->flags & POST_DONE)) return false;
                break;
            case TILES_TEXTURE:
                if (!textures_complete(node->tile1.get()) || !textures_complete(node->tile2.get())) return false;
                break;
            case MATERIAL_TEXTURE:
                for (const Texture* m = node->materials.get(); m; m = m->next_material.get())
                    if (!textures_complete(m)) return false;
                break;
            default:
                break;
        }
    }
    return true;
}

// Tiles

namespace {

// Cell index of a coordinate already nudged by 0.001. For negative whole
// numbers it is one less than floor.
double tile_cell(double d) { return d >= 0.0 ? std::floor(d) : -std::floor(-d) - 1.0; }

}  // namespace

const Texture* select_tile(const Texture& tiles, const Vector3& point) {
    Vector3 p = tiles.transform ? inverse_transform_point(point, *tiles.transform) : point;
    // Summed as doubles: whole numbers stay exact far beyond any int.
    double sum = tile_cell(p.x + 0.001) + tile_cell(p.y + 0.001) + tile_cell(p.z + 0.001);
    bool odd = std::fmod(std::fabs(sum), 2.0) == 1.0;
    return odd ? tiles.tile1.get() : tiles.tile2.get();
}

}  // namespace orv
