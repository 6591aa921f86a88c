#pragma once
// The defaults that later statements of a scene start from, and what the
// scene reader (scene/scene_reader.h) keeps of the textures it completed.
#include <memory>

#include "render/camera.h"
#include "texture/texture.h"

namespace orv {

// The defaults of one parse. Objects, textures and declarations read after a
// "default" statement start from its values.
struct ParseDefaults {
    // Camera declarations start from it; the frame's camera is a copy made
    // before the statements are read.
    Camera camera;
    // A plain texture, never none: its pigment is the default pigment, its
    // normal the default normal (none unless "default" gives one), its finish
    // the default finish.
    TexturePtr texture;
    // 0 while a "default" statement is read; the texture syntax then skips
    // the checks that need a complete texture.
    int not_in_default = 1;
};

// A shared texture list and its completed version (post_process_textures),
// with the count of "No pigment type given" warnings completing it gave.
struct TextureCompletion {
    TexturePtr source;  // held so that its address names it for the parse
    TexturePtr completed;
    int defaulted_pigments = 0;
};

// A float truncated towards zero, as the scene language takes counts;
// values beyond the int range stop at its ends and NaN becomes 0.
int float_to_int(double value);

}  // namespace orv
