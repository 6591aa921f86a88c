#include "frontend/edit_logic.h"

#include <algorithm>
#include <cctype>

namespace orv {

namespace {
bool one_typed_char(const std::string& s) { return s.size() == 1 && s[0] != '\n'; }
}  // namespace

bool UndoStack::merges_with_last(const TextEdit& edit) const {
    if (!run_open_ || done_.empty() || done_.back().size() != 1) return false;
    const TextEdit& last = done_.back().back();
    if (edit.removed.empty() && last.removed.empty())  // typing on
        return one_typed_char(edit.inserted) && last.inserted.find('\n') == std::string::npos &&
               edit.pos == last.pos + last.inserted.size();
    if (edit.inserted.empty() && last.inserted.empty() && one_typed_char(edit.removed) &&
        last.removed.find('\n') == std::string::npos)  // Backspace or Delete on
        return edit.pos + 1 == last.pos || edit.pos == last.pos;
    return false;
}

void UndoStack::record(TextEdit edit) {
    if (edit.removed.empty() && edit.inserted.empty()) return;
    undone_.clear();
    if (compound_depth_ > 0) {
        if (!compound_started_) done_.emplace_back();
        compound_started_ = true;
        done_.back().push_back(std::move(edit));
        return;
    }
    // A run is typing or erasing one character at a time; anything larger
    // (a paste, a cut, a new line) is a step of its own.
    const bool run = (edit.removed.empty() && one_typed_char(edit.inserted)) ||
                     (edit.inserted.empty() && one_typed_char(edit.removed));
    if (merges_with_last(edit)) {
        TextEdit& last = done_.back().back();
        if (!edit.inserted.empty()) {
            last.inserted += edit.inserted;
        } else if (edit.pos + 1 == last.pos) {
            last.removed = edit.removed + last.removed;
            last.pos = edit.pos;
        } else {
            last.removed += edit.removed;
        }
    } else {
        done_.push_back(Step{std::move(edit)});
    }
    run_open_ = run;
}

void UndoStack::begin_compound() {
    if (compound_depth_++ == 0) compound_started_ = false;
    run_open_ = false;
}

void UndoStack::end_compound() {
    if (compound_depth_ > 0) --compound_depth_;
    run_open_ = false;
}

std::optional<UndoStack::Step> UndoStack::undo() {
    run_open_ = false;
    if (done_.empty()) return std::nullopt;
    Step step = std::move(done_.back());
    done_.pop_back();
    undone_.push_back(step);
    return step;
}

std::optional<UndoStack::Step> UndoStack::redo() {
    run_open_ = false;
    if (undone_.empty()) return std::nullopt;
    Step step = std::move(undone_.back());
    undone_.pop_back();
    done_.push_back(step);
    return step;
}

void UndoStack::clear() {
    done_.clear();
    undone_.clear();
    run_open_ = false;
}

std::string apply_undo(std::string text, const UndoStack::Step& step) {
    for (auto it = step.rbegin(); it != step.rend(); ++it) text.replace(it->pos, it->inserted.size(), it->removed);
    return text;
}

std::string apply_redo(std::string text, const UndoStack::Step& step) {
    for (const TextEdit& e : step) text.replace(e.pos, e.removed.size(), e.inserted);
    return text;
}

namespace {
bool same_char(char a, char b, bool match_case) {
    if (match_case) return a == b;
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

bool matches_at(std::string_view text, std::string_view needle, size_t at, bool match_case) {
    if (at + needle.size() > text.size()) return false;
    for (size_t i = 0; i < needle.size(); ++i)
        if (!same_char(text[at + i], needle[i], match_case)) return false;
    return true;
}

std::optional<size_t> first_match(std::string_view text, std::string_view needle, size_t from, size_t to,
                                  bool match_case) {
    if (match_case) {
        const size_t at = text.substr(0, to).find(needle, from);
        if (at != std::string_view::npos) return at;
        return std::nullopt;
    }
    for (size_t at = from; at + needle.size() <= to; ++at)
        if (matches_at(text, needle, at, false)) return at;
    return std::nullopt;
}

// The last match starting in [from, before).
std::optional<size_t> last_match(std::string_view text, std::string_view needle, size_t from, size_t before,
                                 bool match_case) {
    for (size_t at = std::min(before, text.size()); at-- > from;)
        if (matches_at(text, needle, at, match_case)) return at;
    return std::nullopt;
}
}  // namespace

std::optional<size_t> find_text(std::string_view text, std::string_view needle, size_t from, bool forward,
                                bool match_case) {
    if (needle.empty() || needle.size() > text.size()) return std::nullopt;
    from = std::min(from, text.size());
    if (forward) {
        if (auto at = first_match(text, needle, from, text.size(), match_case)) return at;
        return first_match(text, needle, 0, std::min(text.size(), from + needle.size() - 1), match_case);
    }
    if (auto at = last_match(text, needle, 0, from, match_case)) return at;
    return last_match(text, needle, from, text.size(), match_case);
}

std::vector<size_t> find_all(std::string_view text, std::string_view needle, bool match_case) {
    std::vector<size_t> found;
    if (needle.empty()) return found;
    for (size_t at = 0; auto m = first_match(text, needle, at, text.size(), match_case);) {
        found.push_back(*m);
        at = *m + needle.size();
    }
    return found;
}

std::string replace_all(std::string_view text, std::string_view needle, std::string_view replacement,
                        bool match_case, size_t* count) {
    const std::vector<size_t> found = find_all(text, needle, match_case);
    if (count) *count = found.size();
    std::string out;
    out.reserve(text.size());
    size_t copied = 0;
    for (size_t at : found) {
        out.append(text.substr(copied, at - copied));
        out.append(replacement);
        copied = at + needle.size();
    }
    out.append(text.substr(copied));
    return out;
}

namespace {
constexpr std::string_view OPENERS = "{(<[";
constexpr std::string_view CLOSERS = "})>]";

bool counted(std::string_view styles, std::string_view ignored, size_t at) {
    return styles.size() <= at || ignored.find(styles[at]) == std::string_view::npos;
}

std::optional<size_t> partner(std::string_view text, size_t at, std::string_view styles, std::string_view ignored) {
    const char c = text[at];
    const size_t open = OPENERS.find(c), close = CLOSERS.find(c);
    int depth = 0;
    if (open != std::string_view::npos) {
        for (size_t i = at; i < text.size(); ++i) {
            if (!counted(styles, ignored, i)) continue;
            if (text[i] == c) ++depth;
            else if (text[i] == CLOSERS[open] && --depth == 0) return i;
        }
    } else {
        for (size_t i = at + 1; i-- > 0;) {
            if (!counted(styles, ignored, i)) continue;
            if (text[i] == c) ++depth;
            else if (text[i] == OPENERS[close] && --depth == 0) return i;
        }
    }
    return std::nullopt;
}

bool is_brace(std::string_view text, size_t at, std::string_view styles, std::string_view ignored) {
    return at < text.size() &&
           (OPENERS.find(text[at]) != std::string_view::npos || CLOSERS.find(text[at]) != std::string_view::npos) &&
           counted(styles, ignored, at);
}
}  // namespace

std::optional<BracePair> brace_at_cursor(std::string_view text, size_t cursor, std::string_view styles,
                                         std::string_view ignored) {
    for (size_t at : {cursor - 1, cursor}) {
        if ((at == cursor - 1 && cursor == 0) || !is_brace(text, at, styles, ignored)) continue;
        return BracePair{at, partner(text, at, styles, ignored)};
    }
    return std::nullopt;
}

std::string new_line_indent(std::string_view line_before_cursor) {
    const size_t blanks = line_before_cursor.find_first_not_of(" \t");
    std::string indent(line_before_cursor.substr(0, blanks == std::string_view::npos ? line_before_cursor.size() : blanks));
    const size_t last = line_before_cursor.find_last_not_of(" \t");
    if (last != std::string_view::npos && line_before_cursor[last] == '{') indent += INDENT_STEP;
    return indent;
}

size_t closing_brace_outdent(std::string_view line_before_cursor) {
    if (line_before_cursor.find_first_not_of(' ') != std::string_view::npos) return 0;
    return std::min(line_before_cursor.size(), INDENT_STEP.size());
}

int error_line_after_edit(int error_line, int first_line, int removed_newlines, int inserted_newlines) {
    if (error_line <= 0) return 0;
    if (error_line < first_line) return error_line;
    if (error_line <= first_line + removed_newlines) return 0;
    return error_line - removed_newlines + inserted_newlines;
}

size_t text_position(std::string_view text, int line, int column) {
    size_t start = 0;
    for (int l = 1; l < line; ++l) {
        const size_t end = text.find('\n', start);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    if (column <= 1) return start;
    return std::min(start + static_cast<size_t>(column - 1), end);
}

}  // namespace orv
