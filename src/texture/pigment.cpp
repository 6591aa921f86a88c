#include "texture/pigment.h"

#include "core/record_allocation.h"

namespace orv {

PigmentPtr create_pigment() { return allocate_record<Pigment>("pigment"); }

PigmentPtr copy_pigment(const Pigment* pigment) {
    if (!pigment) return nullptr;
    PigmentPtr copy = create_pigment();
    copy->type = pigment->type;
    copy->octaves = pigment->octaves;
    copy->flags = pigment->flags;
    copy->turbulence = pigment->turbulence;
    copy->omega = pigment->omega;
    copy->lambda = pigment->lambda;
    copy->frequency = pigment->frequency;
    copy->phase = pigment->phase;
    copy->image = pigment->image;
    copy->transform = copy_transform(pigment->transform.get());
    copy->colour = copy_colour(pigment->colour.get());
    copy->quick_colour = pigment->quick_colour;
    copy->colour_map = copy_colour_map(pigment->colour_map);
    copy->gradient = pigment->gradient;
    copy->agate_turb = pigment->agate_turb;
    copy->iterations = pigment->iterations;
    return copy;
}

void transform_pigment(Pigment* pigment, const Transform& t) {
    if (!pigment) return;
    if (!pigment->transform) pigment->transform = create_transform();
    compose_transforms(*pigment->transform, t);
}

void translate_pigment(Pigment* pigment, const Vector3& v) {
    if (!pigment) return;
    Transform t;
    make_translation_transform(t, v);
    transform_pigment(pigment, t);
}

void rotate_pigment(Pigment* pigment, const Vector3& angles) {
    if (!pigment) return;
    Transform t;
    make_rotation_transform(t, angles);
    transform_pigment(pigment, t);
}

void scale_pigment(Pigment* pigment, const Vector3& s) {
    if (!pigment) return;
    Transform t;
    make_scaling_transform(t, s);
    transform_pigment(pigment, t);
}

void post_process_pigment(Pigment* pigment) {
    if (!pigment) parse_error("Missing pigment");
    if (pigment->flags & POST_DONE) return;

    if (pigment->type == NO_PATTERN) {
        pigment->type = COLOUR_PATTERN;
        pigment->colour = create_colour();
        warning("No pigment type given", 1.5);
    }
    pigment->flags |= POST_DONE;

    // A plain colour is the same everywhere: pattern space means nothing to it.
    if (pigment->type == COLOUR_PATTERN) {
        pigment->transform.reset();
        pigment->turbulence = Vector3();
    }
    if (!pigment->colour_map) pigment->colour_map = builtin_colour_map(pigment->type);
}

}  // namespace orv
