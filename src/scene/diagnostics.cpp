#include "scene/diagnostics.h"

#include <cstring>
#include <utility>

#include "core/run_exit.h"
#include "driver/messages.h"
#include "driver/run_context.h"
#include "driver/settings.h"
#include "scene/parser.h"
#include "scene/keywords.h"
#include "scene/tokenizer.h"

namespace orv {
namespace {

// Statement warnings exist from this language version on.
constexpr double STATEMENT_WARNING_VERSION = 1.5;

[[noreturn]] void end_run() { orv_exit(EXIT_RUN_ERROR); }

// The picture being read for the scene on this thread, or null.
thread_local const PictureRequest* active_picture = nullptr;

bool ends_line(const char* text) {
    const size_t length = std::strlen(text);
    return length > 0 && text[length - 1] == '\n';
}

}  // namespace

Tokenizer* current_tokenizer() {
    if (parse_in_progress()) return &current_parse().tokenizer;
    if (!run_in_progress()) return nullptr;
    return current_run().tokenizer.get();
}

const Token& current_token() {
    static const Token no_token;  // "End of File" in no file, line 0
    const Tokenizer* tokenizer = current_tokenizer();
    return tokenizer ? tokenizer->token() : no_token;
}

// Errors and warnings

void error_header() {
    const Token& token = current_token();
    error_header_at(token.file_name, token.line);
}

void error_header_at(const char* file_name, int line) {
    show_message("\nError in file %s line %d\n", file_name, line + 1);
}

void found_instead() {
    const Token& token = current_token();
    if (token.id == TOKEN_UNDECLARED_ID)
        show_message(" undeclared identifier '%s' found instead.\n", token.text);
    else
        show_message(" %s found instead.\n", token_name(token.id));
}

void expected_token(int id) { expected_text(token_name(id)); }

void expected_text(const char* text) {
    error_header();
    show_message("%s expected but", text);
    found_instead();
    end_run();
}

void parse_error(const char* text) {
    error_header();
    print_stderr("%s", text);
    end_run();
}

void show_out_of_memory(const char* what) {
    error_header();
    show_message("Out of memory.  Cannot allocate %s.\n", what);
}

void warning(const char* text, double minimum_version) {
    const Token& token = current_token();
    warning_at(token.file_name, token.line, text, minimum_version);
}

void warning_at(const char* file_name, int line, const char* text, double minimum_version) {
    if (settings().Language_Version < minimum_version) return;
    print_stdout("\nWarning in file %s line %d\n", file_name, line + 1);
    print_stdout("%s", text);
    if (!ends_line(text)) leave_line_open(Channel::standard_output);
}

void notice(const char* text) { print_stdout("%s", text); }

void statement_warning(int found_id, int statement_id) {
    if (settings().Language_Version < STATEMENT_WARNING_VERSION) return;
    const Token& token = current_token();
    show_message("\nWarning in file %s line %d\n", token.file_name, token.line + 1);
    show_message("Found %s that should be in %s statement", token_name(found_id),
                 token_name(statement_id));
    leave_line_open(Channel::log);
}

void tokenizer_error(const char* text) {
    if (const Tokenizer* tokenizer = current_tokenizer()) tokenizer->fail(text);
    print_stderr("Error in %s line %d\n", "", 1);
    print_stderr("%s", text);
    print_stderr("\n\n");
    end_run();
}

// Pictures

PictureRequest::PictureRequest(std::string picture_)
    : picture(std::move(picture_)),
      file_name(current_token().file_name),
      line(current_token().line),
      previous_(active_picture) {
    active_picture = this;
}

PictureRequest::~PictureRequest() { active_picture = previous_; }

void picture_error_header() {
    if (!active_picture) return;
    error_header_at(active_picture->file_name, active_picture->line);
    show_message("Picture file: %s\n", active_picture->picture.c_str());
}

// Braces

void open_brace() {
    Tokenizer* tokenizer = current_tokenizer();
    int keyword = current_token().id;
    if (tokenizer && !tokenizer->push_brace(keyword)) {
        error_header();
        show_message("Too many nested blocks in %s.\n", token_name(keyword));
        end_run();
    }
    if (!tokenizer || tokenizer->get_token().id != TOKEN_LEFT_CURLY) {
        error_header();
        show_message("Missing { after %s, ", token_name(keyword));
        found_instead();
        end_run();
    }
}

void close_brace() {
    Tokenizer* tokenizer = current_tokenizer();
    if (!tokenizer || tokenizer->get_token().id != TOKEN_RIGHT_CURLY) {
        error_header();
        show_message("No matching } in %s,", token_name(tokenizer ? tokenizer->brace_top_id() : -1));
        found_instead();
        end_run();
    }
    tokenizer->pop_brace();
}

void optional_comma() {
    Tokenizer* tokenizer = current_tokenizer();
    if (tokenizer && tokenizer->get_token().id != TOKEN_COMMA) tokenizer->unget_token();
}

}  // namespace orv
