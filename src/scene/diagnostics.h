#pragma once
// Diagnostics of the scene language and the brace routines every parser
// routine calls. They report against the current token of the tokenizer
// they are handed; with none (an option word such as "+Q12" failing before
// the scene is opened) the header names an empty file and line 1, and the
// brace routines see "End of File".
//
// Texts marked "message" go to the reporter's log; the others go to the
// standard output or standard error stream as noted. The routines marked
// [[noreturn]] end the run with orv_exit(1).
#include <string>

#include "core/run_exit.h"
#include "platform/reporter.h"
#include "scene/scene_settings.h"

namespace orv {

class Tokenizer;
struct Token;

class Diagnostics {
public:
    Diagnostics(Tokenizer* tokenizer, Reporter& reporter, const SceneSettings& language)
        : source_(tokenizer), reporter(reporter), language_(language) {}

    // The tokenizer's current token, or an "End of File" token with an
    // empty file name.
    const Token& current_token() const;

    // Message "\nError in file %s line %d column %d\n": the token's file,
    // line + 1 and column (" column %d" left out while no token was read).
    void error_header();
    // The same for a position read earlier: a file's name, its line count
    // and the column (0: none).
    void error_header_at(const char* file_name, int line, int column);
    // Message " undeclared identifier '%s' found instead.\n" for an
    // undeclared identifier, else " %s found instead.\n" with the token's name.
    void found_instead();
    // Header, message "%s expected but" with the name of id, found_instead.
    [[noreturn]] void expected_token(int id);
    // The same with the text in place of a token name.
    [[noreturn]] void expected_text(const char* text);
    // Header (message), then the text on the standard error stream.
    [[noreturn]] void parse_error(const char* text);
    // How a run shows out_of_memory (core/run_exit.h): header, message
    // "Out of memory.  Cannot allocate %s.\n" with what.
    void show_out_of_memory(const char* what);
    // Only when the language version >= minimum_version: "\nWarning in file
    // %s line %d\n" and the text on the standard output stream. Parsing goes
    // on. A text without a line end leaves its line open: the next text
    // ends it first.
    void warning(const char* text, double minimum_version);
    // The same at a position read earlier: the file's name and its line
    // count (line + 1 is printed).
    void warning_at(const char* file_name, int line, const char* text, double minimum_version);
    // The text on the standard output stream, after ending a line a warning
    // left open. Parsing goes on.
    void notice(const char* text);
    // Only when the language version >= 1.5: messages "\nWarning in file %s
    // line %d\n" and "Found %s that should be in %s statement" (its line is
    // ended before the next text).
    void statement_warning(int found_id, int statement_id);
    // Before a picture reader's failure: the error header with the
    // position of the picture's name in its clause (line + 1, column), then
    // message "Picture file: %s\n" with the picture.
    void picture_error_header(const char* file_name, int line, int column, const std::string& picture);

    // Pushes the current token's id (the block's keyword) on the brace
    // stack and reads a token that must be "{": else header, message
    // "Missing { after %s, " and found_instead. A block nested 200 deep is
    // an error too (header, message "Too many nested blocks in %s.\n" with
    // the keyword).
    void open_brace();
    // Reads a token that must be "}" (then the stack is popped): else
    // header, message "No matching } in %s," with the keyword on top,
    // found_instead.
    void close_brace();
    // Reads a token and pushes it back unless it is ",".
    void optional_comma();

private:
    Tokenizer* source_;

public:
    Reporter& reporter;

private:
    const SceneSettings& language_;
};

}  // namespace orv
