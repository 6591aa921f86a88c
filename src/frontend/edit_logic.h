#pragma once
// The scene editor's editing logic that needs no window: the undo history,
// finding and replacing text, matching braces, indentation, the error
// mark's line as the text around it changes, and places in the text.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

// One change of the text: at pos, removed was replaced by inserted.
struct TextEdit {
    size_t pos = 0;
    std::string removed;
    std::string inserted;
};

// Undo and redo to any depth. Every change the buffer reports is
// recorded; a run of typed characters (or of Backspace or Delete presses)
// is one step, a new line ends the run, and a compound (replace all) is
// one step however many changes it makes. Undoing a step reverses its
// changes last first; a new change after an undo drops what could have
// been redone.
class UndoStack {
public:
    using Step = std::vector<TextEdit>;

    void record(TextEdit edit);
    // The next change starts a new step (the cursor moved, a command ran).
    void break_run() { run_open_ = false; }
    // Changes between begin and end are one step.
    void begin_compound();
    void end_compound();

    bool can_undo() const { return !done_.empty(); }
    bool can_redo() const { return !undone_.empty(); }
    // The step to reverse: for each edit, last first, replace inserted
    // (at pos) by removed. None when there is nothing to undo.
    std::optional<Step> undo();
    // The step to make again: for each edit, first first, replace removed
    // (at pos) by inserted.
    std::optional<Step> redo();
    void clear();

private:
    bool merges_with_last(const TextEdit& edit) const;

    std::vector<Step> done_;
    std::vector<Step> undone_;
    bool run_open_ = false;
    int compound_depth_ = 0;
    bool compound_started_ = false;
};

// The text after applying an undo or redo step to it (what the editor's
// buffer does with the step).
std::string apply_undo(std::string text, const UndoStack::Step& step);
std::string apply_redo(std::string text, const UndoStack::Step& step);

// Where the needle next occurs: forward from `from` (a match may start
// there), or backward before `from` (a match must start before it),
// wrapping around the text's end. Case is folded (ASCII) unless
// match_case. None for an empty needle or no match.
std::optional<size_t> find_text(std::string_view text, std::string_view needle, size_t from, bool forward,
                                bool match_case);
// Every non-overlapping match, first to last.
std::vector<size_t> find_all(std::string_view text, std::string_view needle, bool match_case);
// The text with every match replaced; count gets the number replaced.
std::string replace_all(std::string_view text, std::string_view needle, std::string_view replacement,
                        bool match_case, size_t* count = nullptr);

// The brace beside the cursor (the one before it first, then the one
// after it) and its partner. styles, when not empty, holds one style
// letter per byte: braces in comments and strings (ignored[] letters)
// are not counted.
struct BracePair {
    size_t brace = 0;
    std::optional<size_t> match;  // none: the brace has no partner
};
std::optional<BracePair> brace_at_cursor(std::string_view text, size_t cursor, std::string_view styles = {},
                                         std::string_view ignored = {});

// The indentation of the new line that Return starts: the current line's
// own, one step deeper when the text before the cursor ends in "{".
constexpr std::string_view INDENT_STEP = "  ";
std::string new_line_indent(std::string_view line_before_cursor);
// How many blanks a "}" typed on a line holding only blanks takes off
// (one step, or what there is).
size_t closing_brace_outdent(std::string_view line_before_cursor);

// The line the error mark is on after a change that began on
// first_line (1-based) and took out removed_newlines line ends and put in
// inserted_newlines: 0 (no mark) when the marked line itself was edited,
// moved up or down when lines came or went above it.
int error_line_after_edit(int error_line, int first_line, int removed_newlines, int inserted_newlines);

// The offset of line (1-based) and column (1-based; 0 for the line's
// start) in the text, kept inside the line; the last line for a line past
// the end.
size_t text_position(std::string_view text, int line, int column);

}  // namespace orv
