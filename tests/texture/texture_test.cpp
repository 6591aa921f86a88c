// Texture layer lists: creation, deep copies, release, transforms, completion
// and the tiles selection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/run_exit.h"
#include "support/recording_host.h"
#include "texture/texture.h"

namespace orv {
namespace {

TexturePtr colour_texture(const Colour& c) {
    TexturePtr t = create_default_texture();
    t->pigment->type = COLOUR_PATTERN;
    t->pigment->colour = std::make_unique<Colour>(c);
    return t;
}

std::vector<const Texture*> layers_of(const Texture* list) {
    std::vector<const Texture*> out;
    for (const Texture* t = list; t; t = t->next_layer.get()) out.push_back(t);
    return out;
}

TEST(TextureCreation, EachKindStartsWithEveryLinkNone) {
    struct Case {
        TexturePtr texture;
        uint8_t kind;
    };
    Case cases[] = {{create_texture(), PLAIN_TEXTURE},
                    {create_checker_texture(), TILES_TEXTURE},
                    {create_material_texture(), MATERIAL_TEXTURE}};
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
    EXPECT_EQ(t->kind, PLAIN_TEXTURE);
    ASSERT_NE(t->pigment, nullptr);
    EXPECT_EQ(t->pigment->type, NO_PATTERN);
    EXPECT_EQ(t->normal, nullptr);
    ASSERT_NE(t->finish, nullptr);
    EXPECT_EQ(t->finish->diffuse, 0.6);
}

TEST(TextureLayers, NewLayersGoInFrontInTheirOwnOrder) {
    TexturePtr list = colour_texture({1, 0, 0, 0});
    TexturePtr added = colour_texture({0, 1, 0, 0});
    added->next_layer = colour_texture({0, 0, 1, 0});
    add_texture_layers(list, std::move(added));
    std::vector<const Texture*> layers = layers_of(list.get());
    ASSERT_EQ(layers.size(), 3u);
    EXPECT_EQ(*layers[0]->pigment->colour, Colour(0, 1, 0, 0));
    EXPECT_EQ(*layers[1]->pigment->colour, Colour(0, 0, 1, 0));
    EXPECT_EQ(*layers[2]->pigment->colour, Colour(1, 0, 0, 0));

    add_texture_layers(list, nullptr);
    EXPECT_EQ(layers_of(list.get()).size(), 3u);
    TexturePtr empty;
    add_texture_layers(empty, colour_texture({1, 1, 1, 0}));
    EXPECT_EQ(layers_of(empty.get()).size(), 1u);
}

TEST(TextureCopy, PlainLayersAreCopiedDeepAndIndependently) {
    TexturePtr list = colour_texture({1, 0, 0, 0});
    list->normal = create_normal();
    list->normal->type = BUMPS_NORMAL;
    list->normal->amount = 0.4;
    list->finish->phong = 1.0;
    list->pigment->colour_map = create_colour_map();
    add_texture_layers(list, colour_texture({0, 0, 1, 0.5}));

    TexturePtr copy = copy_textures(list.get());
    std::vector<const Texture*> orig = layers_of(list.get());
    std::vector<const Texture*> dup = layers_of(copy.get());
    ASSERT_EQ(dup.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_NE(dup[i], orig[i]);
        EXPECT_NE(dup[i]->pigment.get(), orig[i]->pigment.get());
        EXPECT_NE(dup[i]->finish.get(), orig[i]->finish.get());
        EXPECT_EQ(*dup[i]->pigment->colour, *orig[i]->pigment->colour);
    }
    EXPECT_EQ(dup[0]->normal, nullptr);
    ASSERT_NE(dup[1]->normal, nullptr);
    EXPECT_NE(dup[1]->normal.get(), orig[1]->normal.get());
    EXPECT_EQ(dup[1]->normal->amount, 0.4);
    EXPECT_EQ(dup[1]->finish->phong, 1.0);
    EXPECT_EQ(dup[1]->pigment->colour_map, orig[1]->pigment->colour_map);  // shared

    // Changing the original leaves the copy alone, and the other way round.
    list->next_layer->finish->phong = 0.0;
    *list->pigment->colour = Colour(1, 1, 1, 1);
    copy->next_layer->normal->amount = 9.0;
    EXPECT_EQ(dup[1]->finish->phong, 1.0);
    EXPECT_EQ(*dup[0]->pigment->colour, Colour(0, 0, 1, 0.5));
    EXPECT_EQ(orig[1]->normal->amount, 0.4);

    // Releasing the original keeps the copy whole (ASan checks the rest).
    destroy_textures(list);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(copy->next_layer->pigment->colour_map.use_count(), 1);
    EXPECT_EQ(copy_textures(nullptr), nullptr);
}

TEST(TextureCopy, TilesAndMaterialsCopyTheirListsAndShareTheImage) {
    TexturePtr tiles = create_checker_texture();
    tiles->tile1 = colour_texture({1, 0, 0, 0});
    tiles->tile1->next_layer = colour_texture({0, 1, 0, 0});
    tiles->tile2 = colour_texture({0, 0, 1, 0});
    translate_textures(tiles.get(), Vector3(1, 0, 0));

    TexturePtr material = create_material_texture();
    material->materials = colour_texture({1, 1, 0, 0});
    material->materials->next_layer = colour_texture({0, 1, 1, 0});
    material->materials->next_material = std::move(tiles);
    material->material_count = 2;
    auto image_owner = std::make_shared<int>(0);
    material->material_image = std::shared_ptr<Image>(image_owner, nullptr);
    scale_textures(material.get(), Vector3(2, 2, 2));

    TexturePtr copy = copy_textures(material.get());
    EXPECT_EQ(copy->kind, MATERIAL_TEXTURE);
    EXPECT_EQ(copy->material_count, 2);
    EXPECT_EQ(image_owner.use_count(), 3);
    ASSERT_NE(copy->transform, nullptr);
    EXPECT_NE(copy->transform.get(), material->transform.get());

    // The first material keeps its own layers; the second is the tiles.
    const Texture* m1 = copy->materials.get();
    ASSERT_NE(m1, nullptr);
    EXPECT_NE(m1, material->materials.get());
    ASSERT_EQ(layers_of(m1).size(), 2u);
    EXPECT_EQ(*m1->next_layer->pigment->colour, Colour(0, 1, 1, 0));
    const Texture* m2 = m1->next_material.get();
    ASSERT_NE(m2, nullptr);
    EXPECT_EQ(m2->next_material, nullptr);
    EXPECT_EQ(m2->kind, TILES_TEXTURE);
    EXPECT_NE(m2, material->materials->next_material.get());
    ASSERT_EQ(layers_of(m2->tile1.get()).size(), 2u);
    ASSERT_EQ(layers_of(m2->tile2.get()).size(), 1u);
    EXPECT_EQ(*m2->tile2->pigment->colour, Colour(0, 0, 1, 0));
    // Translated by 1, then scaled by 2 with the material.
    EXPECT_EQ(transform_point(Vector3(0, 0, 0), *m2->transform), Vector3(2, 0, 0));
}

TEST(TextureCopy, InvalidKindIsKeptForShadingToReport) {
    TexturePtr t = create_texture();
    t->kind = 7;
    EXPECT_EQ(copy_textures(t.get())->kind, 7);
}

TEST(TextureRelease, VeryLongLayerAndMaterialChainsAreReleasedWithoutDeepRecursion) {
    constexpr int N = 200000;
    TexturePtr list;
    for (int i = 0; i < N; ++i) add_texture_layers(list, create_texture());
    TexturePtr material = create_material_texture();
    Texture* tail = nullptr;
    for (int i = 0; i < N; ++i) {
        TexturePtr m = create_texture();
        Texture* raw = m.get();
        if (tail)
            tail->next_material = std::move(m);
        else
            material->materials = std::move(m);
        tail = raw;
    }
    TexturePtr copy = copy_textures(list.get());
    EXPECT_EQ(layers_of(copy.get()).size(), static_cast<size_t>(N));
    TexturePtr material_copy = copy_textures(material.get());
    int count = 0;
    for (const Texture* m = material_copy->materials.get(); m; m = m->next_material.get()) ++count;
    EXPECT_EQ(count, N);
    destroy_textures(list);
    destroy_textures(copy);
    destroy_textures(material);
    destroy_textures(material_copy);
    EXPECT_EQ(material_copy, nullptr);
}

TEST(TextureTransform, ScalingScalesPigmentAndNormalButNotFinish) {
    TexturePtr t = colour_texture({1, 0, 0, 0});
    t->normal = create_normal();
    t->normal->type = BUMPS_NORMAL;
    t->finish->phong_size = 40.0;
    scale_textures(t.get(), Vector3(2, 2, 2));
    ASSERT_NE(t->pigment->transform, nullptr);
    ASSERT_NE(t->normal->transform, nullptr);
    EXPECT_EQ(transform_point(Vector3(1, 1, 1), *t->pigment->transform), Vector3(2, 2, 2));
    EXPECT_EQ(inverse_transform_point(Vector3(1, 1, 1), *t->normal->transform), Vector3(0.5, 0.5, 0.5));
    EXPECT_EQ(t->finish->phong_size, 40.0);
    EXPECT_EQ(t->finish->diffuse, 0.6);
    EXPECT_EQ(t->transform, nullptr);  // a plain texture has no transform of its own
}

TEST(TextureTransform, EveryLayerAndSublistComposesInOrder) {
    TexturePtr tiles = create_checker_texture();
    tiles->tile1 = colour_texture({1, 0, 0, 0});
    tiles->tile2 = colour_texture({0, 0, 1, 0});
    tiles->next_layer = colour_texture({0, 1, 0, 0});
    rotate_textures(tiles.get(), Vector3(0, 0, 90));
    translate_textures(tiles.get(), Vector3(0, 0, 5));
    Transform t;
    make_scaling_transform(t, Vector3(1, 1, 2));
    transform_textures(tiles.get(), t);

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
    translate_textures(nullptr, Vector3(1, 1, 1));  // none: nothing
}

struct TileCase {
    Vector3 point;
    bool odd;  // tile1
};

class SelectTileTest : public ::testing::TestWithParam<TileCase> {};

TEST_P(SelectTileTest, OddCellSumsSelectTile1) {
    TexturePtr tiles = create_checker_texture();
    tiles->tile1 = create_texture();
    tiles->tile2 = create_texture();
    const Texture* expected = GetParam().odd ? tiles->tile1.get() : tiles->tile2.get();
    EXPECT_EQ(select_tile(*tiles, GetParam().point), expected);
}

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
    TexturePtr tiles = create_checker_texture();
    tiles->tile1 = create_texture();
    tiles->tile2 = create_texture();
    scale_textures(tiles.get(), Vector3(2, 2, 2));
    // (1.5, 0.5, 0.5) is (0.75, 0.25, 0.25) in tile space: cell 0, even.
    EXPECT_EQ(select_tile(*tiles, Vector3(1.5, 0.5, 0.5)), tiles->tile2.get());
    EXPECT_EQ(select_tile(*tiles, Vector3(2.5, 0.5, 0.5)), tiles->tile1.get());
}

class PostProcessTexturesTest : public ::testing::Test {
protected:
    testing::InstalledRecordingHost host_;
};

TEST_F(PostProcessTexturesTest, CompletesEveryPigmentOfLayersTilesAndMaterials) {
    TexturePtr material = create_material_texture();
    material->materials = create_default_texture();
    material->materials->pigment->type = SPOTTED_PATTERN;
    TexturePtr tiles = create_checker_texture();
    tiles->tile1 = create_default_texture();
    tiles->tile1->pigment->type = WOOD_PATTERN;
    tiles->tile2 = colour_texture({1, 0, 0, 0});
    tiles->tile2->next_layer = create_default_texture();
    tiles->tile2->next_layer->pigment->type = AGATE_PATTERN;
    material->materials->next_material = std::move(tiles);
    material->next_layer = create_default_texture();
    material->next_layer->pigment->type = MARBLE_PATTERN;

    post_process_textures(material.get());
    const Texture* t = material->materials->next_material.get();
    EXPECT_EQ(material->materials->pigment->colour_map, builtin_colour_map(SPOTTED_PATTERN));
    EXPECT_EQ(t->tile1->pigment->colour_map, builtin_colour_map(WOOD_PATTERN));
    EXPECT_TRUE(t->tile2->pigment->flags & POST_DONE);
    EXPECT_EQ(t->tile2->next_layer->pigment->colour_map, builtin_colour_map(AGATE_PATTERN));
    EXPECT_EQ(material->next_layer->pigment->colour_map, builtin_colour_map(MARBLE_PATTERN));
}

TEST_F(PostProcessTexturesTest, PlainTextureWithoutPigmentEndsTheRun) {
    TexturePtr t = create_texture();
    EXPECT_THROW(post_process_textures(t.get()), RunEnded);
    EXPECT_NE(host_.err.find("Missing pigment"), std::string::npos);
}

TEST_F(PostProcessTexturesTest, NormalWithoutPatternEndsTheRun) {
    TexturePtr t = colour_texture({1, 0, 0, 0});
    t->normal = create_normal();
    EXPECT_THROW(post_process_textures(t.get()), RunEnded);
    EXPECT_NE(host_.err.find("No normal type given"), std::string::npos);
}

}  // namespace
}  // namespace orv
