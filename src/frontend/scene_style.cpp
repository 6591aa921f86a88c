/*
 * Scans the text once from left to right and gives each byte a style letter. At each position the
 * first character selects a token kind, a helper or short loop finds the token's end, and scanning
 * resumes there. Consuming whole tokens is what keeps "//" inside a string from starting a
 * comment, and a quote inside a comment from starting a string. The error line's style is not set
 * here.
 */
#include "frontend/scene_style.h"

#include <cctype>

#include "scene/keywords.h"

namespace orv {
namespace {

// The casts matter because the ctype functions are undefined for negative char values, which
// non-ASCII bytes can have.
bool word_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Block comments nest; an unclosed one runs to the end of the text.
size_t block_comment_end(std::string_view t, size_t i) {
    int depth = 0;
    while (i < t.size()) {
        if (t[i] == '/' && i + 1 < t.size() && t[i + 1] == '*') {
            ++depth;
            i += 2;
        } else if (t[i] == '*' && i + 1 < t.size() && t[i + 1] == '/') {
            i += 2;
            if (--depth == 0) return i;
        } else {
            ++i;
        }
    }
    return i;
}

// A number as the tokenizer reads one: digits, an optional fraction and an
// optional exponent.
size_t number_end(std::string_view t, size_t i) {
    while (i < t.size() && digit(t[i])) ++i;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && digit(t[i])) ++i;
    }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        // The exponent is taken only if a digit follows: "1.5e-3" is one number, while "2em" ends
        // after "2" and leaves "em" to be read as a word.
        size_t j = i + 1;
        if (j < t.size() && (t[j] == '+' || t[j] == '-')) ++j;
        if (j < t.size() && digit(t[j])) {
            i = j;
            while (i < t.size() && digit(t[i])) ++i;
        }
    }
    return i;
}

}  // namespace

std::string scene_styles(std::string_view t) {
    std::string styles(t.size(), STYLE_PLAIN);
    auto mark = [&](size_t from, size_t to, char style) {
        for (size_t k = from; k < to; ++k) styles[k] = style;
    };
    size_t i = 0;
    while (i < t.size()) {
        const char c = t[i];
        size_t end = i + 1;
        if (c == '/' && i + 1 < t.size() && t[i + 1] == '/') {
            end = t.find('\n', i);
            if (end == std::string_view::npos) end = t.size();
            mark(i, end, STYLE_COMMENT);
        } else if (c == '/' && i + 1 < t.size() && t[i + 1] == '*') {
            end = block_comment_end(t, i);
            mark(i, end, STYLE_COMMENT);
        } else if (c == '"') {
            // A string ends at its closing quote or, unclosed, at the line end.
            end = i + 1;
            while (end < t.size() && t[end] != '"' && t[end] != '\n') ++end;
            if (end < t.size() && t[end] == '"') ++end;
            mark(i, end, STYLE_STRING);
        } else if (digit(c) || (c == '.' && i + 1 < t.size() && digit(t[i + 1]))) {
            end = number_end(t, i);
            mark(i, end, STYLE_NUMBER);
        } else if (c == '#') {
            end = i + 1;
            while (end < t.size() && word_char(t[end])) ++end;
            mark(i, end, STYLE_DIRECTIVE);
        } else if (word_start(c)) {
            end = i + 1;
            while (end < t.size() && word_char(t[end])) ++end;
            // The whole word is consumed even when it is no keyword, so a keyword or digit inside
            // a longer name isn't coloured.
            if (find_keyword(t.substr(i, end - i), false) >= 0) mark(i, end, STYLE_KEYWORD);
        }
        i = end;
    }
    return styles;
}

}  // namespace orv
