#pragma once
// The table that routes each shape keyword to its syntax routine. Each
// shape family's syntax is one scene reader member in its own file
// (scene/<shape>_parser.cpp); see scene/scene_reader.h for the frame every
// routine follows.
#include "core/object.h"

namespace orv {

class SceneReader;

using ShapeParseRoutine = ObjectPtr (SceneReader::*)();

// The routine for a token id, or null when the token is no shape keyword.
ShapeParseRoutine shape_parse_routine(int token_id);

}  // namespace orv
