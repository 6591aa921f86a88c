#include "texture/normal.h"

#include "core/record_allocation.h"

namespace orv {

NormalPtr create_normal() { return allocate_record<NormalModifier>("normal"); }

NormalPtr copy_normal(const NormalModifier* normal) { return copy_record(normal, "normal"); }

void transform_normal(NormalModifier* normal, const Transform& t) {
    if (!normal) return;
    if (!normal->transform) normal->transform = create_transform();
    *normal->transform *= t;
}

void translate_normal(NormalModifier* normal, const Vector3& v) {
    if (!normal) return;
    const Transform t = translation_transform(v);
    transform_normal(normal, t);
}

void rotate_normal(NormalModifier* normal, const Vector3& angles) {
    if (!normal) return;
    const Transform t = rotation_transform(angles);
    transform_normal(normal, t);
}

void scale_normal(NormalModifier* normal, const Vector3& s) {
    if (!normal) return;
    const Transform t = scaling_transform(s);
    transform_normal(normal, t);
}

}  // namespace orv
