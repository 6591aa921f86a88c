#pragma once
// The scene the window edits: which file it is, the text that file held
// when it was last loaded or saved, and the decisions that follow from
// comparing the editor with it (the title's unsaved mark, the questions
// asked before Render, Open and closing). No window is needed for any of it.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orv {

class SceneDocument {
public:
    const std::string& path() const { return path_; }
    bool has_file() const { return !path_.empty(); }
    // The file's name without its folders, "Untitled" before it has one.
    std::string display_name() const;

    // The editor now shows this file's text (after Open or Save).
    void loaded(std::string path, std::string text);
    void saved(std::string path, std::string text) { loaded(std::move(path), std::move(text)); }
    // Whether the editor's text differs from the text last loaded or saved.
    bool modified(std::string_view editor_text) const { return editor_text != saved_text_; }

private:
    std::string path_;
    std::string saved_text_;
};

// "*NAME - caption" while there are unsaved changes, "NAME - caption" else.
std::string window_title(const SceneDocument& document, bool modified, std::string_view caption);

// What Render does first.
enum class RenderStep {
    Render,         // the file holds what the editor shows
    AskToSave,      // "Save changes to NAME before rendering?"
    SaveAsFirst,    // no file yet: the save dialog first
    Nothing,        // an empty editor without a file: nothing to render
};
// What the log says when Render has nothing to render.
std::string nothing_to_render_message();
// file_text: the scene file's text as the editor would show it, none when
// the file cannot be read.
RenderStep render_step(const SceneDocument& document, std::string_view editor_text,
                       const std::optional<std::string>& file_text);

// The answers to the save question of Render, in the order of the buttons
// fl_choice numbers them.
enum class SaveAnswer { Cancel = 0, Save = 1, RenderSaved = 2 };
std::string render_save_question(const SceneDocument& document);

// Before Open or closing the window with unsaved changes.
enum class DiscardAnswer { Cancel = 0, Save = 1, Discard = 2 };
std::string discard_question(const SceneDocument& document);

// The place a scene error names in the log: the last
// "Error in file NAME line N" (or "Error in NAME line N", also right after
// the "Parsing..." dots) line of the text; a header that goes on
// with " column C" names the column too.
struct ErrorPlace {
    std::string file;
    int line = 0;    // 1-based
    int column = 0;  // 1-based; 0 when the header names none
};
std::optional<ErrorPlace> last_error_place(std::string_view log_text);
// The place named by one line of the log, if it is an error header.
std::optional<ErrorPlace> error_place_of_line(std::string_view line);
// Whether the error's file is the scene file (the same file, however named).
bool same_file(const std::string& a, const std::string& b);

// The file a drag and drop delivers: the first line of a text/uri-list
// ("file://" addresses with %-escapes) or a plain path. None for anything
// else (text dragged from another program).
std::optional<std::string> dropped_file(std::string_view text);

}  // namespace orv
