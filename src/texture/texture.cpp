#include "texture/texture.h"

#include <bit>
#include <cmath>

#include "core/record_allocation.h"

namespace orv {

Texture::~Texture() {
    // Free the chains node by node so that a long list never recurses deeply:
    // each node this list holds alone is released with its own chain link
    // already taken out. A node someone else shares stays with them.
    auto release_chain = [](TexturePtr head, TexturePtr Texture::*link) {
        // A count of 1 means head is the only holder, so the node dies here and its link may be
        // taken out; at a shared node the loop ends and only this reference is dropped.
        while (head && head.use_count() == 1) {
            // Every node is made as a non-const Texture (allocate_texture).
            TexturePtr rest = std::move(const_cast<Texture&>(*head).*link);
            // With rest already moved out, the destructor this runs finds that link empty and does
            // not recurse along the chain.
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
        return make_shared_record<Texture>(std::forward<Args>(args)...);
    } catch (const std::bad_alloc&) {
        out_of_memory(what);
    }
}

}  // namespace

NewTexturePtr create_texture() { return allocate_texture("texture"); }

NewTexturePtr create_checker_texture() {
    NewTexturePtr t = allocate_texture("checker texture");
    t->kind = TextureKind::tiles;
    return t;
}

NewTexturePtr create_material_texture() {
    NewTexturePtr t = allocate_texture("material texture");
    t->kind = TextureKind::material;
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
        link = allocate_texture(shared.kind == TextureKind::tiles      ? "checker texture"
                                : shared.kind == TextureKind::material ? "material texture"
                                                                  : "texture",
                                shared);
    }
    // The link alone holds the node, and every node is made non-const.
    return const_cast<Texture&>(*link);
}

void add_texture_layers(TexturePtr& list, TexturePtr layers) {
    if (!layers) return;
    // With an empty list the new layers are taken over as they are, still shared and without a
    // copy.
    if (list) {
        // Each node down to the last must be owned, since changing the last one's link changes the
        // chain above it. Layers A, B put before list C give A, B, C. Adding a list to itself
        // makes no cycle, because the shared nodes are copied first.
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
            case TextureKind::plain:
                transform_pigment(node.pigment.get(), t);
                transform_normal(node.normal.get(), t);
                break;
            case TextureKind::tiles:
                if (!node.transform) node.transform = create_transform();
                *node.transform *= t;
                transform_textures(node.tile1, t);
                transform_textures(node.tile2, t);
                break;
            case TextureKind::material:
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
            case TextureKind::plain:
                if (!node->pigment || !(node->pigment->flags & PatternFlag::finished)) return false;
                if (node->normal && !(node->normal->flags & PatternFlag::finished)) return false;
                break;
            case TextureKind::tiles:
                if (!textures_complete(node->tile1.get()) || !textures_complete(node->tile2.get())) return false;
                break;
            case TextureKind::material:
                for (const Texture* m = node->materials.get(); m; m = m->next_material.get())
                    if (!textures_complete(m)) return false;
                break;
            default:
                break;
        }
    }
    return true;
}

// Sharing equal textures

namespace {

// Every field below takes part in the comparison: a field added to one of
// these records must be added there too.
static_assert(sizeof(Finish) == 96, "a new finish field must join same_finish");
static_assert(sizeof(Pigment) == 224, "a new pigment field must join same_pigment");
static_assert(sizeof(Texture) == 104, "a new texture field must join shareable");

// A hash of values taken bit for bit: equal bits shade alike, -0 and 0 or
// two NaNs need not.
struct Bits {
    uint64_t hash = 1469598103934665603ull;
    void add(uint64_t v) {
        hash = (hash ^ v) * 0x9e3779b97f4a7c15ull;
        hash ^= hash >> 29;
    }
    void add(double d) { add(std::bit_cast<uint64_t>(d)); }
    void add(int v) { add(static_cast<uint64_t>(static_cast<uint32_t>(v))); }
    void add(PigmentType type) { add(static_cast<int>(type)); }
    void add(PatternFlags flags) { add(static_cast<int>(flags.bits())); }
    void add(const Vector3& v) {
        add(v.x);
        add(v.y);
        add(v.z);
    }
    void add(const Colour& c) {
        add(c.red);
        add(c.green);
        add(c.blue);
        add(c.filter);
    }
};

void add_finish(Bits& b, const Finish& f) {
    for (double d : {f.reflection, f.ambient, f.diffuse, f.brilliance, f.ior, f.refraction, f.specular,
                     f.inverse_roughness, f.phong, f.phong_size, f.crand})
        b.add(d);
    b.add(static_cast<int>(f.metallic));
}

void add_pigment(Bits& b, const Pigment& p) {
    b.add(p.type);
    b.add(p.octaves);
    b.add(p.flags);
    b.add(p.turbulence);
    b.add(p.omega);
    b.add(p.lambda);
    b.add(p.frequency);
    b.add(p.phase);
    b.add(p.colour.has_value() ? 1 : 0);
    if (p.colour) b.add(*p.colour);
    b.add(p.quick_colour);
    b.add(p.gradient);
    b.add(p.agate_turb);
    b.add(p.iterations);
}

uint64_t texture_bits(const Texture& t) {
    Bits b;
    add_pigment(b, *t.pigment);
    add_finish(b, *t.finish);
    return b.hash;
}

// The fields the hash covers, bit for bit.
bool same_texture(const Texture& s, const Texture& t) {
        const Pigment& p = *s.pigment;
        const Pigment& q = *t.pigment;
        const auto same = [](double u, double v) { return std::bit_cast<uint64_t>(u) == std::bit_cast<uint64_t>(v); };
        const auto same3 = [&](const Vector3& u, const Vector3& v) {
            return same(u.x, v.x) && same(u.y, v.y) && same(u.z, v.z);
        };
        const auto same_colour = [&](const Colour& u, const Colour& v) {
            return same(u.red, v.red) && same(u.green, v.green) && same(u.blue, v.blue) && same(u.filter, v.filter);
        };
        if (p.type != q.type || p.octaves != q.octaves || p.flags != q.flags || !same3(p.turbulence, q.turbulence) ||
            !same(p.omega, q.omega) || !same(p.lambda, q.lambda) || !same(p.frequency, q.frequency) ||
            !same(p.phase, q.phase) || p.colour.has_value() != q.colour.has_value() ||
            (p.colour && !same_colour(*p.colour, *q.colour)) || !same_colour(p.quick_colour, q.quick_colour) ||
            !same3(p.gradient, q.gradient) || !same(p.agate_turb, q.agate_turb) || p.iterations != q.iterations)
            return false;
        const Finish& f = *s.finish;
        const Finish& g = *t.finish;
        return same(f.reflection, g.reflection) && same(f.ambient, g.ambient) && same(f.diffuse, g.diffuse) &&
               same(f.brilliance, g.brilliance) && same(f.ior, g.ior) && same(f.refraction, g.refraction) &&
               same(f.specular, g.specular) && same(f.inverse_roughness, g.inverse_roughness) &&
               same(f.phong, g.phong) && same(f.phong_size, g.phong_size) && same(f.crand, g.crand) &&
               f.metallic == g.metallic;
}

bool shareable(const Texture& t) {
    if (t.kind != TextureKind::plain || t.next_layer || t.next_material || t.transform || t.tile1 || t.tile2 ||
        t.materials || t.material_image || t.material_count != 0)
        return false;
    if (!t.pigment || !t.finish || t.normal) return false;
    const Pigment& p = *t.pigment;
    if (p.image || p.transform || p.colour_map) return false;
    return !(t.finish->refraction > 0.0);
}

}  // namespace

void TextureTable::share(TexturePtr& list) {
    // A list someone else holds too (a declared or the default texture) is
    // shared already.
    if (!list || list.use_count() != 1 || !shareable(*list)) return;
    const uint64_t key = texture_bits(*list);
    auto [first, end] = known_.equal_range(key);
    for (auto it = first; it != end; ++it) {
        if (it->second == list) return;
        if (same_texture(*it->second, *list)) {
            list = it->second;
            return;
        }
    }
    if (known_.size() < MAX_KNOWN) known_.emplace(key, list);
}

// Tiles

namespace {

// Cell index of a coordinate already nudged by 0.001. For negative whole
// numbers it is one less than floor.
double tile_cell(double d) { return d >= 0.0 ? std::floor(d) : -std::floor(-d) - 1.0; }

}  // namespace

// The 0.001 keeps points a rounding error below a whole number in the upper cell. For (-0.5, 0, 0)
// the cells are -1, 0 and 0, the sum is odd and tile1 is chosen; the origin sums to 0 and gives
// tile2.
const Texture* select_tile(const Texture& tiles, const Vector3& point) {
    Vector3 p = tiles.transform ? inverse_transform_point(point, *tiles.transform) : point;
    // Summed as doubles: whole numbers stay exact far beyond any int.
    double sum = tile_cell(p.x + 0.001) + tile_cell(p.y + 0.001) + tile_cell(p.z + 0.001);
    // fmod keeps the sign of its first argument, so without fabs a sum of -1 would give -1 and
    // count as even.
    bool odd = std::fmod(std::fabs(sum), 2.0) == 1.0;
    return odd ? tiles.tile1.get() : tiles.tile2.get();
}

}  // namespace orv
