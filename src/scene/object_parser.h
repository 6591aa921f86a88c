#pragma once
// Object blocks: the dispatch on the first token of an object, the object
// modifiers every block ends with, CSG and light-source blocks, bounds and
// clips, and the finishing of top-level objects before they join the scene.
//
// Every shape routine (shapes/*) follows the same frame:
//
//     ObjectPtr parse_sphere() {              // current token: "sphere"
//         open_brace();
//         if (ObjectPtr copy = parse_identifier_shortcut()) return copy;
//         auto sphere = create_sphere();
//         ... the shape's own parameters ...
//         parse_object_modifiers(*sphere);    // reads up to the "}"
//         return sphere;
//     }
#include <memory>

#include "core/object.h"
#include "core/transform.h"

namespace orv {

struct SceneFrame;

// Reads one object if the next token starts one ("sphere" and the other
// shapes, "light_source", "union", "composite", "merge", "intersection",
// "difference", "object", an object identifier) and returns it; otherwise
// pushes the token back and returns none.
ObjectPtr parse_object();

// Reads modifiers (transformations, textures, bounds, clips, flags) up to and
// including the closing "}" of the object's block.
void parse_object_modifiers(SceneObject& object);

// First step of every shape, CSG and light-source block, right after its
// "{": a declared object in first place makes the block a copy of that
// object plus modifiers (read here, "}" included), returned as the block's
// whole result. Otherwise the token is pushed back and the result is none.
ObjectPtr parse_identifier_shortcut();

// The "transform" block of a declaration (after "transform").
std::unique_ptr<Transform> parse_transform_block();

// Objects of a "bounded_by" or "clipped_by" block, in the order written,
// followed by transformations that apply to all of them.
ObjectList parse_bound_clip_list();

// Applied to each top-level object before it joins the scene: textures flow
// from a CSG to children without one, the default texture fills every
// remaining gap, light sources anywhere in the tree are registered in the
// frame's light list.
void finish_object(SceneObject& object, const SceneObject* parent, SceneFrame& frame);

// Puts the object in front of the frame's objects. With slabs in use, a
// union without bounds and clips is dissolved into its children.
void add_to_scene(ObjectPtr object, SceneFrame& frame, bool use_slabs);

}  // namespace orv
