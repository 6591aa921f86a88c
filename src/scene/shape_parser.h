#pragma once
// The table that routes each shape keyword to its syntax routine. Each shape
// kind lives in its own file under shapes/ and offers one routine that reads
// its block (see object_parser.h for the frame every routine follows).
#include "core/object.h"

namespace orv {

using ShapeParseRoutine = ObjectPtr (*)();

// The routine for a token id, or null when the token is no shape keyword or
// its shape is not part of the tracer yet.
ShapeParseRoutine shape_parse_routine(int token_id);

// Reads the block of the shape keyword that is the current token. Returns
// none (token pushed back) when it is no shape keyword the tracer knows.
ObjectPtr parse_shape(int token_id);

}  // namespace orv
