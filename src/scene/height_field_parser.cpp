// The "height_field" block of the scene language.
#include "scene/scene_reader.h"
#include "scene/diagnostics.h"
#include "scene/map_parser.h"
#include "shapes/height_field.h"

namespace orv {

// "height_field" "{" a "gif", "pot", "tga" or "png" picture clause, the object
// modifiers, "}". The current token is the keyword. The grid is built after
// the modifiers, once "water_level" and "smooth" are known.
ObjectPtr SceneReader::parse_height_field() {
    open_brace();
    if (ObjectPtr copy = parse_identifier_shortcut()) return copy;

    std::unique_ptr<HeightField> field = create_height_field();
    ImagePtr image = parse_map_file(HEIGHT_FIELD_FILE_TYPES);
    image->use_colour = 0;
    // Two bytes of a "pot" picture make one sample.
    const double x_extent = image->file_type == PictureType::pot ? image->width_real / 2.0 : image->width_real;
    field->set_grid_space(x_extent, image->height_real);

    parse_object_modifiers(*field);
    build_height_field(*field, *image, &reporter.reporting_host());
    return field;
}

}  // namespace orv
