#pragma once
// Moving a scene object as the scene language does: its geometry
// (SceneObject::transform), its textures, and its bounds and clips with
// theirs.
#include "core/object.h"
#include "core/transform.h"
#include "core/vector.h"

namespace orv {

// Each builds its elementary transform and hands it to transform_object.
void translate_object(SceneObject* object, const Vector3& v);
void rotate_object(SceneObject* object, const Vector3& angles);
void scale_object(SceneObject* object, const Vector3& s);
// Nothing for none. A clip list that is the bound list is moved once.
void transform_object(SceneObject* object, const Transform& t);

}  // namespace orv
