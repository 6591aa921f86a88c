#pragma once
// The scene tokenizer: reads the scene file and the files it includes one
// character at a time and makes one token per request. It owns the include
// stack, the identifier name table, the current token and the brace stack
// of the parse.
//
//     Tokenizer tokenizer(settings, reporter);
//     tokenizer.open_scene_file("scene.orv");
//     while (tokenizer.get_token().id != TOKEN_END_OF_FILE) {
//         const Token& t = tokenizer.token();
//         ...
//     }
//     tokenizer.close_scene_file();
//
// Every error ends the run (orv_exit) after its message.
#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/library_path.h"
#include "platform/reporter.h"
#include "scene/keywords.h"
#include "scene/scene_settings.h"

namespace orv {

// The current token, overwritten by every read.
struct Token {
    int id = TOKEN_END_OF_FILE;
    // Newlines consumed in the token's file when the token was completed;
    // messages print line + 1.
    int line = 0;
    // The column of its first character, counted in bytes from 1; 0 before
    // the first token (messages then name no column).
    int column = 0;
    // The file's name as written in the scene or the options. Stays valid
    // as long as the tokenizer lives.
    const char* file_name = "";
    // String, identifier or number text. Valid until the next token is read.
    const char* text = "";
    // The number of a TOKEN_FLOAT.
    double value = 0.0;
    // id - FIRST_IDENTIFIER_ID as scanned: the name index of an identifier
    // (kept when classification changes the id), negative for other tokens.
    int symbol_index = 0;
    // The declared value of a declared identifier, else null.
    void* symbol_data = nullptr;
    // Set by unget_token: the next read returns this token again.
    int unget = 0;
    // Set once the main file is exhausted.
    int at_end = 0;
};

// The table of declared values, as the tokenizer sees it. The symbol table
// implements it and is set with Tokenizer::set_declared_values.
//
// An identifier whose name index is above declared_count() is an
// "undeclared identifier" (TOKEN_UNDECLARED_ID; the token text holds the
// name). Otherwise token_for(index, data) gives its token id (one of
// TOKEN_COLOUR_ID, TOKEN_VECTOR_ID, TOKEN_FLOAT_ID, TOKEN_PIGMENT_ID,
// TOKEN_NORMAL_ID, TOKEN_FINISH_ID, TOKEN_TEXTURE_ID, TOKEN_OBJECT_ID,
// TOKEN_COLOUR_MAP_ID, TOKEN_TRANSFORM_ID, TOKEN_CAMERA_ID) and sets data to
// the declared value, which becomes Token::symbol_data. Name index and
// declared index are the same number: a new declaration takes entry
// declared_count() + 1, the index the tokenizer has just given the new name.
// Without a table every identifier is undeclared.
class DeclaredValues {
public:
    virtual ~DeclaredValues() = default;
    virtual int declared_count() const = 0;
    // Called only with 1 <= index <= declared_count().
    virtual int token_for(int index, void*& data) const = 0;
};

// The main file plus nine nested include files.
constexpr int MAX_INCLUDE_DEPTH = 10;
// Token text buffer: at most 39 characters and the terminating zero.
constexpr int TOKEN_TEXT_LIMIT = 40;
// Brace stack slots; slot 0 is never used, so 199 blocks may be open.
constexpr int BRACE_STACK_SIZE = 200;
// Tokens between two progress dots (and user-stop polls) is this plus one.
constexpr int TOKENS_PER_DOT = 1000;

class Tokenizer {
public:
    // The language settings (symbol table size, letter case), where its
    // messages go, how files are found along the library paths and
    // recorded, and the user-stop check (none: no polling).
    Tokenizer(SceneSettings& settings, Reporter& reporter, FileSearch files = {},
              std::function<void()> poll_stop = {});
    ~Tokenizer();
    Tokenizer(const Tokenizer&) = delete;
    Tokenizer& operator=(const Tokenizer&) = delete;

    // Opens the main scene file (by its name, then along the library paths)
    // and makes a new, empty name table of max_symbols slots.
    // "Cannot open input file\n" and the end of the run when it is missing
    // or not a regular file (include files likewise). While the files are
    // read, the user stop is polled every 1001 tokens and every megabyte.
    void open_scene_file(const std::string& name);
    // The same for a scene given as text (which must outlive the reading):
    // the name stands for the file's in messages, and include files are
    // looked for in the folder first (none when it is empty), then as those
    // of a file.
    void open_scene_text(const std::string& name, const std::string& folder, std::string_view text);
    // Frees the interned names and closes the open files. File names stay
    // valid for tokens still held.
    void close_scene_file();

    // Reads the next token into token() and returns it. After the main file
    // has ended every read returns TOKEN_END_OF_FILE.
    const Token& get_token();
    // The next get_token returns the current token again (one token only).
    void unget_token() { token_.unget = 1; }
    const Token& token() const { return token_; }

    // The table that classifies identifiers; null for none.
    void set_declared_values(const DeclaredValues* table) { declared_ = table; }
    const DeclaredValues* declared_values() const { return declared_; }

    // Identifier names: slots 1 to name_count() in order of first appearance.
    int name_count() const { return static_cast<int>(names_.size()) - 1; }
    // The name in a slot, or "" outside 1..name_count().
    const char* symbol_name(int index) const;

    // The file being read now (not necessarily the current token's): its
    // name, its line count, the column of the next character to be read
    // (from 1, in bytes), and its depth (0 = the main file).
    const char* current_file_name() const;
    int current_line() const;
    int current_column() const;
    int include_depth() const { return depth_; }

    // Brace stack of the parse (see open_brace in scene/diagnostics.h).
    // reset_braces empties it; open_scene_file does so too.
    void reset_braces() { brace_top_ = 0; }
    int brace_depth() const { return brace_top_; }
    // The id on top of the stack, or -1 when it is empty.
    int brace_top_id() const { return brace_top_ > 0 ? braces_[brace_top_] : -1; }
    // Pushes an id; false when the stack is full (nothing is pushed).
    bool push_brace(int id);
    // Pops the top id, if any.
    void pop_brace() {
        if (brace_top_ > 0) --brace_top_;
    }

    // Tokenizer error: "Error in %s line %d column %d\n" with the current
    // file, line + 1 and column, the text and "\n\n" on the standard error
    // stream, then the end of the run.
    [[noreturn]] void fail(const char* text) const;
    // The same at another column of the current line.
    [[noreturn]] void fail_at(int column, const char* text) const;

private:
    // One open file with its read buffer and one character of push-back.
    struct SourceFile {
        FilePtr stream;
        std::unique_ptr<unsigned char[]> buffer;
        size_t pos = 0;
        size_t end = 0;
        // Bytes of the file before the buffer, and the offset in the file
        // at which the current line starts: columns are counted from it.
        long long buffer_start = 0;
        long long line_start = 0;
        size_t bytes_since_stop_check = 0;
        const std::function<void()>* poll_stop = nullptr;
        const std::string* name = nullptr;
        // The folder the file was found in: the files it includes are
        // looked for there after the current folder.
        std::string folder;
        int line = 0;
        // Set when the file is opened: a UTF-8 byte-order mark in front of
        // the first read is skipped.
        bool at_start = false;

        int get() {
            if (pos < end) return buffer[pos++];
            return refill();
        }
        // Pushes back the character just read (nothing for EOF).
        void unget(int c) {
            if (c != EOF && pos > 0) buffer[--pos] = static_cast<unsigned char>(c);
        }
        // Counts the line end c (a carriage return or a newline) just read:
        // CR, LF and CR LF each end one line.
        void end_line(int c) {
            ++line;
            if (c == '\r') {
                const int next = get();
                if (next != '\n') unget(next);
            }
            line_start = offset();
        }
        // Where the next character is read, from the start of the file.
        long long offset() const { return buffer_start + static_cast<long long>(pos); }
        // The column (from 1) of the character at an offset on the current line.
        int column_at(long long at) const { return static_cast<int>(std::min<long long>(at - line_start + 1, INT_MAX)); }
        int refill();
        void open(FilePtr file, const std::string* file_name);
        void close();
    };

    SourceFile& current() { return files_[depth_]; }
    const SourceFile& current() const { return files_[depth_]; }
    const std::string* keep_file_name(const std::string& name);
    // What open_scene_file and open_scene_text share once the stream is open.
    void start_scene(FilePtr file, const std::string& name, const std::string& folder);

    void skip_white_space();
    void append_text(int c);
    // Appends characters read straight from the buffer, as append_text
    // would one by one.
    void append_run(const unsigned char* chars, size_t count);
    void make_token(int id);
    void count_token();
    void skip_line_comment();
    void skip_block_comment();
    void read_string();
    void read_number();
    // Returns false for the case_sensitive words, which make no token.
    bool read_word();
    int intern_name();
    void classify_identifier();
    void read_include();
    void illegal_character(int c);

    SceneSettings& settings_;
    Reporter& reporter_;
    FileSearch files_search_;
    // The folder of a scene given as text (open_scene_text).
    std::string text_folder_;
    std::function<void()> poll_stop_;

    Token token_;
    // Where the token being read starts in its file.
    long long token_start_ = 0;
    char text_[TOKEN_TEXT_LIMIT + 1] = {};
    int text_length_ = 0;

    std::array<SourceFile, MAX_INCLUDE_DEPTH> files_;
    int depth_ = 0;
    // Every file name opened by this tokenizer; tokens point into it.
    std::deque<std::string> file_names_;

    // Name table: names_[0] is the unused slot 0. by_name_ maps each exact
    // name to its slot; by_folded_name_ maps a lower-cased name to the first
    // slot with that spelling in any letter case.
    std::deque<std::string> names_;
    std::deque<std::string> folded_names_;
    std::unordered_map<std::string_view, int, WordHash> by_name_;
    std::unordered_map<std::string_view, int, WordHash> by_folded_name_;
    int max_symbols_ = 0;
    bool scene_open_ = false;

    const DeclaredValues* declared_ = nullptr;

    // Progress: a dot on the standard error stream every 1001 tokens.
    int token_count_ = 0;
    int dot_count_ = 10;

    std::array<int, BRACE_STACK_SIZE> braces_ = {};
    int brace_top_ = 0;
};

}  // namespace orv
