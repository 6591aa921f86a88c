#include "scene/scene_reader.h"
#include "scene/camera_parser.h"

#include "core/transform.h"
#include "scene/diagnostics.h"
#include "scene/expressions.h"
#include "scene/keywords.h"
#include "scene/parser.h"
#include "scene/symbols.h"
#include "scene/tokenizer.h"

namespace orv {

// A translation in the transform moves only the location; sky stays.
static void apply_transform(Camera& camera, const Transform& t) {
    camera.location = transform_point(camera.location, t);
    camera.direction = transform_direction(camera.direction, t);
    camera.up = transform_direction(camera.up, t);
    camera.right = transform_direction(camera.right, t);
}

void camera_look_at(Camera& camera, const Vector3& point) {
    const double direction_length = length(camera.direction);
    const double up_length = length(camera.up);
    const double right_length = length(camera.right);
    // The sign of this triple product tells which side right lies on, so it must be taken before
    // the vectors are overwritten. Direction (0,0,1), up (0,1,0) and right (1.33,0,0) give -1.33.
    const double handedness = dot(cross(camera.direction, camera.up), camera.right);

    const Vector3 direction = normalize(point - camera.location);
    // The point must differ from the location, and sky must not be parallel to the view, or there
    // is no vector to normalize.
    const Vector3 right = normalize(cross(direction, camera.sky));
    const Vector3 up = cross(right, direction);

    camera.direction = direction * direction_length;
    // A negative handedness flips right back to its old side. In the example above, with sky
    // (0,1,0) and an unchanged view, the cross product gives (-1,0,0), and times -1.33 it is
    // (1.33,0,0) again.
    camera.right = right * (handedness >= 0.0 ? right_length : -right_length);
    camera.up = up * up_length;
}

// Items apply in the order written.
void SceneReader::parse_camera(Camera& camera) {
    open_brace();
    if (tokenizer.get_token().id == TOKEN_CAMERA_ID)
        camera = declared_camera(tokenizer.token());
    else
        tokenizer.unget_token();

    for (;;) {
        switch (tokenizer.get_token().id) {
        case TOKEN_LOCATION:
            camera.location = parse_vector();
            break;
        case TOKEN_DIRECTION:
            camera.direction = parse_vector();
            break;
        case TOKEN_UP:
            camera.up = parse_vector();
            break;
        case TOKEN_RIGHT:
            camera.right = parse_vector();
            break;
        case TOKEN_SKY:
            camera.sky = parse_vector();
            break;
        case TOKEN_LOOK_AT:
            camera_look_at(camera, parse_vector());
            break;
        case TOKEN_TRANSLATE:
            camera.location += parse_vector();
            break;
        case TOKEN_ROTATE:
            apply_transform(camera, rotation_transform(parse_vector()));
            break;
        case TOKEN_SCALE:
            apply_transform(camera, scaling_transform(parse_scale_vector()));
            break;
        case TOKEN_TRANSFORM:
            apply_transform(camera, parse_transform_identifier());
            break;
        default:
            tokenizer.unget_token();
            close_brace();
            return;
        }
    }
}

}  // namespace orv
