#include "shapes/object_transform.h"

#include "texture/texture.h"

namespace orv {

// Bounds and clips follow the object they bound or clip.
void transform_object(SceneObject* object, const Transform& t) {
    if (!object) return;
    if (object->bound)
        for (ObjectPtr& b : *object->bound) transform_object(b.get(), t);
    if (object->clip && object->clip != object->bound)
        for (ObjectPtr& c : *object->clip) transform_object(c.get(), t);
    transform_textures(object->texture, t);
    object->transform(t);
}

void translate_object(SceneObject* object, const Vector3& v) { transform_object(object, translation_transform(v)); }

void rotate_object(SceneObject* object, const Vector3& angles) { transform_object(object, rotation_transform(angles)); }

void scale_object(SceneObject* object, const Vector3& s) { transform_object(object, scaling_transform(s)); }

}  // namespace orv
