// Texture layer lists: creation, deep copies, release, transforms, completion
// and the tiles selection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/run_exit.h"
#include "scene/diagnostics.h"
#include "scene/texture_finishing.h"
#include "support/recording_host.h"
#include "texture/texture.h"

namespace orv {
namespace {

NewTexturePtr colour_texture(const Colour& c) {
    NewTexturePtr t = create_default_texture();
    t->pigment->type = PigmentType::colour;
    t->pigment->colour = c;
    return t;
}

// Follows next_layer only, so tiles and materials are not visited, and null gives an empty vector.
// The pointers do not own the nodes: they are valid only while some holder keeps the list alive.
std::vector<const Texture*> layers_of(const Texture* list) {
    std::vector<const Texture*> out;
    for (const Texture* t = list; t; t = t->next_layer.get()) out.push_back(t);
    return out;
}

TEST(TextureCreation, EachKindStartsWithEveryLinkNone) {
    struct Case {
        TexturePtr texture;
        TextureKind kind;
    };
    Case cases[] = {{create_texture(), TextureKind::plain},
                    {create_checker_texture(), TextureKind::tiles},
                    {create_material_texture(), TextureKind::material}};
    for (const Case& c : cases) {
        const Texture& t = *c.texture;
        EXPECT_EQ(t.kind, c.kind);
        EXPECT_EQ(t.next_material, nullptr);
        EXPECT_EQ(t.next_layer, nullptr);
        EXPECT_EQ(t.pigment, nullptr);
        EXPECT_EQ(t.normal, nullptr);
        EXPECT_EQ(t.finish, nullptr);
        EXPECT_EQ(t.transform, nullptr);
        EXPECT_EQ(t.tile1, nullptr);
        EXPECT_EQ(t.tile2, nullptr);
        EXPECT_EQ(t.materials, nullptr);
        EXPECT_EQ(t.material_image, nullptr);
        EXPECT_EQ(t.material_count, 0);
    }
}

TEST(TextureCreation, DefaultTextureHasNewPigmentAndFinishAndNoNormal) {
    TexturePtr t = create_default_texture();
    EXPECT_EQ(t->kind, TextureKind::plain);
    ASSERT_NE(t->pigment, nullptr);
    EXPECT_EQ(t->pigment->type, PigmentType::none);
    EXPECT_EQ(t->normal, nullptr);
    ASSERT_NE(t->finish, nullptr);
    EXPECT_EQ(t->finish->diffuse, 0.6);
}

TEST(TextureLayers, NewLayersGoInFrontInTheirOwnOrder) {
    TexturePtr list = colour_texture({1, 0, 0, 0});
    NewTexturePtr added = colour_texture({0, 1, 0, 0});
    // The added list has two layers, green then blue. Both must end up before the existing red
    // one, which gives green, blue, red and shows that the old list is hung behind the last added
    // layer.
    added->next_layer = colour_texture({0, 0, 1, 0});
    add_texture_layers(list, std::move(added));
    std::vector<const Texture*> layers = layers_of(list.get());
    ASSERT_EQ(layers.size(), 3u);
    EXPECT_EQ(*layers[0]->pigment->colour, Colour(0, 1, 0, 0));
    EXPECT_EQ(*layers[1]->pigment->colour, Colour(0, 0, 1, 0));
    EXPECT_EQ(*layers[2]->pigment->colour, Colour(1, 0, 0, 0));

    // Adding nothing leaves the list as it is, and adding to an empty list makes the added layers
    // the whole list.
    add_texture_layers(list, nullptr);
    EXPECT_EQ(layers_of(list.get()).size(), 3u);
    TexturePtr empty;
    add_texture_layers(empty, colour_texture({1, 1, 1, 0}));
    EXPECT_EQ(layers_of(empty.get()).size(), 1u);
}

TEST(TextureSharing, ChangingASharedListCopiesItForTheChangerOnly) {
    NewTexturePtr bottom = colour_texture({1, 0, 0, 0});
    bottom->normal = create_normal();
    bottom->normal->type = NormalType::bumps;
    bottom->normal->amount = 0.4;
    bottom->finish->phong = 1.0;
    bottom->pigment->colour_map = create_colour_map();
    TexturePtr list = std::move(bottom);
    add_texture_layers(list, colour_texture({0, 0, 1, 0.5}));

    TexturePtr mine = list;  // a second holder: shares every node
    const std::vector<const Texture*> orig = layers_of(list.get());
    EXPECT_EQ(layers_of(mine.get()), orig);

    scale_textures(mine, Vector3(2, 2, 2));
    const std::vector<const Texture*> dup = layers_of(mine.get());
    ASSERT_EQ(dup.size(), 2u);
    EXPECT_EQ(layers_of(list.get()), orig);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_NE(dup[i], orig[i]);
        EXPECT_NE(dup[i]->pigment.get(), orig[i]->pigment.get());
        // The finish, which scaling leaves as it is, stays shared.
        EXPECT_EQ(dup[i]->finish.get(), orig[i]->finish.get());
        EXPECT_EQ(*dup[i]->pigment->colour, *orig[i]->pigment->colour);
        ASSERT_NE(dup[i]->pigment->transform, nullptr);
        EXPECT_EQ(orig[i]->pigment->transform, nullptr);  // the other holder's list is untouched
    }
    EXPECT_EQ(dup[0]->normal, nullptr);
    ASSERT_NE(dup[1]->normal, nullptr);
    EXPECT_NE(dup[1]->normal.get(), orig[1]->normal.get());
    EXPECT_EQ(dup[1]->normal->amount, 0.4);
    EXPECT_EQ(orig[1]->normal->transform, nullptr);
    EXPECT_EQ(dup[1]->finish->phong, 1.0);
    EXPECT_EQ(dup[1]->pigment->colour_map, orig[1]->pigment->colour_map);  // shared

    // A holder alone changes its nodes in place; a finish it shares it
    // first takes a copy of.
    const Texture* first = mine.get();
    own_texture(mine).finish->phong = 0.25;
    EXPECT_EQ(mine.get(), first);
    EXPECT_NE(mine->finish.get(), orig[0]->finish.get());
    EXPECT_EQ(orig[0]->finish->phong, 0.0);
    EXPECT_EQ(list->finish->phong, 0.0);

    // Releasing one holder keeps the other whole (ASan checks the rest).
    list.reset();
    EXPECT_EQ(mine->next_layer->pigment->colour_map.use_count(), 1);
}

TEST(TextureSharing, TilesAndMaterialsCopyTheirListsOnChangeAndShareTheImage) {
    NewTexturePtr tiles = create_checker_texture();
    NewTexturePtr odd = colour_texture({1, 0, 0, 0});
    odd->next_layer = colour_texture({0, 1, 0, 0});
    tiles->tile1 = odd;
    tiles->tile2 = colour_texture({0, 0, 1, 0});
    TexturePtr tiles_list = tiles;
    translate_textures(tiles_list, Vector3(1, 0, 0));

    NewTexturePtr material = create_material_texture();
    NewTexturePtr first = colour_texture({1, 1, 0, 0});
    first->next_layer = colour_texture({0, 1, 1, 0});
    first->next_material = tiles_list;
    material->materials = first;
    material->material_count = 2;
    auto image_owner = std::make_shared<int>(0);
    material->material_image = std::shared_ptr<Image>(image_owner, nullptr);
    TexturePtr original = material;

    TexturePtr copy = original;
    scale_textures(copy, Vector3(2, 2, 2));
    EXPECT_NE(copy.get(), original.get());
    EXPECT_EQ(copy->kind, TextureKind::material);
    EXPECT_EQ(copy->material_count, 2);
    EXPECT_EQ(image_owner.use_count(), 3);
    ASSERT_NE(copy->transform, nullptr);
    EXPECT_EQ(original->transform, nullptr);

    // The first material keeps its own layers; the second is the tiles.
    const Texture* m1 = copy->materials.get();
    ASSERT_NE(m1, nullptr);
    EXPECT_NE(m1, original->materials.get());
    ASSERT_EQ(layers_of(m1).size(), 2u);
    EXPECT_EQ(*m1->next_layer->pigment->colour, Colour(0, 1, 1, 0));
    const Texture* m2 = m1->next_material.get();
    ASSERT_NE(m2, nullptr);
    EXPECT_EQ(m2->next_material, nullptr);
    EXPECT_EQ(m2->kind, TextureKind::tiles);
    EXPECT_NE(m2, original->materials->next_material.get());
    ASSERT_EQ(layers_of(m2->tile1.get()).size(), 2u);
    ASSERT_EQ(layers_of(m2->tile2.get()).size(), 1u);
    EXPECT_EQ(*m2->tile2->pigment->colour, Colour(0, 0, 1, 0));
    // Translated by 1, then scaled by 2 with the material; the original only translated.
    EXPECT_EQ(transform_point(Vector3(0, 0, 0), *m2->transform), Vector3(2, 0, 0));
    EXPECT_EQ(transform_point(Vector3(0, 0, 0), *original->materials->next_material->transform), Vector3(1, 0, 0));
}

TEST(TextureSharing, InvalidKindIsKeptForShadingToReport) {
    NewTexturePtr t = create_texture();
    t->kind = static_cast<TextureKind>(7);
    TexturePtr shared = t;
    TexturePtr copy = shared;
    EXPECT_EQ(static_cast<int>(own_texture(copy).kind), 7);
    EXPECT_NE(copy.get(), shared.get());
}

TEST(TextureRelease, VeryLongLayerAndMaterialChainsAreReleasedWithoutDeepRecursion) {
    // If each node released the next from within its own destructor, the nesting would be 200000
    // levels deep and could exhaust the stack. The chains therefore have to be taken apart in a
    // loop, and copying them must not recurse along the chain either.
    constexpr int N = 200000;
    TexturePtr list;
    for (int i = 0; i < N; ++i) add_texture_layers(list, create_texture());
    NewTexturePtr material = create_material_texture();
    // Points at the link to fill next: first the head of the material list, then next_material of
    // the node just added. This appends in constant time without walking the chain.
    TexturePtr* tail = &material->materials;
    for (int i = 0; i < N; ++i) {
        *tail = create_texture();
        // The node was just created and has a single holder, so own_texture does not copy it and
        // the address taken here remains valid for the next round.
        tail = &own_texture(*tail).next_material;
    }
    // Changing a shared chain copies it node by node.
    TexturePtr copy = list;
    translate_textures(copy, Vector3(1, 0, 0));
    EXPECT_EQ(layers_of(copy.get()).size(), static_cast<size_t>(N));
    TexturePtr material_copy = material;
    translate_textures(material_copy, Vector3(1, 0, 0));
    int count = 0;
    for (const Texture* m = material_copy->materials.get(); m; m = m->next_material.get()) ++count;
    EXPECT_EQ(count, N);
    EXPECT_NE(material_copy.get(), material.get());
    // The changes above gave each of the four pointers a chain of its own, so each reset drops the
    // last holder and releases a full chain at once.
    list.reset();
    copy.reset();
    material.reset();
    material_copy.reset();
    EXPECT_EQ(material_copy, nullptr);
}

TEST(TextureTransform, ScalingScalesPigmentAndNormalButNotFinish) {
    NewTexturePtr made = colour_texture({1, 0, 0, 0});
    made->normal = create_normal();
    made->normal->type = NormalType::bumps;
    made->finish->phong_size = 40.0;
    TexturePtr t = made;
    scale_textures(t, Vector3(2, 2, 2));
    ASSERT_NE(t->pigment->transform, nullptr);
    ASSERT_NE(t->normal->transform, nullptr);
    EXPECT_EQ(transform_point(Vector3(1, 1, 1), *t->pigment->transform), Vector3(2, 2, 2));
    EXPECT_EQ(inverse_transform_point(Vector3(1, 1, 1), *t->normal->transform), Vector3(0.5, 0.5, 0.5));
    EXPECT_EQ(t->finish->phong_size, 40.0);
    EXPECT_EQ(t->finish->diffuse, 0.6);
    EXPECT_EQ(t->transform, nullptr);  // a plain texture has no transform of its own
}

TEST(TextureTransform, EveryLayerAndSublistComposesInOrder) {
    NewTexturePtr made = create_checker_texture();
    made->tile1 = colour_texture({1, 0, 0, 0});
    made->tile2 = colour_texture({0, 0, 1, 0});
    made->next_layer = colour_texture({0, 1, 0, 0});
    TexturePtr tiles = made;
    rotate_textures(tiles, Vector3(0, 0, 90));
    translate_textures(tiles, Vector3(0, 0, 5));
    const Transform t = scaling_transform(Vector3(1, 1, 2));
    transform_textures(tiles, t);

    // (1, 0, 0) turns to (0, 1, 0), moves to (0, 1, 5), stretches to (0, 1, 10).
    for (const Transform* x : {tiles->transform.get(), tiles->tile1->pigment->transform.get(),
                               tiles->tile2->pigment->transform.get(),
                               tiles->next_layer->pigment->transform.get()}) {
        ASSERT_NE(x, nullptr);
        Vector3 p = transform_point(Vector3(1, 0, 0), *x);
        EXPECT_NEAR(p.x, 0.0, 1e-12);
        EXPECT_NEAR(p.y, 1.0, 1e-12);
        EXPECT_NEAR(p.z, 10.0, 1e-12);
    }
    TexturePtr none;
    translate_textures(none, Vector3(1, 1, 1));  // none: nothing
    EXPECT_EQ(none, nullptr);
}

// The expected tile follows from the sum of the cell numbers on the three axes. (1.5, 0.5, 0.5)
// gives 1 + 0 + 0, which is odd and selects tile1. (-0.5, -0.5, -0.5) gives -1 - 1 - 1 = -3, also
// odd.
struct TileCase {
    Vector3 point;
    bool odd;  // tile1
};

class SelectTileTest : public ::testing::TestWithParam<TileCase> {};

// The tiles can be empty textures because only their addresses are compared. No transform is set,
// so the point is used as it stands.
TEST_P(SelectTileTest, OddCellSumsSelectTile1) {
    NewTexturePtr tiles = create_checker_texture();
    tiles->tile1 = create_texture();
    tiles->tile2 = create_texture();
    const Texture* expected = GetParam().odd ? tiles->tile1.get() : tiles->tile2.get();
    EXPECT_EQ(select_tile(*tiles, GetParam().point), expected);
}

// The nudge takes 0.9995 to 1.0005, which lies in cell 1 and is therefore odd. The point at 3e300
// lies far beyond the range of any integer type, yet it must still select a definite tile, here
// tile2.
INSTANTIATE_TEST_SUITE_P(Points, SelectTileTest,
                         ::testing::Values(TileCase{{0.5, 0.5, 0.5}, false}, TileCase{{1.5, 0.5, 0.5}, true},
                                           TileCase{{-0.5, 0.5, 0.5}, true}, TileCase{{1.5, 1.5, 0.5}, false},
                                           TileCase{{-0.5, -0.5, -0.5}, true},
                                           // The nudge of 0.001 moves a point just below a face up.
                                           TileCase{{0.9995, 0.5, 0.5}, true},
                                           // -2.001 nudges to exactly -2: cell -3, one below floor.
                                           TileCase{{-2.001, 0.5, 0.5}, true},
                                           TileCase{{3e300, 0.5, 0.5}, false}));

TEST(SelectTile, PointGoesThroughTheTexturesTransform) {
    NewTexturePtr made = create_checker_texture();
    made->tile1 = create_texture();
    made->tile2 = create_texture();
    TexturePtr tiles = made;
    // The scaled tiles are a copy because made is still a holder. Without the way back through the
    // transform, the first point would lie in cell 1 and select tile1 instead.
    scale_textures(tiles, Vector3(2, 2, 2));
    // (1.5, 0.5, 0.5) is (0.75, 0.25, 0.25) in tile space: cell 0, even.
    EXPECT_EQ(select_tile(*tiles, Vector3(1.5, 0.5, 0.5)), tiles->tile2.get());
    // This point is (1.25, 0.25, 0.25) in tile space: cell 1, odd.
    EXPECT_EQ(select_tile(*tiles, Vector3(2.5, 0.5, 0.5)), tiles->tile1.get());
}

// Finishing reports through the diagnostics of the reader that completes
// the textures.
class PostProcessTexturesTest : public ::testing::Test {
protected:
    testing::RecordingHost host_;
    Reporter reporter_{host_};
    SceneSettings settings_;
    Diagnostics diagnostics_{nullptr, reporter_, settings_};
};

TEST_F(PostProcessTexturesTest, CompletesEveryPigmentOfLayersTilesAndMaterials) {
    auto with_pattern = [](PigmentType type) {
        NewTexturePtr t = create_default_texture();
        t->pigment->type = type;
        return t;
    };
    NewTexturePtr made = create_material_texture();
    NewTexturePtr first = with_pattern(PigmentType::spotted);
    NewTexturePtr tiles = create_checker_texture();
    tiles->tile1 = with_pattern(PigmentType::wood);
    NewTexturePtr even = colour_texture({1, 0, 0, 0});
    even->next_layer = with_pattern(PigmentType::agate);
    tiles->tile2 = even;
    first->next_material = tiles;
    made->materials = first;
    made->next_layer = with_pattern(PigmentType::marble);
    TexturePtr material = made;

    EXPECT_FALSE(textures_complete(material.get()));
    EXPECT_EQ(post_process_textures(diagnostics_, material), 0);
    EXPECT_TRUE(textures_complete(material.get()));
    const Texture* t = material->materials->next_material.get();
    EXPECT_EQ(material->materials->pigment->colour_map, builtin_colour_map(PigmentType::spotted));
    EXPECT_EQ(t->tile1->pigment->colour_map, builtin_colour_map(PigmentType::wood));
    EXPECT_TRUE(t->tile2->pigment->flags & PatternFlag::finished);
    EXPECT_EQ(t->tile2->next_layer->pigment->colour_map, builtin_colour_map(PigmentType::agate));
    EXPECT_EQ(material->next_layer->pigment->colour_map, builtin_colour_map(PigmentType::marble));
}

TEST_F(PostProcessTexturesTest, PlainTextureWithoutPigmentEndsTheRun) {
    TexturePtr t = create_texture();
    EXPECT_THROW(post_process_textures(diagnostics_, t), RunEnded);
    EXPECT_NE(host_.err.find("Missing pigment"), std::string::npos);
}

TEST_F(PostProcessTexturesTest, NormalWithoutPatternEndsTheRun) {
    NewTexturePtr made = colour_texture({1, 0, 0, 0});
    made->normal = create_normal();
    TexturePtr t = made;
    EXPECT_THROW(post_process_textures(diagnostics_, t), RunEnded);
    EXPECT_NE(host_.err.find("No normal type given"), std::string::npos);
}

}  // namespace
}  // namespace orv
