#include "scene/tokenizer.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <new>

#include "core/run_exit.h"

namespace orv {
namespace {

// Sixteen full reads of this size, 16 * 65536 bytes, reach STOP_CHECK_BYTES.
constexpr size_t READ_BUFFER_SIZE = 64 * 1024;
// Bytes read between two user-stop polls besides the one every 1001 tokens:
// a file of blanks, NUL bytes or one long comment makes no tokens.
constexpr size_t STOP_CHECK_BYTES = 1024 * 1024;
// Byte 26 ends a text file on some systems; it is skipped like a blank.
constexpr int END_OF_FILE_MARK = 26;

bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_word_character(int c) { return is_letter(c) || is_digit(c) || c == '_'; }
bool is_white_space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_line_end(int c) { return c == '\n' || c == '\r'; }

// The UTF-8 byte-order mark many editors write in front of a text file.
constexpr unsigned char BYTE_ORDER_MARK[] = {0xEF, 0xBB, 0xBF};

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (fold_letter(a[i]) != fold_letter(b[i])) return false;
    return true;
}

// The token made by a single character, or -1.
int single_character_token(int c) {
    switch (c) {
        case '!': return TOKEN_EXCLAMATION;
        case '$': return TOKEN_DOLLAR;
        case '%': return TOKEN_PERCENT;
        case '&': return TOKEN_AMPERSAND;
        case '\'': return TOKEN_SINGLE_QUOTE;
        case '(': return TOKEN_LEFT_PAREN;
        case ')': return TOKEN_RIGHT_PAREN;
        case '*': return TOKEN_STAR;
        case '+': return TOKEN_PLUS;
        case ',': return TOKEN_COMMA;
        case '-': return TOKEN_DASH;
        case ':': return TOKEN_COLON;
        case '<': return TOKEN_LEFT_ANGLE;
        case '=': return TOKEN_EQUALS;
        case '>': return TOKEN_RIGHT_ANGLE;
        case '?': return TOKEN_QUESTION;
        case '@': return TOKEN_AT;
        case '[': return TOKEN_LEFT_SQUARE;
        case '\\': return TOKEN_BACKSLASH;
        case ']': return TOKEN_RIGHT_SQUARE;
        case '^': return TOKEN_HAT;
        case '`': return TOKEN_BACK_QUOTE;
        case '{': return TOKEN_LEFT_CURLY;
        case '|': return TOKEN_BAR;
        case '}': return TOKEN_RIGHT_CURLY;
        case '~': return TOKEN_TILDE;
        default: return -1;
    }
}

// The number text (digits, point, exponent) as a double, as far as it
// converts: "1e" and "1e+" give the mantissa. A value beyond the range of a
// double becomes infinity (positive exponent) or zero (negative exponent).
double convert_number(const char* text, size_t length) {
    double value = 0.0;
    auto [end, error] = std::from_chars(text, text + length, value);
    (void)end;
    // from_chars leaves value untouched when the result is out of range, so the sign of the
    // exponent has to tell overflow from underflow: "1e400" has '4' after the letter and gives
    // infinity, "1e-400" has '-' and gives 0.
    if (error == std::errc::result_out_of_range) {
        const char* e = static_cast<const char*>(std::memchr(text, 'e', length));
        if (!e) e = static_cast<const char*>(std::memchr(text, 'E', length));
        bool negative_exponent = e && e + 1 < text + length && e[1] == '-';
        value = negative_exponent ? 0.0 : HUGE_VAL;
    }
    return value;
}

}  // namespace

// Source files

int Tokenizer::SourceFile::refill() {
    if (!stream) return EOF;
    if (!buffer) buffer = std::make_unique<unsigned char[]>(READ_BUFFER_SIZE);
    buffer_start += static_cast<long long>(end);
    pos = 0;
    end = std::fread(buffer.get(), 1, READ_BUFFER_SIZE, stream.get());
    if (end == 0) return EOF;
    bytes_since_stop_check += end;
    if (bytes_since_stop_check >= STOP_CHECK_BYTES) {
        bytes_since_stop_check = 0;
        if (poll_stop && *poll_stop) (*poll_stop)();
    }
    // A regular file's first read holds its first three bytes, if it has them.
    if (at_start) {
        at_start = false;
        if (end >= sizeof BYTE_ORDER_MARK && std::memcmp(buffer.get(), BYTE_ORDER_MARK, sizeof BYTE_ORDER_MARK) == 0) {
            pos = sizeof BYTE_ORDER_MARK;
            line_start = static_cast<long long>(pos);  // the mark is no column of the first line
            if (pos == end) return refill();
        }
    }
    return buffer[pos++];
}

void Tokenizer::SourceFile::open(FilePtr file, const std::string* file_name) {
    stream = std::move(file);
    pos = end = 0;
    buffer_start = line_start = 0;
    bytes_since_stop_check = 0;
    name = file_name;
    line = 0;
    at_start = true;
}

// The name and line count stay for messages. With pos equal to end, the next get() goes to refill,
// which finds no stream and returns EOF.
void Tokenizer::SourceFile::close() {
    stream.reset();
    pos = end = 0;
}

// Opening and closing

Tokenizer::Tokenizer(SceneSettings& settings, Reporter& reporter, FileSearch files, std::function<void()> poll_stop)
    : settings_(settings), reporter_(reporter), files_search_(files), poll_stop_(std::move(poll_stop)) {
    token_.text = text_;
    for (SourceFile& f : files_) f.poll_stop = &poll_stop_;
}

Tokenizer::~Tokenizer() = default;

// A deque does not move its elements when it grows at the end, so pointers handed out earlier stay
// valid. A file included twice is stored twice.
const std::string* Tokenizer::keep_file_name(const std::string& name) {
    file_names_.push_back(name);
    return &file_names_.back();
}

void Tokenizer::open_scene_file(const std::string& name) {
    close_scene_file();
    depth_ = 0;
    text_folder_.clear();
    // A directory or a device is no scene: it is reported like a missing
    // file (a directory reads as empty, /dev/zero never ends).
    std::string found;
    // "-" (+I-) is standard input; its includes are found from the current
    // folder and the library paths.
    FilePtr file = name == "-" ? open_standard_input()
                               : files_search_.open(name, "r", FileKind::regular, nullptr, &found);
    if (!file && name == "-") {
        reporter_.message("Cannot read the scene from standard input: %s\n", std::strerror(errno));
        orv_exit(EXIT_RUN_ERROR);
    }
    if (!file) {
        reporter_.message("Cannot open input file %s: %s\n", name.c_str(), open_failure_reason(name).c_str());
        orv_exit(EXIT_RUN_ERROR);
    }
    start_scene(std::move(file), name, folder_of(found));
}

// The text is read through a memory stream, by the very code that reads a
// file, so that it gives the same tokens, lines and messages.
void Tokenizer::open_scene_text(const std::string& name, const std::string& folder, std::string_view text) {
    close_scene_file();
    depth_ = 0;
    text_folder_ = folder;
    // An empty text still needs a buffer of its own for the stream.
    static char no_text[1];
    char* bytes = text.empty() ? no_text : const_cast<char*>(text.data());
    FilePtr file{::fmemopen(bytes, text.size(), "r")};
    if (!file) out_of_memory("scene text");
    start_scene(std::move(file), name, folder);
}

void Tokenizer::start_scene(FilePtr file, const std::string& name, const std::string& folder) {
    files_[0].open(std::move(file), keep_file_name(name));
    files_[0].folder = folder;

    token_ = Token{};
    text_[0] = '\0';
    text_length_ = 0;
    token_.text = text_;
    // An error before the first token (an empty scene) names the scene.
    token_.file_name = files_[0].name->c_str();
    brace_top_ = 0;

    // A negative size is a table that cannot be allocated.
    max_symbols_ = settings_.max_symbols;
    if (max_symbols_ < 0) out_of_memory("symbol table");
    names_.emplace_back();
    scene_open_ = true;
}

void Tokenizer::close_scene_file() {
    // The map keys are views into names_ and folded_names_, so the maps are emptied before the
    // strings they refer to.
    by_name_.clear();
    by_folded_name_.clear();
    names_.clear();
    folded_names_.clear();
    for (SourceFile& f : files_) f.close();
    depth_ = 0;
    scene_open_ = false;
}

// Accessors

const char* Tokenizer::symbol_name(int index) const {
    // After close_scene_file the table is empty and name_count() is -1, so each index gives ""
    // here.
    if (index < 1 || index > name_count()) return "";
    return names_[index].c_str();
}

const char* Tokenizer::current_file_name() const {
    const std::string* name = current().name;
    return name ? name->c_str() : "";
}

int Tokenizer::current_line() const { return current().line; }

int Tokenizer::current_column() const { return current().column_at(current().offset()); }

bool Tokenizer::push_brace(int id) {
    // The first id goes into slot 1, so brace_top_ serves as both the depth and the index of the
    // top.
    if (brace_top_ + 1 >= BRACE_STACK_SIZE) return false;
    braces_[++brace_top_] = id;
    return true;
}

void Tokenizer::fail(const char* text) const { fail_at(current_column(), text); }

void Tokenizer::fail_at(int column, const char* text) const {
    reporter_.err("Error in %s line %d column %d\n", current_file_name(), current_line() + 1, column);
    reporter_.err("%s", text);
    reporter_.err("\n\n");
    orv_exit(EXIT_RUN_ERROR);
}

// Reading a token

const Token& Tokenizer::get_token() {
    if (token_.unget) {
        token_.unget = 0;
        return token_;
    }
    if (token_.at_end || !scene_open_) {
        token_.id = TOKEN_END_OF_FILE;
        return token_;
    }

    for (;;) {
        skip_white_space();
        SourceFile& file = current();
        token_start_ = file.offset();
        int c = file.get();
        if (c == EOF) {
            if (depth_ > 0) {
                // The include file's tokens continue in the including file.
                file.close();
                --depth_;
                continue;
            }
            token_.id = TOKEN_END_OF_FILE;
            token_.symbol_index = TOKEN_END_OF_FILE - FIRST_IDENTIFIER_ID;
            token_.symbol_data = nullptr;
            token_.at_end = 1;
            reporter_.message("\n");  // ends the line of progress dots
            return token_;
        }

        text_length_ = 0;
        text_[0] = '\0';
        switch (c) {
            case '\0':
            case '\t':
            case END_OF_FILE_MARK:
            case '#':
            case ';':
                continue;
            case '\r':
            case '\n':
                file.end_line(c);
                continue;
            case '/': {
                int next = file.get();
                if (next == '/') {
                    skip_line_comment();
                    continue;
                }
                if (next == '*') {
                    skip_block_comment();
                    continue;
                }
                file.unget(next);
                make_token(TOKEN_SLASH);
                break;
            }
            case '"':
                read_string();
                make_token(TOKEN_STRING);
                break;
            default:
                if (c == '.' || is_digit(c)) {
                    file.unget(c);
                    read_number();
                } else if (is_letter(c) || c == '_') {
                    file.unget(c);
                    if (!read_word()) continue;
                } else if (int id = single_character_token(c); id >= 0) {
                    make_token(id);
                } else {
                    illegal_character(c);
                    continue;
                }
                break;
        }

        if (token_.id == TOKEN_INCLUDE) {
            read_include();
            continue;
        }
        count_token();
        return token_;
    }
}

void Tokenizer::skip_white_space() {
    SourceFile& file = current();
    for (;;) {
        // The blanks in the buffer at once; a line end, the buffer's end and
        // the first other character go the way of one character.
        const unsigned char* buffer = file.buffer.get();
        size_t at = file.pos;
        while (at < file.end && !is_line_end(buffer[at]) && is_white_space(buffer[at])) ++at;
        file.pos = at;
        if (at < file.end && !is_line_end(buffer[at])) return;
        int c = file.get();
        if (is_line_end(c)) {
            file.end_line(c);
        } else if (!is_white_space(c)) {
            file.unget(c);
            return;
        }
    }
}

void Tokenizer::append_text(int c) {
    // Said where the token starts.
    if (text_length_ >= TOKEN_TEXT_LIMIT - 1) fail_at(current().column_at(token_start_), "String too long");
    text_[text_length_++] = static_cast<char>(c);
    text_[text_length_] = '\0';
}

void Tokenizer::append_run(const unsigned char* chars, size_t count) {
    if (count == 0) return;
    // One by one, the text would reach the limit within this run; said
    // where the token starts, as append_text says it.
    if (count > static_cast<size_t>(TOKEN_TEXT_LIMIT - 1 - text_length_))
        fail_at(current().column_at(token_start_), "String too long");
    std::memcpy(text_ + text_length_, chars, count);
    text_length_ += static_cast<int>(count);
    text_[text_length_] = '\0';
}

void Tokenizer::make_token(int id) {
    const SourceFile& file = current();
    token_.id = id;
    token_.line = file.line;
    token_.column = file.column_at(token_start_);
    token_.file_name = file.name ? file.name->c_str() : "";
    token_.text = text_;
    token_.symbol_data = nullptr;
    token_.symbol_index = id - FIRST_IDENTIFIER_ID;
    if (token_.symbol_index >= 0) classify_identifier();
}

// The lookup is repeated for each occurrence, so a name can be undeclared at first and declared
// later. With 5 declared entries, a name in slot 6 is undeclared. intern_name gives no slot below
// 1, which keeps the lower bound token_for asks for.
void Tokenizer::classify_identifier() {
    int index = token_.symbol_index;
    if (!declared_ || index > declared_->declared_count()) {
        token_.id = TOKEN_UNDECLARED_ID;
        return;
    }
    void* data = nullptr;
    token_.id = declared_->token_for(index, data);
    token_.symbol_data = data;
}

void Tokenizer::count_token() {
    if (++token_count_ <= TOKENS_PER_DOT) return;
    token_count_ = 0;
    if (poll_stop_) poll_stop_();
    reporter_.err(".");
    if (++dot_count_ > 78) {
        dot_count_ = 0;
        reporter_.message("\n");
    }
}

void Tokenizer::skip_line_comment() {
    SourceFile& file = current();
    for (;;) {
        int c = file.get();
        if (is_line_end(c) || c == EOF) {
            file.end_line(c);
            return;
        }
    }
}

// Block comments nest; a "*" or "/" that does not complete a pair leaves its
// follower to be examined again.
void Tokenizer::skip_block_comment() {
    SourceFile& file = current();
    int level = 1;
    int c = file.get();
    for (;;) {
        if (c == EOF) fail("No */ closing comment found");
        if (is_line_end(c)) {
            file.end_line(c);
            c = file.get();
        } else if (c == '*') {
            c = file.get();
            if (c == '/') {
                if (--level == 0) return;
                c = file.get();
            }
        } else if (c == '/') {
            c = file.get();
            if (c == '*') {
                ++level;
                c = file.get();
            }
        } else {
            c = file.get();
        }
    }
}

// No escapes: everything up to the next double quote, newlines included
// (they are not counted as lines).
void Tokenizer::read_string() {
    SourceFile& file = current();
    for (;;) {
        int c = file.get();
        // Said at the opening quote (a string's line ends count no lines).
        if (c == EOF) fail_at(current().column_at(token_start_), "No end quote for string");
        if (c == '"') return;
        append_text(c);
    }
}

// States: 1 integer part, 2 fraction, 3 after the exponent letter,
// 4 exponent digits. A leading "." reads as "0.".
void Tokenizer::read_number() {
    SourceFile& file = current();
    int c = file.get();
    if (is_digit(c)) {
        append_text(c);
    } else if (c == '.') {
        append_text('0');
        file.unget(c);
    } else {
        fail("Error in decimal number");
    }
    int state = 1;
    // Whether the number goes on with c, and in which state.
    const auto accepts = [](int& state, int c) {
        bool accepted = false;
        switch (state) {
            case 1:
                if (is_digit(c)) {
                    accepted = true;
                } else if (c == '.') {
                    accepted = true;
                    state = 2;
                } else if (c == 'e' || c == 'E') {
                    accepted = true;
                    state = 3;
                }
                break;
            case 2:
                if (is_digit(c)) {
                    accepted = true;
                } else if (c == 'e' || c == 'E') {
                    accepted = true;
                    state = 3;
                }
                break;
            case 3:
                if (is_digit(c) || c == '+' || c == '-') {
                    accepted = true;
                    state = 4;
                }
                break;
            default:
                accepted = is_digit(c);
                break;
        }
        return accepted;
    };
    for (;;) {
        // The characters in the buffer at once; the buffer's end goes the
        // way of one character.
        const unsigned char* buffer = file.buffer.get();
        size_t at = file.pos;
        while (at < file.end && accepts(state, buffer[at])) ++at;
        append_run(buffer + file.pos, at - file.pos);
        file.pos = at;
        if (at < file.end) break;
        c = file.get();
        if (c == EOF) fail("Unexpected end of file");
        if (!accepts(state, c)) {
            file.unget(c);
            break;
        }
        append_text(c);
    }
    make_token(TOKEN_FLOAT);
    token_.value = convert_number(text_, static_cast<size_t>(text_length_));
}

bool Tokenizer::read_word() {
    SourceFile& file = current();
    for (;;) {
        // The characters in the buffer at once; the buffer's end goes the
        // way of one character.
        const unsigned char* buffer = file.buffer.get();
        size_t at = file.pos;
        while (at < file.end && is_word_character(buffer[at])) ++at;
        append_run(buffer + file.pos, at - file.pos);
        file.pos = at;
        if (at < file.end) break;
        int c = file.get();
        if (c == EOF) fail("Unexpected end of file");
        if (!is_word_character(c)) {
            file.unget(c);
            break;
        }
        append_text(c);
    }
    std::string_view word(text_, static_cast<size_t>(text_length_));

    // The case modes are words of their own, in any letter case.
    static constexpr const char* CASE_WORDS[] = {"case_sensitive_yes", "case_sensitive_no",
                                                 "case_sensitive_opt"};
    for (int mode = 0; mode < 3 && word.size() >= 17; ++mode) {
        if (equal_ignoring_case(word, CASE_WORDS[mode])) {
            settings_.case_sensitivity = static_cast<CaseSensitivity>(mode);
            return false;
        }
    }

    int keyword = find_keyword(word, settings_.case_sensitivity != CaseSensitivity::yes);
    if (keyword >= 0) {
        make_token(keyword);
        return true;
    }
    make_token(FIRST_IDENTIFIER_ID + intern_name());
    return true;
}

// The name's slot in the name table, added on first appearance. With
// CaseSensitivity::no a name matches the first slot spelled the same in any
// letter case.
int Tokenizer::intern_name() {
    std::string_view word(text_, static_cast<size_t>(text_length_));
    char folded_text[TOKEN_TEXT_LIMIT];
    for (size_t i = 0; i < word.size(); ++i) folded_text[i] = fold_letter(word[i]);
    std::string_view folded(folded_text, word.size());

    if (settings_.case_sensitivity == CaseSensitivity::no) {
        auto it = by_folded_name_.find(folded);
        if (it != by_folded_name_.end()) return it->second;
    } else {
        auto it = by_name_.find(word);
        if (it != by_name_.end()) return it->second;
    }

    int index = name_count() + 1;
    if (index >= max_symbols_) {
        // The header names the file being read: the token is not made yet.
        reporter_.message("\nError in file %s line %d column %d\n", current_file_name(), current_line() + 1,
                          current().column_at(token_start_));
        reporter_.message("\nToo many symbols. Use +ms### option to raise Max_Symbols\n");
        orv_exit(EXIT_RUN_ERROR);
    }
    try {
        const std::string& name = names_.emplace_back(word);
        by_name_.emplace(name, index);
        if (!by_folded_name_.contains(folded)) {
            const std::string& key = folded_names_.emplace_back(folded);
            by_folded_name_.emplace(key, index);
        }
    } catch (const std::bad_alloc&) {
        fail("Out of Memory. Cannot allocate space for identifier");
    }
    return index;
}

void Tokenizer::read_include() {
    skip_white_space();
    // Messages about the file name point at its opening quote.
    const int name_column = current_column();
    int c = current().get();
    if (c != '"') {
        current().unget(c);
        fail("Expecting a string after INCLUDE\n");
    }
    text_length_ = 0;
    text_[0] = '\0';
    token_start_ = current().offset() - 1;
    read_string();
    if (depth_ + 1 >= MAX_INCLUDE_DEPTH) fail_at(name_column, "Too many nested include files\n");

    const std::string* name = nullptr;
    try {
        name = keep_file_name(std::string(text_, static_cast<size_t>(text_length_)));
    } catch (const std::bad_alloc&) {
        out_of_memory("opening include file");
    }
    // The current folder, then beside the including file (for a scene
    // text, the folder it was handed), then the library paths.
    std::string found;
    const std::string beside = current().folder;
    FilePtr file = files_search_.open(*name, "r", FileKind::regular, &beside, &found);
    if (!file) {
        // The header names the file being read: the token is not made yet.
        reporter_.message("\nError in file %s line %d column %d\n", current_file_name(), current_line() + 1,
                          name_column);
        reporter_.message("Cannot open include file %s: %s\n", name->c_str(), open_failure_reason(*name).c_str());
        orv_exit(EXIT_RUN_ERROR);
    }
    ++depth_;
    files_[depth_].open(std::move(file), name);
    files_[depth_].folder = folder_of(found);
}

void Tokenizer::illegal_character(int c) {
    // The character has been read: its column is the one before the next.
    reporter_.message("Error in %s line %d column %d\n", current_file_name(), current_line() + 1,
                      current_column() - 1);
    reporter_.message("Illegal character in input file, value is %02x\n", c);
}

}  // namespace orv
