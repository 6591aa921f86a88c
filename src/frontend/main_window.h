#pragma once
// Dialog 1, the main window: scene editor, log box, preview area, the
// image size and output name fields, "HQ", the buttons and menu 1000.
#include <memory>
#include <string>

#include <FL/Fl_Double_Window.H>

#include "frontend/desktop_open.h"
#include "frontend/front_end.h"
#include "frontend/window_logic.h"

class Fl_Button;
class Fl_Check_Button;
class Fl_Input;
class Fl_Int_Input;
class Fl_Menu_Bar;
class Fl_Text_Buffer;
class Fl_Text_Display;
class Fl_Text_Editor;

namespace orv {

class AboutBox;
class PreviewCanvas;

class MainWindow : public Fl_Double_Window, public FrontEndView {
public:
    explicit MainWindow(FrontEndSettings settings);
    ~MainWindow() override;

    FrontEnd& front_end() { return front_; }
    // Loads a scene file into the editor as Open does after its dialog.
    bool load_scene(const std::string& path);
    // Runs one command or control id of dialog 1 and menu 1000.
    void command(int id);

    // FrontEndView
    void show_log(const std::string& text) override;
    void process_events() override;
    Rect preview_control() const override;
    void clear_preview() override;
    void plot_preview(int x, int y, uint8_t r, uint8_t g, uint8_t b) override;
    void finish_preview() override;

private:
    void build_controls();
    void open_scene();
    bool save_scene_as();
    void close_window();
    void open_target(const std::string& target);
    static void field_changed(Fl_Widget* w, void* self);

    FrontEnd front_;
    ErrorReporter reporter_;
    DesktopOpener opener_;
    std::unique_ptr<Fl_Text_Buffer> editor_buffer_;
    std::unique_ptr<Fl_Text_Buffer> log_buffer_;
    std::unique_ptr<AboutBox> about_;
    Fl_Menu_Bar* menu_ = nullptr;
    Fl_Text_Editor* editor_ = nullptr;
    Fl_Text_Display* log_ = nullptr;
    PreviewCanvas* preview_ = nullptr;
    Fl_Int_Input* width_ = nullptr;
    Fl_Int_Input* height_ = nullptr;
    Fl_Input* render_to_ = nullptr;
    Fl_Check_Button* hq_ = nullptr;
};

// The program: opens the display, reads the settings, shows the window,
// runs until it closes, writes the settings. Returns the exit status.
int run_front_end(int argc, const char* const* argv);

}  // namespace orv
