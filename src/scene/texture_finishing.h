#pragma once
// Finishing the texture records of an object once the scene has given all of
// it: the parser completes and checks them, and reports what is missing as
// scene errors and warnings through the reader's diagnostics.
#include "scene/diagnostics.h"
#include "texture/normal.h"
#include "texture/pigment.h"
#include "texture/texture.h"

namespace orv {

// Completes and validates the pigments and normals of a list, once the object
// that holds it is finished. Returns how many pigments without a pattern it
// made plain black (each with its warning).
int post_process_textures(Diagnostics& diagnostics, TexturePtr& list);

// Completes a pigment once its object is finished: "Missing pigment" for
// none, a plain black colour for a pigment without a pattern (warned from
// language version 1.5), a plain colour loses its transform and turbulence,
// patterns without a colour map get their built-in one. True when the pigment
// had no pattern.
bool post_process_pigment(Diagnostics& diagnostics, Pigment* pigment);
// The warning for a pigment without a pattern.
void warn_missing_pigment_type(Diagnostics& diagnostics);

// Nothing for none; a modifier without a pattern is the parse error
// "No normal type given"; otherwise marks it completed.
void post_process_normal(Diagnostics& diagnostics, NormalModifier* normal);

}  // namespace orv
