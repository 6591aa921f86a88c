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
    transform_normal(normal, translation_transform(v));
}

void rotate_normal(NormalModifier* normal, const Vector3& angles) {
    if (!normal) return;
    transform_normal(normal, rotation_transform(angles));
}

void scale_normal(NormalModifier* normal, const Vector3& s) {
    if (!normal) return;
    transform_normal(normal, scaling_transform(s));
}

}  // namespace orv
