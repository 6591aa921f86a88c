#include "texture/pigment.h"

#include "core/record_allocation.h"

namespace orv {

PigmentPtr create_pigment() { return allocate_record<Pigment>("pigment"); }

PigmentPtr copy_pigment(const Pigment* pigment) { return copy_record(pigment, "pigment"); }

void transform_pigment(Pigment* pigment, const Transform& t) {
    if (!pigment) return;
    if (!pigment->transform) pigment->transform = create_transform();
    *pigment->transform *= t;
}

void translate_pigment(Pigment* pigment, const Vector3& v) {
    if (!pigment) return;
    transform_pigment(pigment, translation_transform(v));
}

void rotate_pigment(Pigment* pigment, const Vector3& angles) {
    if (!pigment) return;
    transform_pigment(pigment, rotation_transform(angles));
}

void scale_pigment(Pigment* pigment, const Vector3& s) {
    if (!pigment) return;
    transform_pigment(pigment, scaling_transform(s));
}

}  // namespace orv
