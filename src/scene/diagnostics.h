#pragma once
// Diagnostics of the scene language and the brace routines every parser
// routine calls. They report against the current token of the current
// tokenizer: the tokenizer of the parse in progress (scene/parser.h), else
// the run's (RunContext::tokenizer). With neither (an option word such as
// "+Q12" calling parse_error before the scene is opened) the header names
// an empty file and line 1, and the brace routines see "End of File".
//
// Texts marked "message" go through show_message (the log); the others go
// to the host's standard output or standard error stream as noted. The
// routines marked [[noreturn]] end the run with orv_exit(1).
#include <string>

#include "core/run_exit.h"

namespace orv {

class Tokenizer;
struct Token;

// The tokenizer the diagnostics use, or null.
Tokenizer* current_tokenizer();
// Its current token, or an "End of File" token with an empty file name.
const Token& current_token();

// Message "\nError in file %s line %d\n": the token's file and line + 1.
void error_header();
// The same for a position read earlier: a file's name and its line count.
void error_header_at(const char* file_name, int line);
// Message " undeclared identifier '%s' found instead.\n" for an undeclared
// identifier, else " %s found instead.\n" with the token's name.
void found_instead();
// Header, message "%s expected but" with the name of id, found_instead.
[[noreturn]] void expected_token(int id);
// The same with the text in place of a token name.
[[noreturn]] void expected_text(const char* text);
// Header (message), then the text on the standard error stream.
[[noreturn]] void parse_error(const char* text);
// out_of_memory (core/run_exit.h) reports through this while a run is in
// progress: header, message "Out of memory.  Cannot allocate %s.\n" with what.
void show_out_of_memory(const char* what);
// Only when Language_Version >= minimum_version: "\nWarning in file %s line
// %d\n" and the text on the standard output stream. Parsing goes on. A text
// without a line end leaves its line open: the next text ends it first.
void warning(const char* text, double minimum_version);
// The same at a position read earlier: the file's name and its line count
// (line + 1 is printed).
void warning_at(const char* file_name, int line, const char* text, double minimum_version);
// The text on the standard output stream, after ending a line a warning left
// open. Parsing goes on.
void notice(const char* text);
// Only when Language_Version >= 1.5: messages "\nWarning in file %s line
// %d\n" and "Found %s that should be in %s statement" (its line is ended
// before the next text).
void statement_warning(int found_id, int statement_id);
// "Error in %s line %d\n" with the file being read and its line + 1, the
// text, "\n\n", all on the standard error stream.
[[noreturn]] void tokenizer_error(const char* text);

// The picture a scene asks for, for the span of its reader: a failure of
// the reader names the position of the request (the current token when the
// request is made, the picture's name) and the picture.
class PictureRequest {
public:
    explicit PictureRequest(std::string picture);
    ~PictureRequest();
    PictureRequest(const PictureRequest&) = delete;
    PictureRequest& operator=(const PictureRequest&) = delete;

    const std::string picture;
    const char* const file_name;
    const int line;

private:
    const PictureRequest* previous_;
};
// For a picture reader's failure, before its text, while a PictureRequest
// lives: message "\nError in file %s line %d\n" with the request's file and
// line + 1, then message "Picture file: %s\n" with the picture. Nothing
// otherwise (a reader called on its own says only its text).
void picture_error_header();

// Pushes the current token's id (the block's keyword) on the brace stack
// and reads a token that must be "{": else header, message "Missing { after
// %s, " and found_instead. A block nested 200 deep is an error too
// (header, message "Too many nested blocks in %s.\n" with the keyword).
void open_brace();
// Reads a token that must be "}" (then the stack is popped): else header,
// message "No matching } in %s," with the keyword on top, found_instead.
void close_brace();
// Reads a token and pushes it back unless it is ",".
void optional_comma();

}  // namespace orv
