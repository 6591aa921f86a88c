#pragma once
// Dialog 1, the main window: scene editor (with its find bar), log box,
// preview area with its progress bar and frame caption, the image size,
// frame and output name fields, "HQ", the buttons and the menu bar. The
// window can be resized; its controls follow main_layout.
#include <memory>
#include <string>
#include <vector>

#include <FL/Fl_Menu_Item.H>

#include <FL/Fl_Double_Window.H>

#include "frontend/desktop_open.h"
#include "frontend/edit_logic.h"
#include "frontend/front_end.h"
#include "frontend/live_preview.h"
#include "frontend/scene_document.h"
#include "frontend/window_logic.h"

class Fl_Box;
class Fl_Button;
class Fl_Check_Button;
class Fl_Group;
class Fl_Input;
class Fl_Int_Input;
class Fl_Menu_Bar;
class Fl_Native_File_Chooser;
class Fl_Progress;
class Fl_Text_Buffer;
class Fl_Text_Display;

namespace orv {

class AboutBox;
class PreviewCanvas;
class SceneEditor;
class LogDisplay;

// Command ids beyond those of dialog 1 and menu 1000 (plain ints, as
// frontend/window_logic.h's).
enum : int {
    CMD_SAVE = 216, CMD_STOP = 222,
    CMD_UNDO = 230, CMD_REDO, CMD_CUT, CMD_COPY, CMD_PASTE, CMD_SELECT_ALL,
    CMD_FIND, CMD_FIND_NEXT, CMD_FIND_PREVIOUS, CMD_REPLACE, CMD_REPLACE_ONE, CMD_REPLACE_ALL, CMD_CLOSE_FIND,
    CMD_GO_TO_LINE, CMD_LIVE_PREVIEW,
    CMD_RECENT_FIRST = 260,  // File > Recent, one id per entry
};

class MainWindow : public Fl_Double_Window, public FrontEndView {
public:
    explicit MainWindow(FrontEndSettings settings);
    ~MainWindow() override;

    FrontEnd& front_end() { return front_; }
    // Loads a scene file into the editor, which then edits that file.
    bool load_scene(const std::string& path);
    // A scene named on the command line: loaded when it exists, else a new
    // scene that Save writes to that name.
    void open_named_scene(const std::string& path);
    // Runs one command or control id of dialog 1 and menu 1000.
    void command(int id);
    // Puts the editor's cursor on a line (1-based) at a column (1-based,
    // 0 for the line's start) and shows it.
    void go_to_place(int line, int column);
    // Marks the line a scene error names (0 removes the mark).
    void mark_error_line(int line);
    // Typing goes to the editor.
    void focus_editor();
    // Opens a scene file dropped on the window (asking about unsaved
    // changes first).
    void open_dropped(const std::string& path);
    // The log's line that was clicked: an error header there moves the
    // editor to the line it names.
    void log_line_clicked(const std::string& line);

    // A hook for the window test: after every render and every click on an
    // error line of the log the window's state is written to this file
    // (title, editor cursor line, marked line, counts, the preview
    // picture's place).
    void set_state_copy(std::string path) { state_copy_ = std::move(path); }
    void write_state_copy() const;

    // FrontEndView
    void show_log(const std::string& text) override;
    void process_events() override;
    void start_preview(int picture_width, int picture_height) override;
    void plot_preview(int x, int y, uint8_t r, uint8_t g, uint8_t b) override;
    void finish_preview() override;
    void show_progress(int rows_done, int rows_total) override;
    void show_frame(const std::string& caption) override;

    // The editor's text changed: the undo history, the error mark, the
    // colours and the title follow it.
    void text_changed(int pos, int inserted, int deleted, const char* deleted_text);
    // The editor's keys that this window gives their meaning: undo and
    // redo, Return with indentation, "}" taking one indentation step
    // back. True when the key was taken.
    bool editor_key(int key, int state, const char* text);
    // The cursor may have moved: the brace marks and the line shown follow.
    void cursor_moved();
    // A typing run of the undo history ends (the cursor was moved).
    void end_typing_run() { undo_.break_run(); }
    // The window's place and size, kept in the settings when it closes.
    void remember_place();

    int handle(int event) override;
    void resize(int x, int y, int w, int h) override;

private:
    void build_controls();
    void place_controls();
    void read_fields();
    void read_frame_fields();
    std::string editor_text() const;
    void restyle();
    void update_title();
    static void restyle_later(void* self);
    bool modified() const;

    void render();
    static void render_later(void* self);
    void after_render(int status);
    // A scene error in another file (an include): named in the log with
    // the place it was found, and opened in the editor when the user says
    // so, its line marked.
    void offer_error_file(const ErrorPlace& place);
    // The live preview: the timer after a pause in typing, and the run.
    void schedule_live_preview();
    static void live_preview_due(void* self);
    void run_live_preview(uint64_t ticket);
    void open_scene();
    void open_recent(size_t index);
    // The scene just loaded or saved under a name goes first in File > Recent.
    void note_recent(const std::string& path);
    void build_menu();
    void start_dialog_in(Fl_Native_File_Chooser& chooser);
    void note_dialog_folder(const std::string& chosen);

    // Editing commands.
    void undo_or_redo(bool redo);
    void show_find_bar(bool replace);
    void hide_find_bar();
    bool find(bool forward);
    void replace_one();
    void replace_everything();
    void ask_go_to_line();
    void update_brace_marks();
    void update_line_numbers();
    void show_find_status(const std::string& text);
    static void check_openers(void* self);
    // Asks before the editor's unsaved text is replaced or dropped; true
    // when the command may go on.
    bool may_discard_changes();
    // Save and Save As; a failure shows "File is not saved", and so does
    // a cancelled dialog when warn_on_cancel is set (the menu commands).
    bool save_scene(bool warn_on_cancel = true);
    bool save_scene_as(bool warn_on_cancel = true);
    void close_window();
    void open_target(const std::string& target);
    static void field_changed(Fl_Widget* w, void* self);

    FrontEnd front_;
    SceneDocument document_;
    ErrorReporter reporter_;
    DesktopOpener opener_;
    std::unique_ptr<Fl_Text_Buffer> editor_buffer_;
    std::unique_ptr<Fl_Text_Buffer> style_buffer_;
    std::unique_ptr<Fl_Text_Buffer> log_buffer_;
    std::unique_ptr<AboutBox> about_;
    std::string title_;
    std::string state_copy_;
    UndoStack undo_;
    bool recording_ = true;  // off while the history itself or a load changes the text
    int error_line_ = 0;
    // The brace marks in the style buffer, with the styles they covered.
    std::vector<std::pair<int, char>> brace_marks_;
    int shown_cursor_ = -1;
    std::vector<Fl_Menu_Item> menu_items_;
    std::vector<std::string> menu_labels_;
    std::string find_status_;
    std::string cursor_text_;
    bool find_bar_shown_ = false;
    bool restyle_pending_ = false;
    int renders_ = 0;
    LivePreviewScheduler live_;
    // The live preview's own tracer: a preview never changes what the
    // window's renders keep from run to run.
    orvane::Renderer live_renderer_;
    int live_previews_ = 0;  // shown ones
    int live_status_ = -1;
    int error_clicks_ = 0;
    int last_status_ = -1;
    std::vector<Fl_Widget*> controls_;  // in the order of main_dialog_controls()
    Fl_Menu_Bar* menu_ = nullptr;
    SceneEditor* editor_ = nullptr;
    LogDisplay* log_ = nullptr;
    PreviewCanvas* preview_ = nullptr;
    Fl_Progress* progress_ = nullptr;
    Fl_Button* render_button_ = nullptr;
    Fl_Int_Input* width_ = nullptr;
    Fl_Int_Input* height_ = nullptr;
    Fl_Input* render_to_ = nullptr;
    // The frame fields: first and last frame, the clock at each.
    Fl_Input* first_frame_ = nullptr;
    Fl_Input* last_frame_ = nullptr;
    Fl_Input* first_clock_ = nullptr;
    Fl_Input* last_clock_ = nullptr;
    Fl_Box* frame_caption_ = nullptr;  // the frame the preview shows, above it
    std::string frame_text_;
    Fl_Check_Button* hq_ = nullptr;
    Fl_Box* cursor_place_ = nullptr;  // "Line N, column M" above the editor
    Fl_Group* find_bar_ = nullptr;
    Fl_Input* find_input_ = nullptr;
    Fl_Input* replace_input_ = nullptr;
    Fl_Check_Button* match_case_ = nullptr;
};

// The program: opens the display, reads the settings, shows the window
// (with the scene named on the command line), runs until it closes,
// writes the settings. Returns the exit status.
int run_front_end(int argc, const char* const* argv);

}  // namespace orv
