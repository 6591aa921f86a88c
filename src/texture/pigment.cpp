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
    const Transform t = translation_transform(v);
    transform_pigment(pigment, t);
}

void rotate_pigment(Pigment* pigment, const Vector3& angles) {
    if (!pigment) return;
    const Transform t = rotation_transform(angles);
    transform_pigment(pigment, t);
}

void scale_pigment(Pigment* pigment, const Vector3& s) {
    if (!pigment) return;
    const Transform t = scaling_transform(s);
    transform_pigment(pigment, t);
}

}  // namespace orv
