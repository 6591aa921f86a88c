#include "texture/texture.h"

#include <cmath>

#include "core/record_allocation.h"

namespace orv {

Texture::~Texture() {
    // Free the chains node by node so that a long list never recurses deeply:
    // each node is released with its own chain links already taken out.
    auto release_chain = [](TexturePtr head, TexturePtr Texture::*link) {
        while (head) {
            TexturePtr rest = std::move((*head).*link);
            head.reset();
            head = std::move(rest);
        }
    };
    release_chain(std::move(next_layer), &Texture::next_layer);
    release_chain(std::move(next_material), &Texture::next_material);
}

// Creation

TexturePtr create_texture() { return allocate_record<Texture>("texture"); }

TexturePtr create_checker_texture() {
    TexturePtr t = allocate_record<Texture>("checker texture");
    t->kind = TILES_TEXTURE;
    return t;
}

TexturePtr create_material_texture() {
    TexturePtr t = allocate_record<Texture>("material texture");
    t->kind = MATERIAL_TEXTURE;
    return t;
}

TexturePtr create_default_texture() {
    TexturePtr t = create_texture();
    t->pigment = create_pigment();
    t->finish = create_finish();
    return t;
}

// Copies

namespace {

TexturePtr copy_material_chain(const Texture* first);

// One node without its layer and material links. Every field is copied
// whatever the kind, so that an invalid kind survives to be reported.
TexturePtr copy_texture_node(const Texture& t) {
    TexturePtr copy = t.kind == TILES_TEXTURE      ? create_checker_texture()
                      : t.kind == MATERIAL_TEXTURE ? create_material_texture()
                                                   : create_texture();
    copy->kind = t.kind;
    copy->pigment = copy_pigment(t.pigment.get());
    copy->normal = copy_normal(t.normal.get());
    copy->finish = copy_finish(t.finish.get());
    copy->transform = copy_transform(t.transform.get());
    copy->tile1 = copy_textures(t.tile1.get());
    copy->tile2 = copy_textures(t.tile2.get());
    copy->materials = copy_material_chain(t.materials.get());
    copy->material_image = t.material_image;
    copy->material_count = t.material_count;
    return copy;
}

// Each texture of a material list is a whole layer list of its own.
TexturePtr copy_material_chain(const Texture* first) {
    TexturePtr head;
    TexturePtr* tail = &head;
    for (const Texture* m = first; m; m = m->next_material.get()) {
        *tail = copy_textures(m);
        tail = &(*tail)->next_material;
    }
    return head;
}

}  // namespace

TexturePtr copy_textures(const Texture* list) {
    TexturePtr head;
    TexturePtr* tail = &head;
    for (const Texture* t = list; t; t = t->next_layer.get()) {
        *tail = copy_texture_node(*t);
        tail = &(*tail)->next_layer;
    }
    return head;
}

void add_texture_layers(TexturePtr& list, TexturePtr layers) {
    if (!layers) return;
    Texture* last = layers.get();
    while (last->next_layer) last = last->next_layer.get();
    last->next_layer = std::move(list);
    list = std::move(layers);
}

// Transformations

void transform_textures(Texture* list, const Transform& t) {
    for (Texture* node = list; node; node = node->next_layer.get()) {
        switch (node->kind) {
            case PLAIN_TEXTURE:
                transform_pigment(node->pigment.get(), t);
                transform_normal(node->normal.get(), t);
                break;
            case TILES_TEXTURE:
                if (!node->transform) node->transform = create_transform();
                compose_transforms(*node->transform, t);
                transform_textures(node->tile1.get(), t);
                transform_textures(node->tile2.get(), t);
                break;
            case MATERIAL_TEXTURE:
                if (!node->transform) node->transform = create_transform();
                compose_transforms(*node->transform, t);
                for (Texture* m = node->materials.get(); m; m = m->next_material.get()) transform_textures(m, t);
                break;
            default:
                break;
        }
    }
}

void translate_textures(Texture* list, const Vector3& v) {
    if (!list) return;
    Transform t;
    make_translation_transform(t, v);
    transform_textures(list, t);
}

void rotate_textures(Texture* list, const Vector3& angles) {
    if (!list) return;
    Transform t;
    make_rotation_transform(t, angles);
    transform_textures(list, t);
}

void scale_textures(Texture* list, const Vector3& s) {
    if (!list) return;
    Transform t;
    make_scaling_transform(t, s);
    transform_textures(list, t);
}

// Completion

void post_process_textures(Texture* list) {
    for (Texture* node = list; node; node = node->next_layer.get()) {
        switch (node->kind) {
            case PLAIN_TEXTURE:
                post_process_pigment(node->pigment.get());
                post_process_normal(node->normal.get());
                break;
            case TILES_TEXTURE:
                post_process_textures(node->tile1.get());
                post_process_textures(node->tile2.get());
                break;
            case MATERIAL_TEXTURE:
                for (Texture* m = node->materials.get(); m; m = m->next_material.get()) post_process_textures(m);
                break;
            default:
                break;
        }
    }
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
