#pragma once
// Dialog 1, the main window: scene editor, log box, preview area with its
// progress bar, the image size and output name fields, "HQ", the buttons
// and menu 1000. The window can be resized; its controls follow
// main_layout.
#include <memory>
#include <string>

#include <FL/Fl_Double_Window.H>

#include "frontend/desktop_open.h"
#include "frontend/front_end.h"
#include "frontend/scene_document.h"
#include "frontend/window_logic.h"

class Fl_Button;
class Fl_Check_Button;
class Fl_Input;
class Fl_Int_Input;
class Fl_Menu_Bar;
class Fl_Progress;
class Fl_Text_Buffer;
class Fl_Text_Display;

namespace orv {

class AboutBox;
class PreviewCanvas;
class SceneEditor;
class LogDisplay;

// Command ids beyond those of dialog 1 and menu 1000.
enum : int { CMD_SAVE = 216, CMD_STOP = 222 };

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
    // Puts the editor's cursor at the start of a line (1-based) and marks
    // the line as the one a scene error names (0 removes the mark).
    void go_to_line(int line, bool mark_error);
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

    // FrontEndView
    void show_log(const std::string& text) override;
    void process_events() override;
    void start_preview(int picture_width, int picture_height) override;
    void plot_preview(int x, int y, uint8_t r, uint8_t g, uint8_t b) override;
    void finish_preview() override;
    void show_progress(int rows_done, int rows_total) override;

    // The editor's text changed: colours and title follow it.
    void text_changed(int pos, int inserted, int deleted);

    int handle(int event) override;
    void resize(int x, int y, int w, int h) override;

private:
    void build_controls();
    void place_controls();
    void read_fields();
    std::string editor_text() const;
    void restyle();
    void update_title();
    static void restyle_later(void* self);
    bool modified() const;

    void render();
    void after_render(int status);
    void open_scene();
    // Asks before the editor's unsaved text is replaced or dropped; true
    // when the command may go on.
    bool may_discard_changes();
    // Save and Save As; a failure shows "File is not saved", and so does
    // a cancelled dialog when warn_on_cancel is set (the menu commands).
    bool save_scene(bool warn_on_cancel = true);
    bool save_scene_as(bool warn_on_cancel = true);
    void close_window();
    void open_target(const std::string& target);
    void write_state_copy() const;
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
    int error_line_ = 0;
    bool restyle_pending_ = false;
    int renders_ = 0;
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
    Fl_Check_Button* hq_ = nullptr;
};

// The program: opens the display, reads the settings, shows the window
// (with the scene named on the command line), runs until it closes,
// writes the settings. Returns the exit status.
int run_front_end(int argc, const char* const* argv);

}  // namespace orv
