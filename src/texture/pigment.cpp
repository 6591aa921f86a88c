#include "texture/pigment.h"

#include "core/record_allocation.h"
#include "scene/diagnostics.h"  // finishing a record reports scene errors; belongs in the parser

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

void warn_missing_pigment_type() { warning("No pigment type given", 1.5); }

bool post_process_pigment(Pigment* pigment) {
    if (!pigment) parse_error("Missing pigment");
    if (pigment->flags & POST_DONE) return false;

    const bool defaulted = pigment->type == NO_PATTERN;
    if (defaulted) {
        pigment->type = COLOUR_PATTERN;
        pigment->colour = Colour();
        warn_missing_pigment_type();
    }
    pigment->flags |= POST_DONE;

    // A plain colour is the same everywhere: pattern space means nothing to it.
    if (pigment->type == COLOUR_PATTERN) {
        pigment->transform.reset();
        pigment->turbulence = Vector3();
    }
    if (!pigment->colour_map) pigment->colour_map = builtin_colour_map(pigment->type);
    return defaulted;
}

}  // namespace orv
