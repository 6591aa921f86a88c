#include "scene/diagnostics.h"

#include <cstring>

#include "scene/keywords.h"
#include "scene/tokenizer.h"

namespace orv {
namespace {

// Statement warnings exist from this language version on.
constexpr double STATEMENT_WARNING_VERSION = 1.5;

[[noreturn]] void end_run() { orv_exit(EXIT_RUN_ERROR); }

// Empty text counts as not ending a line; the length test also keeps the index from wrapping below
// zero.
bool ends_line(const char* text) {
    const size_t length = std::strlen(text);
    return length > 0 && text[length - 1] == '\n';
}

}  // namespace

const Token& Diagnostics::current_token() const {
    static const Token no_token;  // "End of File" in no file, line 0
    return source_ ? source_->token() : no_token;
}

// Errors and warnings

void Diagnostics::error_header() {
    const Token& token = current_token();
    error_header_at(token.file_name, token.line, token.column);
}

void Diagnostics::error_header_at(const char* file_name, int line, int column) {
    if (column > 0)
        reporter.message("\nError in file %s line %d column %d\n", file_name, line + 1, column);
    else
        reporter.message("\nError in file %s line %d\n", file_name, line + 1);
}

void Diagnostics::found_instead() {
    const Token& token = current_token();
    if (token.id == TOKEN_UNDECLARED_ID)
        reporter.message(" undeclared identifier '%s' found instead.\n", token.text);
    else
        reporter.message(" %s found instead.\n", token_name(token.id));
}

void Diagnostics::expected_token(int id) { expected_text(token_name(id)); }

void Diagnostics::expected_text(const char* text) {
    error_header();
    reporter.message("%s expected but", text);
    found_instead();
    end_run();
}

void Diagnostics::parse_error(const char* text) {
    error_header();
    reporter.err("%s", text);
    end_run();
}

void Diagnostics::show_out_of_memory(const char* what) {
    error_header();
    reporter.message("Out of memory.  Cannot allocate %s.\n", what);
}

void Diagnostics::warning(const char* text, double minimum_version) {
    const Token& token = current_token();
    warning_at(token.file_name, token.line, text, minimum_version);
}

void Diagnostics::warning_at(const char* file_name, int line, const char* text, double minimum_version) {
    if (language_.language_version < minimum_version) return;
    reporter.out("\nWarning in file %s line %d\n", file_name, line + 1);
    reporter.out("%s", text);
    if (!ends_line(text)) reporter.leave_line_open(Channel::standard_output);
}

void Diagnostics::notice(const char* text) { reporter.out("%s", text); }

void Diagnostics::statement_warning(int found_id, int statement_id) {
    if (language_.language_version < STATEMENT_WARNING_VERSION) return;
    const Token& token = current_token();
    reporter.message("\nWarning in file %s line %d\n", token.file_name, token.line + 1);
    reporter.message("Found %s that should be in %s statement", token_name(found_id), token_name(statement_id));
    reporter.leave_line_open(Channel::log);
}

void Diagnostics::picture_error_header(const char* file_name, int line, int column, const std::string& picture) {
    error_header_at(file_name, line, column);
    reporter.message("Picture file: %s\n", picture.c_str());
}

// Braces

void Diagnostics::open_brace() {
    int keyword = current_token().id;
    if (source_ && !source_->push_brace(keyword)) {
        error_header();
        reporter.message("Too many nested blocks in %s.\n", token_name(keyword));
        end_run();
    }
    if (!source_ || source_->get_token().id != TOKEN_LEFT_CURLY) {
        error_header();
        reporter.message("Missing { after %s, ", token_name(keyword));
        found_instead();
        end_run();
    }
}

void Diagnostics::close_brace() {
    if (!source_ || source_->get_token().id != TOKEN_RIGHT_CURLY) {
        error_header();
        reporter.message("No matching } in %s,", token_name(source_ ? source_->brace_top_id() : -1));
        found_instead();
        end_run();
    }
    source_->pop_brace();
}

void Diagnostics::optional_comma() {
    if (source_ && source_->get_token().id != TOKEN_COMMA) source_->unget_token();
}


}  // namespace orv
