// Object blocks: the identifier shortcut, CSG blocks, light sources, bounds
// and clips, object modifiers, and the finishing of top-level objects.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "render/light_source.h"
#include "scene/parser_fixture.h"
#include "shapes/csg.h"
#include "shapes/sphere.h"
#include "texture/texture.h"

namespace orv {
namespace {

// Parses small scene texts and checks the objects they leave in the frame. Most tests call
// parse(), compare its result with 0 or EXIT_RUN_ERROR, and then read objects through object_as()
// or messages through host_. Options and the language version steer the parse, so they are set
// before it. Top-level objects and CSG children are stored last first, so index 0 is usually the
// last one written. The parameterised classes derive from this one to run one scene pattern with
// several keywords or modifiers, and the final test calls parse_object_modifiers() directly on a
// shape of its own.
class ObjectBlocks : public testing::ParserFixture {
protected:
    // Both steps throw on a mismatch: at() for a missing child, and the reference cast for a child
    // that is not a sphere. A wrong tree therefore fails the test instead of reading through a bad
    // pointer.
    const Sphere& sphere_child(const CSGObject& csg, size_t i) {
        return dynamic_cast<const Sphere&>(*csg.children.at(i));
    }
    // Returns -1 in every component when the object has no texture, pigment or plain colour. That
    // matches none of the expected colours, so the comparison fails without a null dereference.
    static Colour pigment_colour(const SceneObject& object) {
        const Pigment* pigment = object.texture ? object.texture->pigment.get() : nullptr;
        return pigment && pigment->colour ? *pigment->colour : Colour(-1, -1, -1, -1);
    }
};

// Ends in a newline, so text appended to it starts on the second scene line.
constexpr const char* DECLARED_SPHERE = "#declare S = sphere { <0, 0, 0>, 1 pigment { colour red 1 } }\n";

// Identifier shortcut and "object" blocks

class IdentifierShortcut : public ObjectBlocks, public ::testing::WithParamInterface<const char*> {};

TEST_P(IdentifierShortcut, BlockStartingWithADeclaredObjectIsACopyOfIt) {
    ASSERT_EQ(parse(std::string(DECLARED_SPHERE) + GetParam() + " { S translate <1, 0, 0> }"), 0) << host_.log;
    EXPECT_EQ(object_as<Sphere>(0).center, Vector3(1, 0, 0));
    EXPECT_TRUE(contains(host_.log, "Found object identifier that should be in object statement"));
    EXPECT_TRUE(frame().light_sources.empty());

    settings_.language_version = 1.0;
    ASSERT_EQ(parse(std::string(DECLARED_SPHERE) + GetParam() + " { S translate <1, 0, 0> }"), 0) << host_.log;
    EXPECT_EQ(object_as<Sphere>(0).center, Vector3(1, 0, 0));
    EXPECT_FALSE(contains(host_.log, "Found"));
}

// Covers CSG keywords, a plain shape and a light, since each kind of block has to recognise a
// leading object identifier.
INSTANTIATE_TEST_SUITE_P(EveryBlockKind, IdentifierShortcut,
                         ::testing::Values("union", "merge", "difference", "sphere", "light_source"));

// The bare S and the object block each place a copy. In the block the modifiers run in order: the
// centre goes to <0, 2, 0>, then scaling by 2 makes it <0, 4, 0> with radius 2. The block was
// written last, so it is index 0. Index 1 shows that those changes did not reach the other copy.
TEST_F(ObjectBlocks, DeclaredObjectsAreIndependentCopies) {
    ASSERT_EQ(parse(std::string(DECLARED_SPHERE) + "S object { S translate <0, 2, 0> scale 2 }"), 0);
    ASSERT_EQ(frame().objects.size(), 2u);
    EXPECT_EQ(object_as<Sphere>(0).center, Vector3(0, 4, 0));
    EXPECT_EQ(object_as<Sphere>(0).radius, 2.0);
    EXPECT_EQ(object_as<Sphere>(1).center, Vector3(0, 0, 0));
    EXPECT_EQ(pigment_colour(object_as<Sphere>(1)), Colour(1, 0, 0, 0));
}

// The first thing in an object block has to be an object; a modifier in that place ends the run.
TEST_F(ObjectBlocks, ObjectBlockNeedsAnObject) {
    EXPECT_EQ(parse("object { translate <1, 0, 0> }"), EXIT_RUN_ERROR);
    EXPECT_TRUE(contains(host_.log, "object expected but translate found instead.\n"));
}

// A declaration whose right side started no object leaves a name without
// an object: using it is an error, not a crash.
TEST_F(ObjectBlocks, NameDeclaredWithoutAnObjectStartsNoObject) {
    // The second #declare stands where A's object should be, so A becomes an object identifier
    // that holds nothing. The block, CSG and top-level paths each have to notice this.
    EXPECT_EQ(parse("#declare A = #declare B = 1 object { A }"), EXIT_RUN_ERROR);
    EXPECT_TRUE(contains(host_.log, "object expected but object identifier found instead.\n"));
    EXPECT_EQ(parse("#declare A = #declare B = 1 union { A }"), EXIT_RUN_ERROR);
    EXPECT_EQ(parse("#declare A = #declare B = 1 A"), EXIT_RUN_ERROR);
}

// Declarations that each copy the one before twice would double the scene
// with every line; ones that nest it deeper would outgrow the stack of every
// routine that walks the tree.
TEST_F(ObjectBlocks, CopiesOfDeclaredObjectsAreBoundedInNumberAndDepth) {
    std::string doubling = "#declare A0 = union { sphere { <0, 0, 0>, 1 } sphere { <0, 0, 0>, 1 } }\n";
    for (int i = 1; i < 40; ++i)
        doubling += "#declare A" + std::to_string(i) + " = union { object { A" + std::to_string(i - 1) +
                    " } object { A" + std::to_string(i - 1) + " } }\n";
    EXPECT_EQ(parse(doubling + "object { A39 }"), EXIT_RUN_ERROR);
    EXPECT_TRUE(contains(host_.err, "Too many objects: the copies of declared objects exceed 2000000 objects"));
    EXPECT_TRUE(contains(host_.log, "line 19 column 48\n")) << host_.log;

    std::string deepening = "#declare A0 = sphere { <0, 0, 0>, 1 }\n";
    for (int i = 1; i < 200; ++i)
        deepening += "#declare A" + std::to_string(i) + " = union { union { object { A" + std::to_string(i - 1) +
                     " } } }\n";
    EXPECT_EQ(parse(deepening + "object { A199 }"), EXIT_RUN_ERROR);
    EXPECT_TRUE(contains(host_.err, "Objects nested too deeply: more than 256 levels"));
    EXPECT_TRUE(contains(host_.log, "line 129 column 42\n")) << host_.log;

    // A127 is 255 levels deep: in an object block it makes 256, in a union
    // inside that 257.
    const std::string upto_127 = deepening.substr(0, deepening.find("#declare A128"));
    EXPECT_EQ(parse(upto_127 + "object { A127 }"), 0) << host_.err;
    EXPECT_EQ(parse(upto_127 + "union { object { A127 } }"), EXIT_RUN_ERROR);
}

// U is a null rotation followed by T, so T's steps act on the sphere in order. Scaling by 2 takes
// centre <1, 0, 0> and radius 1 to <2, 0, 0> and 2, and the translation moves the centre to <3, 0,
// 0>. The box then runs from 1 to 5 in x and from -2 to 2 in y and z.
TEST_F(ObjectBlocks, TransformBlockComposesInOrderAndEndsAtAnIdentifier) {
    ASSERT_EQ(parse("#declare T = transform { scale 2 translate <1, 0, 0> }\n"
                    "#declare U = transform { rotate <0, 0, 0> T }\n"
                    "sphere { <1, 0, 0>, 1 transform U }"),
              0);
    const Sphere& s = object_as<Sphere>(0);
    EXPECT_TRUE((s.trans != nullptr));
    EXPECT_EQ(s.bbox_lower, Vector3(1, -2, -2));
    EXPECT_EQ(s.bbox_lengths, Vector3(4, 4, 4));

    // An identifier closes the list of steps, so only the brace may follow T.
    EXPECT_EQ(parse("#declare T = transform { scale 2 }\n#declare U = transform { T scale 2 }"), EXIT_RUN_ERROR);
    EXPECT_TRUE(contains(host_.log, "No matching } in transform, scale found instead.\n"));
    // As an object modifier, "transform" takes a declared name and not steps written in place.
    EXPECT_EQ(parse("sphere { <0, 0, 0>, 1 transform scale 2 }"), EXIT_RUN_ERROR);
    EXPECT_TRUE(contains(host_.log, "transform identifier expected but scale found instead.\n"));
}

// CSG

TEST_F(ObjectBlocks, DifferenceInvertsEveryChildAfterTheFirstAndListsThemLastFirst) {
    options_.use_slabs = 1;
    ASSERT_EQ(parse("difference { sphere { <0, 0, 0>, 1 } sphere { <1, 0, 0>, 1 } sphere { <2, 0, 0>, 1 } }"), 0);
    const auto& d = object_as<CSGObject>(0);
    EXPECT_EQ(d.operation(), CsgOperation::Intersection);
    ASSERT_EQ(d.children.size(), 3u);
    const double centres[] = {2, 1, 0};
    const int inverted[] = {1, 1, 0};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(sphere_child(d, i).center.x, centres[i]);
        EXPECT_EQ(sphere_child(d, i).inverted, inverted[i]);
        EXPECT_TRUE(sphere_child(d, i).type & ObjectFlag::in_csg);
    }
    EXPECT_EQ(d.bbox_lower, Vector3(-1, -1, -1));
    EXPECT_EQ(d.bbox_lengths, Vector3(4, 2, 2));
}

// Index 0 is the composite, written last, which becomes a plain union with a warning. Its
// bounded_by keeps it a single object, because a union without bounds or clips can dissolve into
// its children and shift the indices.
TEST_F(ObjectBlocks, CsgKeywordsMakeTheirOperations) {
    ASSERT_EQ(parse("merge { sphere { <0, 0, 0>, 1 } sphere { <1, 0, 0>, 1 } }\n"
                    "intersection { sphere { <0, 0, 0>, 1 } sphere { <1, 0, 0>, 1 } }\n"
                    "composite { sphere { <0, 0, 0>, 1 } sphere { <1, 0, 0>, 1 } bounded_by { sphere { <0, 0, 0>, 3 } } }"),
              0);
    EXPECT_EQ(object_as<CSGObject>(0).operation(), CsgOperation::Union);
    EXPECT_EQ(object_as<CSGObject>(1).operation(), CsgOperation::Intersection);
    EXPECT_EQ(object_as<CSGObject>(2).operation(), CsgOperation::Merge);
    EXPECT_TRUE(contains(host_.out, "Use union instead of composite"));
}

TEST_F(ObjectBlocks, CsgWithOneChildWarnsFromVersionOnePointFive) {
    ASSERT_EQ(parse("merge { sphere { <0, 0, 0>, 1 } }"), 0);
    EXPECT_TRUE(contains(host_.out, "Should have at least 2 objects in csg"));
    settings_.language_version = 1.0;
    ASSERT_EQ(parse("merge { sphere { <0, 0, 0>, 1 } }"), 0);
    EXPECT_FALSE(contains(host_.out, "Should have"));
}

TEST_F(ObjectBlocks, PatchInIntersectionWarnsAndIsStillAdded) {
    ASSERT_EQ(parse("intersection { sphere { <0, 0, 0>, 1 } light_source { <0, 0, 0> colour red 1 } }"), 0);
    EXPECT_TRUE(contains(host_.out, "Patch objects not allowed in intersection"));
    const auto& csg = object_as<CSGObject>(0);
    EXPECT_EQ(csg.children.size(), 2u);
    EXPECT_TRUE(csg.type & ObjectFlag::patch);
    // Nested lights are registered too.
    EXPECT_EQ(frame().light_sources.size(), 1u);
}

TEST_F(ObjectBlocks, ChildrenWithoutTextureInheritTheCsgTextureAndNoShadow) {
    options_.use_slabs = 0;
    ASSERT_EQ(parse("union { sphere { <0, 0, 0>, 1 } sphere { <2, 0, 0>, 1 pigment { colour green 1 } }\n"
                    "        pigment { colour red 1 } no_shadow }"),
              0);
    const auto& u = object_as<CSGObject>(0);
    EXPECT_TRUE(u.type & ObjectFlag::textured);
    EXPECT_EQ(pigment_colour(*u.children[1]), Colour(1, 0, 0, 0));
    EXPECT_EQ(pigment_colour(*u.children[0]), Colour(0, 1, 0, 0));
    EXPECT_EQ(u.children[0]->no_shadow, 1);
    EXPECT_EQ(u.children[1]->no_shadow, 1);
    // A child that inherits the texture unchanged shares it.
    EXPECT_EQ(u.children[1]->texture.get(), u.texture.get());
}

// The default texture has to pass through two levels, from the merge to the nested union and on to
// its spheres. Phong 1 identifies it, since the default statement is the only place that sets it.
// The outer block is a merge because a merge does not dissolve. The union was written first and is
// therefore child 1.
TEST_F(ObjectBlocks, CsgWithoutTextureGivesItsChildrenTheDefaultTexture) {
    ASSERT_EQ(parse("default { finish { phong 1 } }\n"
                    "merge { union { sphere { <0, 0, 0>, 1 } sphere { <1, 0, 0>, 1 } } sphere { <2, 0, 0>, 1 } }"),
              0);
    const auto& m = object_as<CSGObject>(0);
    EXPECT_EQ(m.children[0]->texture->finish->phong, 1.0);
    const auto& u = dynamic_cast<const CSGObject&>(*m.children[1]);
    for (const ObjectPtr& child : u.children) {
        ASSERT_TRUE(child->texture);
        EXPECT_EQ(child->texture->finish->phong, 1.0);
    }
}

// The children's copies of an inherited texture arrive completed: the
// completion's warning is printed once for the texture, not once per child.
TEST_F(ObjectBlocks, InheritedTextureIsCompletedOnceForAllChildren) {
    options_.use_slabs = 0;
    ASSERT_EQ(parse("union { sphere { <0, 0, 0>, 1 } sphere { <1, 0, 0>, 1 } sphere { <2, 0, 0>, 1 } }"), 0);
    const std::string& out = host_.out;
    const std::string text = "No pigment type given";
    const size_t first = out.find(text);
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(out.find(text, first + 1), std::string::npos) << out;
    for (const ObjectPtr& child : object_as<CSGObject>(0).children) {
        ASSERT_TRUE(child->texture);
        EXPECT_EQ(child->texture->pigment->type, PigmentType::colour);
    }
}

// Objects that take the default texture share one completed list, and each
// still gets the completion's warning at its own line, as when every object
// completed a copy of its own. An object that changes its texture gets its own.
TEST_F(ObjectBlocks, ObjectsWithTheDefaultTextureShareItAndEachWarns) {
    ASSERT_EQ(parse("sphere { <0, 0, 0>, 1 }\nsphere { <1, 0, 0>, 1 }\n"
                    "sphere { <2, 0, 0>, 1 finish { phong 1 } }\nsphere { <3, 0, 0>, 1 }\n"),
              0);
    const std::string& out = host_.out;
    const std::string text = "No pigment type given";
    size_t count = 0;
    for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++count;
    EXPECT_EQ(count, 4u) << out;
    for (int line : {1, 2, 3, 4})
        EXPECT_TRUE(contains(out, "line " + std::to_string(line) + "\n" + text)) << line << out;

    // Objects come out last first.
    const Texture* plain = object_as<Sphere>(0).texture.get();
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(object_as<Sphere>(2).texture.get(), plain);
    EXPECT_EQ(object_as<Sphere>(3).texture.get(), plain);
    EXPECT_EQ(plain->pigment->type, PigmentType::colour);
    const Texture* own = object_as<Sphere>(1).texture.get();
    EXPECT_NE(own, plain);
    EXPECT_EQ(own->finish->phong, 1.0);
    EXPECT_EQ(plain->finish->phong, 0.0);
}

// A declared texture used as it is stays shared; a transformation gives the
// object its own copy, and the declared texture keeps its pattern space.
TEST_F(ObjectBlocks, DeclaredTextureIsSharedUntilAnObjectChangesIt) {
    ASSERT_EQ(parse("#declare T = texture { pigment { checker colour red 1 colour blue 1 } }\n"
                    "sphere { <0, 0, 0>, 1 texture { T } }\nsphere { <1, 0, 0>, 1 texture { T } }\n"
                    "sphere { <2, 0, 0>, 1 texture { T } translate <0, 1, 0> }\n"),
              0);
    const Texture* moved = object_as<Sphere>(0).texture.get();
    const Texture* first = object_as<Sphere>(1).texture.get();
    EXPECT_EQ(object_as<Sphere>(2).texture.get(), first);
    EXPECT_NE(moved, first);
    EXPECT_EQ(first->pigment->transform, nullptr);
    ASSERT_NE(moved->pigment->transform, nullptr);
    EXPECT_NE(moved->pigment->transform->matrix, Matrix::identity());
}

// Objects given equal plain colour textures of their own share one; a
// different colour, a refracting finish or a pattern keeps its own, and
// changing a shared one later copies it first.
TEST_F(ObjectBlocks, EqualPlainTexturesOfObjectsAreShared) {
    ASSERT_EQ(parse("sphere { <0, 0, 0>, 1 pigment { colour red 1 } }\n"                        // 6
                    "sphere { <1, 0, 0>, 1 pigment { colour red 1 } translate <0, 1, 0> }\n"   // 5
                    "sphere { <2, 0, 0>, 1 pigment { colour red 0.5 } }\n"                     // 4
                    "sphere { <3, 0, 0>, 1 pigment { colour red 1 } finish { refraction 1 } }\n"  // 3
                    "sphere { <4, 0, 0>, 1 pigment { colour red 1 } finish { refraction 1 } }\n"  // 2
                    "sphere { <5, 0, 0>, 1 pigment { colour red 1 } finish { ambient 0.2 } }\n"   // 1
                    "sphere { <6, 0, 0>, 1 pigment { colour red 1 } }\n"),                     // 0
              0);
    const Texture* red = object_as<Sphere>(6).texture.get();
    EXPECT_EQ(object_as<Sphere>(5).texture.get(), red);
    EXPECT_EQ(object_as<Sphere>(0).texture.get(), red);
    EXPECT_NE(object_as<Sphere>(4).texture.get(), red);
    EXPECT_NE(object_as<Sphere>(3).texture.get(), red);
    // Refraction tells objects apart by their texture: never shared.
    EXPECT_NE(object_as<Sphere>(2).texture.get(), object_as<Sphere>(3).texture.get());
    EXPECT_NE(object_as<Sphere>(1).texture.get(), red);
    EXPECT_EQ(*red->pigment->colour, Colour(1, 0, 0, 0));

    TexturePtr& link = frame().objects[0]->texture;
    own_texture(link).finish->ambient = 0.5;
    EXPECT_NE(link.get(), red);
    EXPECT_EQ(red->finish->ambient, 0.1);
}

TEST_F(ObjectBlocks, UnionDissolvesIntoItsChildrenOnlyWithSlabsAndNoBoundsOrClips) {
    const char* scene = "union { sphere { <0, 0, 0>, 1 } sphere { <1, 0, 0>, 1 } }";
    options_.use_slabs = 1;
    ASSERT_EQ(parse(scene), 0);
    ASSERT_EQ(frame().objects.size(), 2u);
    EXPECT_EQ(object_as<Sphere>(0).center.x, 0.0);
    EXPECT_EQ(object_as<Sphere>(1).center.x, 1.0);

    options_.use_slabs = 0;
    ASSERT_EQ(parse(scene), 0);
    ASSERT_EQ(frame().objects.size(), 1u);
    EXPECT_EQ(object_as<CSGObject>(0).children.size(), 2u);

    options_.use_slabs = 1;
    ASSERT_EQ(parse("union { sphere { <0, 0, 0>, 1 } sphere { <1, 0, 0>, 1 } clipped_by { sphere { <0, 0, 0>, 2 } } }"),
              0);
    EXPECT_EQ(frame().objects.size(), 1u);
    ASSERT_EQ(parse("merge { sphere { <0, 0, 0>, 1 } sphere { <1, 0, 0>, 1 } }"), 0);
    EXPECT_EQ(frame().objects.size(), 1u);
}

// Light sources

TEST_F(ObjectBlocks, LightSourceItems) {
    // The translation comes last and moves positions, not directions. The centre goes from <1, 2,
    // 3> to <2, 2, 3> and the target from <0, 0, 0> to <1, 0, 0>, while the area axes keep their
    // values.
    ASSERT_EQ(parse("light_source { <1, 2, 3> colour red 1 spotlight point_at <0, 0, 0>\n"
                    "  radius 30 falloff 45 tightness 5 area_light <2, 0, 0>, <0, 2, 0>, 3, 2\n"
                    "  adaptive 1.7 jitter track translate <1, 0, 0> }"),
              0);
    const auto& light = object_as<LightSource>(0);
    EXPECT_EQ(light.light_type, SPOT_LIGHT);
    EXPECT_EQ(light.center, Vector3(2, 2, 3));
    EXPECT_EQ(light.points_at, Vector3(1, 0, 0));
    EXPECT_EQ(light.colour, Colour(1, 0, 0, 0));
    // The angles are given in degrees but stored as cosines.
    EXPECT_DOUBLE_EQ(light.cos_radius, std::cos(30 * std::numbers::pi / 180));
    EXPECT_DOUBLE_EQ(light.cos_falloff, std::cos(45 * std::numbers::pi / 180));
    EXPECT_EQ(light.tightness, 5.0);
    EXPECT_EQ(light.area_light, 1);
    EXPECT_EQ(light.axis1, Vector3(2, 0, 0));
    EXPECT_EQ(light.area_size1, 3);
    EXPECT_EQ(light.area_size2, 2);
    // The grid holds 3 * 2 = 6 samples.
    EXPECT_EQ(sample_grid_size(light), 6);
    // The level is a whole number: 1.7 loses its fraction.
    EXPECT_EQ(light.adaptive_level, 1);
    EXPECT_EQ(light.jitter, 1);
    EXPECT_EQ(light.track, 1);
    // The scene text does not ask for no_shadow; a light source has it set by itself, and it holds
    // no texture.
    EXPECT_EQ(light.no_shadow, 1);
    EXPECT_FALSE(light.texture);
}

TEST_F(ObjectBlocks, SpotlightItemsNeedASpotlight) {
    // "spotlight" does appear in the block, but only after the item. Items are judged as they are
    // read, so the keyword has to come first.
    for (const char* item : {"point_at <0, 0, 0>", "radius 30", "falloff 30", "tightness 2"}) {
        EXPECT_EQ(parse(std::string("light_source { <0, 0, 0> colour red 1 ") + item + " spotlight }"),
                  EXIT_RUN_ERROR);
        EXPECT_EQ(host_.err, "Spotlight param illegal in standard light source") << item;
    }
}

// The colour has to be introduced by its keyword, so a bare rgb is refused. After its own items a
// light source expects the closing brace, not modifiers such as pigment.
TEST_F(ObjectBlocks, LightSourceNeedsItsColourAndTakesNoObjectModifiers) {
    EXPECT_EQ(parse("light_source { <0, 0, 0> rgb <1, 1, 1> }"), EXIT_RUN_ERROR);
    EXPECT_TRUE(contains(host_.log, "color expected but rgb found instead.\n"));
    EXPECT_EQ(parse("light_source { <0, 0, 0> colour red 1 pigment { colour red 1 } }"), EXIT_RUN_ERROR);
    EXPECT_TRUE(contains(host_.log, "No matching } in light_source, pigment found instead.\n"));
}

TEST_F(ObjectBlocks, LooksLikeObjectSitsAtTheLightAndCastsNoShadow) {
    ASSERT_EQ(parse("light_source { <0, 5, 0> colour red 1\n"
                    "  looks_like { sphere { <0, 0, 0>, 1 pigment { colour green 1 } translate <1, 0, 0> } } }"),
              0);
    const auto& light = object_as<LightSource>(0);
    ASSERT_TRUE(light.looks_like);
    const auto& shape = dynamic_cast<const Sphere&>(*light.looks_like);
    EXPECT_EQ(shape.center, Vector3(1, 5, 0));
    EXPECT_EQ(shape.no_shadow, 1);
    EXPECT_EQ(light.no_shadow, 1);
    EXPECT_FALSE(light.type & ObjectFlag::patch);
    EXPECT_TRUE(light.type & ObjectFlag::textured);
    EXPECT_EQ(pigment_colour(shape), Colour(0, 1, 0, 0));

    EXPECT_EQ(parse("light_source { <0, 0, 0> colour red 1 looks_like { sphere { <0, 0, 0>, 1 } }\n"
                    "  looks_like { sphere { <0, 0, 0>, 1 } } }"),
              EXIT_RUN_ERROR);
    EXPECT_EQ(host_.err, "Only one looks_like allowed per light_source");
}

// The default texture goes to the shape and not to the light. Ambient 0.1 is the default finish's
// value.
TEST_F(ObjectBlocks, LooksLikeObjectWithoutTextureGetsTheDefault) {
    ASSERT_EQ(parse("light_source { <0, 5, 0> colour red 1 looks_like { sphere { <0, 0, 0>, 1 } } }"), 0);
    const auto& light = object_as<LightSource>(0);
    EXPECT_FALSE(light.texture);
    ASSERT_TRUE(light.looks_like->texture);
    EXPECT_EQ(light.looks_like->texture->finish->ambient, 0.1);
}

// Lights are listed wherever they sit; each list grows at the front.
TEST_F(ObjectBlocks, LightSourcesAreFoundInsideCsg) {
    options_.use_slabs = 0;
    ASSERT_EQ(parse("light_source { <1, 0, 0> colour red 1 }\n"
                    "union { sphere { <0, 0, 0>, 1 } light_source { <2, 0, 0> colour red 1 } }\n"
                    "light_source { <3, 0, 0> colour red 1 }"),
              0);
    ASSERT_EQ(frame().light_sources.size(), 3u);
    EXPECT_EQ(frame().light_sources[0]->center.x, 3.0);
    EXPECT_EQ(frame().light_sources[1]->center.x, 2.0);
    EXPECT_EQ(frame().light_sources[2]->center.x, 1.0);
}

// Bounds and clips

TEST_F(ObjectBlocks, BoundedObjectTakesTheBoxOfItsFirstBound) {
    ASSERT_EQ(parse("sphere { <0, 0, 0>, 1 bounded_by { sphere { <5, 5, 5>, 2 } sphere { <0, 0, 0>, 9 } } }"), 0);
    const Sphere& s = object_as<Sphere>(0);
    ASSERT_TRUE(s.bound);
    EXPECT_EQ(s.bound->size(), 2u);
    // The first bound has centre 5 and radius 2, so the box starts at 3 and is 4 long on each
    // axis. Neither the sphere itself nor the larger second bound affects it.
    EXPECT_EQ(s.bbox_lower, Vector3(3, 3, 3));
    EXPECT_EQ(s.bbox_lengths, Vector3(4, 4, 4));
    // Bounding objects are not given the default texture.
    EXPECT_FALSE(s.bound->front()->texture);
}

TEST_F(ObjectBlocks, LaterBoundsGoInFrontAndListTransformsApplyToTheirObjects) {
    ASSERT_EQ(parse("sphere { <0, 0, 0>, 1 clipped_by { sphere { <0, 0, 0>, 2 } }\n"
                    "  clipped_by { sphere { <0, 0, 0>, 3 } sphere { <0, 0, 0>, 4 } translate <1, 0, 0> } }"),
              0);
    const Sphere& s = object_as<Sphere>(0);
    ASSERT_EQ(s.clip->size(), 3u);
    // The second block goes in front of the first but keeps its own order, giving radii 3, 4, 2.
    // Its translation moves the two spheres inside it and leaves the earlier clip at x = 0.
    const double radii[] = {3, 4, 2}, xs[] = {1, 1, 0};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(dynamic_cast<const Sphere&>(*(*s.clip)[i]).radius, radii[i]);
        EXPECT_EQ(dynamic_cast<const Sphere&>(*(*s.clip)[i]).center.x, xs[i]);
    }
    EXPECT_FALSE(s.bound);
}

// Writing the other keyword inside the block links the two lists, so bound and clip refer to one
// list. Code that transforms an object has to notice this, or the linked objects would end up at
// <2, 0, 0>.
TEST_F(ObjectBlocks, BoundsLinkedToClipsAreTheVeryList) {
    ASSERT_EQ(parse("sphere { <0, 0, 0>, 1 clipped_by { sphere { <0, 0, 0>, 2 } } bounded_by { clipped_by }\n"
                    "  translate <1, 0, 0> }"),
              0);
    const Sphere& s = object_as<Sphere>(0);
    ASSERT_TRUE(s.bound);
    EXPECT_EQ(s.bound, s.clip);
    // Moved once, not once per list.
    EXPECT_EQ(dynamic_cast<const Sphere&>(*s.bound->front()).center, Vector3(1, 0, 0));
}

// The modifiers are placed inside a sphere block, and the error is the exact text expected in
// host_.err.
struct LinkCase {
    const char* modifiers;
    const char* error;
};

class BoundClipErrors : public ObjectBlocks, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(BoundClipErrors, EndTheRunWithTheirMessage) {
    EXPECT_EQ(parse(std::string("sphere { <0, 0, 0>, 1 ") + GetParam().modifiers + " }"), EXIT_RUN_ERROR);
    EXPECT_EQ(host_.err, GetParam().error);
}

// A macro rather than a constant, because adjacent string literals are joined at compile time. It
// is undefined again right after the table.
#define B "{ sphere { <0, 0, 0>, 2 } }"
// The first two cases add to a list after linking, which would change the other list as well. The
// next two link when the target list already has entries of its own. The last two put a textured
// object or a patch into a clip or bound.
INSTANTIATE_TEST_SUITE_P(
    LinkingRules, BoundClipErrors,
    ::testing::Values(
        LinkCase{"clipped_by " B " bounded_by { clipped_by } clipped_by " B,
                 "Cannot add clips after linking bounds and clips"},
        LinkCase{"bounded_by " B " clipped_by { bounded_by } bounded_by " B,
                 "Cannot add bounds after linking bounds and clips"},
        LinkCase{"clipped_by " B " bounded_by " B " bounded_by { clipped_by }", "Cannot link clips with previous bounds"},
        LinkCase{"bounded_by " B " clipped_by " B " clipped_by { bounded_by }", "Cannot link bounds with previous clips"},
        LinkCase{"clipped_by { sphere { <0, 0, 0>, 2 pigment { colour red 1 } } }",
                 "Illegal texture or patch in clip or bound"},
        LinkCase{"bounded_by { light_source { <0, 0, 0> colour red 1 } }", "Illegal texture or patch in clip or bound"}));
#undef B

TEST_F(ObjectBlocks, EmptyBoundOrClipBlockIsAnError) {
    // At least one object is needed, so the closing brace is reported as an unexpected token.
    EXPECT_EQ(parse("sphere { <0, 0, 0>, 1 bounded_by { } }"), EXIT_RUN_ERROR);
    EXPECT_TRUE(contains(host_.log, "object expected but } found instead.\n"));
}

// Modifiers

TEST_F(ObjectBlocks, PigmentThenTextureLayersTheNewTextureOverTheDefaultCopy) {
    ASSERT_EQ(parse("sphere { <0, 0, 0>, 1 pigment { colour red 1 } finish { phong 1 }\n"
                    "  texture { pigment { colour green 1 } } }"),
              0);
    const Sphere& s = object_as<Sphere>(0);
    EXPECT_TRUE(s.type & ObjectFlag::textured);
    ASSERT_TRUE(s.texture && s.texture->next_layer);
    EXPECT_EQ(*s.texture->pigment->colour, Colour(0, 1, 0, 0));
    EXPECT_EQ(*s.texture->next_layer->pigment->colour, Colour(1, 0, 0, 0));
    EXPECT_EQ(s.texture->next_layer->finish->phong, 1.0);
    EXPECT_FALSE(s.texture->next_layer->next_layer);
}

TEST_F(ObjectBlocks, PigmentAfterTilesGoesIntoANewDefaultLayer) {
    ASSERT_EQ(parse("sphere { <0, 0, 0>, 1 texture { tiles { texture { pigment { colour red 1 } } tile2\n"
                    "  texture { pigment { colour blue 1 } } } } pigment { colour green 1 } }"),
              0);
    const Sphere& s = object_as<Sphere>(0);
    ASSERT_TRUE(s.texture->next_layer);
    EXPECT_EQ(s.texture->kind, TextureKind::plain);
    EXPECT_EQ(*s.texture->pigment->colour, Colour(0, 1, 0, 0));
    EXPECT_EQ(s.texture->next_layer->kind, TextureKind::tiles);
}

TEST_F(ObjectBlocks, QuickColourOutsideATextureIsOldSyntax) {
    ASSERT_EQ(parse("sphere { <0, 0, 0>, 1 pigment { colour green 1 } colour red 1 }"), 0);
    EXPECT_TRUE(contains(host_.out, "Quick color belongs in texture.  Color ignored."));
    EXPECT_EQ(object_as<Sphere>(0).texture->pigment->quick_colour, Colour(0, 1, 0, 0));

    settings_.language_version = 1.0;
    ASSERT_EQ(parse("sphere { <0, 0, 0>, 1 pigment { colour green 1 } colour red 1 }"), 0);
    EXPECT_FALSE(contains(host_.out, "Quick color"));
    EXPECT_EQ(object_as<Sphere>(0).texture->pigment->quick_colour, Colour(1, 0, 0, 0));
}

TEST_F(ObjectBlocks, InverseAndNoShadow) {
    ASSERT_EQ(parse("sphere { <0, 0, 0>, 1 inverse no_shadow }"), 0);
    EXPECT_EQ(object_as<Sphere>(0).inverted, 1);
    EXPECT_EQ(object_as<Sphere>(0).no_shadow, 1);
    EXPECT_EQ(host_.out.find("Cannot invert"), std::string::npos);

    // A light source is a patch object, so "inverse" on it draws a warning, but the parse still
    // succeeds.
    ASSERT_EQ(parse("object { light_source { <0, 0, 0> colour red 1 } inverse }"), 0);
    EXPECT_TRUE(contains(host_.out, "Cannot invert a patch object"));
}

TEST_F(ObjectBlocks, NormalModifierLetsLightsBehindTheSurfaceThrough) {
    ASSERT_EQ(parse("sphere { <0, 0, 0>, 1 pigment { colour red 1 } normal { bumpy2 0.3 } } "
                    "sphere { <0, 0, 0>, 1 pigment { colour red 1 } }"),
              0);
    EXPECT_FALSE(object_as<Sphere>(0).type & ObjectFlag::unculled_lights);
    EXPECT_TRUE(object_as<Sphere>(1).type & ObjectFlag::unculled_lights);
}

// The modifier is placed inside a sphere block, and the error has to match host_.err in full.
struct ModifierCase {
    const char* modifier;
    const char* error;
};

class ModifierErrors : public ObjectBlocks, public ::testing::WithParamInterface<ModifierCase> {};

TEST_P(ModifierErrors, EndTheRunWithTheirMessage) {
    EXPECT_EQ(parse(std::string("sphere { <0, 0, 0>, 1 ") + GetParam().modifier + " }"), EXIT_RUN_ERROR);
    EXPECT_EQ(host_.err, GetParam().error);
}

// A sphere does not allow the first three keywords, so each ends the run with its own message. The
// last case is a light source nested in a shape as if it were a modifier. The spelling of the
// messages is part of what is compared.
INSTANTIATE_TEST_SUITE_P(ShapeKeywords, ModifierErrors,
                         ::testing::Values(ModifierCase{"sturm", "Cannot use STRUM here"},
                                           ModifierCase{"water_level 0.5", "Cannot use WATER_LEVEL here"},
                                           ModifierCase{"smooth", "Cannot use SMOOTH here"},
                                           ModifierCase{"light_source { <0, 0, 0> colour red 1 }",
                                                        "Light source must be defined using new syntax"}));

// A shape that takes "sturm", "water_level" and "smooth".
class KeywordShape : public SceneObject, public ShapeKeywordTarget {
public:
    KeywordShape() : SceneObject(ObjectFlag::sturm_allowed | ObjectFlag::water_level_allowed | ObjectFlag::smooth_allowed) {}
    bool all_intersections(const Ray&, IStack&, TraceContext&) const override { return false; }
    bool inside(const Vector3&, TraceContext&) const override { return false; }
    Vector3 normal(const Vector3&, TraceContext&) const override { return {}; }
    ObjectPtr copy() const override { return std::make_unique<KeywordShape>(); }
    void transform(const Transform&) override {}
    void invert() override {}
    void set_sturm() override { sturm = 1; }
    void set_water_level(double level) override { water_level = level; }
    void set_smooth() override { smooth = 1; }

    int sturm = 0;
    double water_level = 0.0;
    int smooth = 0;
};

TEST_F(ObjectBlocks, ShapesThatAllowThemTakeSturmWaterLevelAndSmooth) {
    for (double version : {1.0, 2.0}) {
        settings_.language_version = version;
        Tokenizer& tokenizer = open("sturm water_level 0.5 smooth }");
        KeywordShape shape;
        ASSERT_EQ(ends_with([&] { reader_->parse_object_modifiers(shape); }), 0) << host_.log << host_.err;
        EXPECT_EQ(shape.sturm, 1);
        EXPECT_EQ(shape.smooth, 1);
        EXPECT_TRUE(shape.type & ObjectFlag::unculled_lights);
        EXPECT_EQ(shape.water_level, version < 2.0 ? 128.0 : 32768.0);
    }
}

}  // namespace
}  // namespace orv
