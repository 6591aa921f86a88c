#pragma once
// Colouring of scene text in the editor: one style letter per byte, for
// FLTK's styled text display.
#include <string>
#include <string_view>

namespace orv {

// The style letters: plain text, a keyword of the scene language, a
// comment (both kinds, block comments nest as the tokenizer reads them),
// a string, a number, the line a scene error names, and the brace beside
// the cursor with its partner (or alone, when it has none). Unscoped: the
// letters are the bytes of FLTK's style buffer.
enum SceneStyle : char {
    STYLE_PLAIN = 'A',
    STYLE_KEYWORD = 'B',
    STYLE_COMMENT = 'C',
    STYLE_STRING = 'D',
    STYLE_NUMBER = 'E',
    STYLE_DIRECTIVE = 'F',
    STYLE_ERROR_LINE = 'G',
    STYLE_BRACE_MATCH = 'H',
    STYLE_BRACE_UNMATCHED = 'I',
};

// One style letter for each byte of the text.
std::string scene_styles(std::string_view text);

}  // namespace orv
