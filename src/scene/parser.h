#pragma once
// The scene parser: the statement loop that reads a whole scene into one
// SceneFrame, and the defaults that later statements start from.
//
// Everything the parser Parts share during one parse lives in the
// ParseSession that parse_frame makes for the length of the parse;
// current_parse() reaches it. Tests that read a piece of a scene on its own
// make a ParseSession themselves.
#include <memory>
#include <unordered_map>

#include "render/camera.h"
#include "texture/texture.h"

namespace orv {

class Tokenizer;
class SymbolTable;
struct SceneFrame;
struct RenderOptions;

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

class ParseSession {
public:
    // Becomes the current parse until it is destroyed. The symbol table is
    // the one the tokenizer classifies identifiers with (may be null for
    // tests that declare nothing).
    ParseSession(Tokenizer& tokenizer, SymbolTable* symbols);
    ~ParseSession();
    ParseSession(const ParseSession&) = delete;
    ParseSession& operator=(const ParseSession&) = delete;

    Tokenizer& tokenizer;
    SymbolTable* symbols;
    ParseDefaults defaults;
    // Completed versions of shared texture lists, by the list's address.
    std::unordered_map<const Texture*, TextureCompletion> completed_textures;
    // Objects made by copying declared objects so far, every part counted.
    long copied_objects = 0;
    // 1 when the run asked for debugging printouts ("+Z"); shapes built
    // during the parse keep it for their own reports.
    int debug = 0;

private:
    ParseSession* previous_;
};

// The parse in progress. Only valid while a ParseSession exists.
ParseSession& current_parse();
bool parse_in_progress();

// Reads the whole scene into the frame, with the options of the current run.
// Ends the run on any error.
void parse_frame(Tokenizer& tokenizer, SceneFrame& frame);
// The same with the given options: slabs and the antialiasing threshold
// are read from them, "max_intersections" sets Max_Intersections in them.
void parse_frame(Tokenizer& tokenizer, SceneFrame& frame, RenderOptions& options);

// A float truncated towards zero, as the scene language takes counts;
// values beyond the int range stop at its ends and NaN becomes 0.
int float_to_int(double value);

}  // namespace orv
