// The "blob" block of the scene language.
#include <algorithm>
#include <cmath>
#include <new>

#include "scene/scene_reader.h"
#include "scene/diagnostics.h"
#include "scene/expressions.h"
#include "scene/keywords.h"
#include "scene/parser.h"
#include "scene/tokenizer.h"
#include "shapes/blob.h"

namespace orv {

// "blob" "{" then "component" strength "," radius "," centre and "threshold"
// value items in any order, the object modifiers and "}". The current token
// is the keyword. The last threshold given counts (1 when none is).
ObjectPtr SceneReader::parse_blob() {
    open_brace();
    if (ObjectPtr copy = parse_identifier_shortcut()) return copy;

    std::unique_ptr<Blob> blob = create_blob();
    Tokenizer& tokens = tokenizer;
    double threshold = 1.0;
    std::vector<WrittenBlobComponent> written;
    for (;;) {
        const int id = tokens.get_token().id;
        if (id == TOKEN_COMPONENT) {
            WrittenBlobComponent c;
            c.strength = parse_float();
            optional_comma();
            c.radius = parse_float();
            optional_comma();
            c.center = parse_vector();
            try {
                written.push_back(c);
            } catch (const std::bad_alloc&) {
                out_of_memory("blob component");
            }
        } else if (id == TOKEN_THRESHOLD) {
            threshold = parse_float();
        } else {
            tokens.unget_token();
            break;
        }
    }
    // Components join the front of the list: the last written comes first.
    std::reverse(written.begin(), written.end());
    if (written.empty()) parse_error("Need at least one component in a blob.");
    for (const WrittenBlobComponent& c : written)
        if (!(std::fabs(c.strength) >= BLOB_DEGENERATE_LIMIT) || !(c.radius >= BLOB_DEGENERATE_LIMIT) ||
            !std::isfinite(c.strength) || !std::isfinite(c.radius))
            reporter.err("Degenerate blob element\n");
    make_blob(*blob, threshold, written, false);

    parse_object_modifiers(*blob);
    return blob;
}

}  // namespace orv
