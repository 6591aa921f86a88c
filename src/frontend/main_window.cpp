/*
 * Runs the front end's main window: a scene editor, a log, a picture preview and the fields of a
 * render. Menu items, buttons and the check box pass an id through run_command to command(), which
 * starts the matching action. A render runs inside render() on the same thread; front_ calls back
 * to show log text, pixels and progress, and process_events() lets clicks through meanwhile, so
 * actions that must not overlap a render ask front_.allowed() first. document_ tells whether the
 * editor holds unsaved text. run_front_end() builds the window, loops until it is hidden and then
 * writes the settings.
 */
#include "frontend/main_window.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Int_Input.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Native_File_Chooser.H>
#include <FL/Fl_Progress.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Text_Editor.H>
#include <FL/fl_ask.H>

#include "frontend/about_box.h"
#include "frontend/scene_style.h"
#include "frontend/scene_text.h"
#include "platform/fltk_canvas.h"
#include "platform/fltk_preview.h"

namespace orv {
namespace {

constexpr int FONT_SIZE = 12;
constexpr int LABEL_FONT_SIZE = 11;
// "All" and "Orvane scenes", the second selected.
constexpr const char* SCENE_FILTERS = "All\t*\nOrvane scenes\t*.{orv,ORV}";

// The callback of menu items and controls alike: their data is the id.
void run_command(Fl_Widget* w, void* id) {
    // w->window() is the nearest enclosing window, so this fits only widgets placed directly in a
    // MainWindow; a menu item passes its menu bar as w.
    static_cast<MainWindow*>(w->window())->command(static_cast<int>(reinterpret_cast<intptr_t>(id)));
}

// The id travels as the pointer's value: nothing is allocated, and the pointer must not be
// followed.
void* id_data(int id) { return reinterpret_cast<void*>(static_cast<intptr_t>(id)); }

// The file dialogs start in the folder of the scene, else in the folder
// the program was started in.
void start_in_folder(Fl_Native_File_Chooser& chooser, const std::string& scene_path) {
    std::error_code ec;
    // A bare file name such as "a.orv" has an empty parent path and also ends up in the current
    // folder.
    std::string folder = scene_path.empty() ? std::string() : std::filesystem::path(scene_path).parent_path().string();
    if (folder.empty()) folder = std::filesystem::current_path(ec).string();
    if (!folder.empty()) chooser.directory(folder.c_str());
}

// Menu 1000, with the shortcuts a desktop program has today.
const Fl_Menu_Item MENU_1000[] = {
    {"&File", 0, nullptr, nullptr, FL_SUBMENU, 0, 0, 0, 0},
    {"&Open...", FL_CTRL + 'o', run_command, id_data(CMD_OPEN), 0, 0, 0, 0, 0},
    {"&Save", FL_CTRL + 's', run_command, id_data(CMD_SAVE), 0, 0, 0, 0, 0},
    {"Save &As...", FL_CTRL + FL_SHIFT + 's', run_command, id_data(CMD_SAVE_AS), FL_MENU_DIVIDER, 0, 0, 0, 0},
    {"E&xit", FL_ALT + FL_F + 4, run_command, id_data(CMD_EXIT), 0, 0, 0, 0, 0},
    {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0},
    {"&Render", FL_F + 5, run_command, id_data(CMD_RENDER), 0, 0, 0, 0, 0},
    {"&Help", 0, nullptr, nullptr, FL_SUBMENU, 0, 0, 0, 0},
    {"&How to...", 0, run_command, id_data(CMD_HOW_TO), 0, 0, 0, 0, 0},
    {"Orvane &Language Reference", 0, run_command, id_data(CMD_LANGUAGE), 0, 0, 0, 0, 0},
    {"&About", 0, run_command, id_data(CMD_ABOUT), FL_MENU_DIVIDER, 0, 0, 0, 0},
    {"Orvane official site", 0, run_command, id_data(CMD_SITE), FL_MENU_DIVIDER, 0, 0, 0, 0},
    {"Compiler's home page", 0, run_command, id_data(CMD_HOME_PAGE), 0, 0, 0, 0, 0},
    {"e-mail to compiler", 0, run_command, id_data(CMD_MAIL), 0, 0, 0, 0, 0},
    {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0},
    {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0},
};

// The editor's colours, one entry per SceneStyle letter from 'A'.
const Fl_Text_Display::Style_Table_Entry SCENE_STYLE_TABLE[] = {
    {FL_BLACK, FL_COURIER, FONT_SIZE, 0},                         // plain
    {fl_rgb_color(0, 0, 160), FL_COURIER_BOLD, FONT_SIZE, 0},     // keyword
    {fl_rgb_color(0, 120, 0), FL_COURIER_ITALIC, FONT_SIZE, 0},   // comment
    {fl_rgb_color(150, 60, 0), FL_COURIER, FONT_SIZE, 0},         // string
    {fl_rgb_color(0, 110, 130), FL_COURIER, FONT_SIZE, 0},        // number
    {fl_rgb_color(120, 0, 140), FL_COURIER_BOLD, FONT_SIZE, 0},   // directive
    {fl_rgb_color(210, 0, 0), FL_COURIER_BOLD, FONT_SIZE, 0},     // error line
};

// The editor buffer's modify callback.
void on_text_modified(int, int inserted, int deleted, int, const char*, void* self);

}  // namespace

// The scene editor takes scene files dropped on it as files to open, and
// dropped text as text.
class SceneEditor : public Fl_Text_Editor {
public:
    SceneEditor(int x, int y, int w, int h) : Fl_Text_Editor(x, y, w, h) {}
    int handle(int event) override {
        // FLTK sends a drop as a release followed by a paste, and the flag tells that paste from
        // an ordinary one.
        if (event == FL_DND_RELEASE) dropping_ = true;
        if (event == FL_PASTE && dropping_) {
            dropping_ = false;
            if (std::optional<std::string> file = dropped_file(Fl::event_text() ? Fl::event_text() : "")) {
                // Opened after the drop has ended, outside the event.
                Fl::add_timeout(0.0, open_later, new Dropped{static_cast<MainWindow*>(window()), *file});
                return 1;
            }
        }
        return Fl_Text_Editor::handle(event);
    }

    // Carries a drop across the timeout. Whoever schedules open_later() allocates it with new, and
    // open_later() deletes it, so each one must be scheduled exactly once.
    struct Dropped {
        MainWindow* window;
        std::string path;
    };
    static void open_later(void* data) {
        std::unique_ptr<Dropped> d(static_cast<Dropped*>(data));
        d->window->open_dropped(d->path);
    }

private:
    bool dropping_ = false;
};

// The log box: a click on an error header moves the editor to that line.
class LogDisplay : public Fl_Text_Display {
public:
    LogDisplay(int x, int y, int w, int h) : Fl_Text_Display(x, y, w, h) {}
    int handle(int event) override {
        if (event == FL_PUSH && Fl::event_button() == FL_LEFT_MOUSE && buffer()) {
            const int pos = xy_to_position(Fl::event_x(), Fl::event_y(), CHARACTER_POS);
            const int start = buffer()->line_start(pos), end = buffer()->line_end(pos);
            // text_range() returns malloc'd memory; the line is copied so that it can be freed
            // before any return.
            char* text = buffer()->text_range(start, end);
            const std::string line = text ? text : "";
            std::free(text);
            if (error_place_of_line(line)) {
                static_cast<MainWindow*>(window())->log_line_clicked(line);
                return 1;
            }
        }
        return Fl_Text_Display::handle(event);
    }
};

MainWindow::MainWindow(FrontEndSettings settings)
    : Fl_Double_Window(main_window_width(), main_window_height(), MAIN_CAPTION),
      front_(*this, std::move(settings)),
      reporter_([](const std::string& text) {
          fl_message_title("error");
          fl_message_icon()->label("!");
          // fl_choice() returns the index of the button, here 1 for Yes, and Escape counts as 0.
          // The "%s" keeps percent signs in the message from being read as formats.
          return fl_choice("%s", "No", "Yes", nullptr, without_carriage_returns(text).c_str()) == 1;
      }),
      editor_buffer_(std::make_unique<Fl_Text_Buffer>()),
      style_buffer_(std::make_unique<Fl_Text_Buffer>()),
      log_buffer_(std::make_unique<Fl_Text_Buffer>()) {
    // Widgets made before end() become children of the window. The buffers and front_ exist by
    // now, and build_controls() uses both.
    build_controls();
    end();
    // The controls follow main_layout; the window may grow from its
    // default size.
    resizable(nullptr);
    size_range(main_window_width(), main_window_height());
    callback([](Fl_Widget* w, void*) {
        // Escape stops a render; it is not a way to close the window.
        if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
        static_cast<MainWindow*>(w)->close_window();
    });
    update_title();
}

MainWindow::~MainWindow() {
    about_.reset();
    // The callback and the timeout hold a bare pointer to this window and must be gone before its
    // parts are.
    editor_buffer_->remove_modify_callback(on_text_modified, this);
    Fl::remove_timeout(restyle_later, this);
    // Members are destroyed before the base class deletes the children, so without clear() the
    // editor and the log would still refer to deleted buffers.
    clear();  // the text displays go before their buffers
}

// Makes one widget for each entry of main_dialog_controls(), at the rectangle of the same index in
// the layout, and fills the fields from the settings. The order matters later: place_controls()
// pairs controls_[i] with layout.controls[i].
void MainWindow::build_controls() {
    const MainLayout layout = main_layout(w(), h());
    menu_ = new Fl_Menu_Bar(layout.menu.x, layout.menu.y, layout.menu.w, layout.menu.h);
    menu_->copy(MENU_1000);
    menu_->textsize(FONT_SIZE);

    const FrontEndSettings& s = front_.settings();
    const auto& dialog = main_dialog_controls();
    for (size_t i = 0; i < dialog.size(); ++i) {
        const DialogControl& c = dialog[i];
        const Rect r = layout.controls[i];
        Fl_Widget* widget = nullptr;
        switch (c.kind) {
            case ControlKind::PushButton: {
                auto* b = new Fl_Button(r.x, r.y, r.w, r.h, c.text);
                b->labelsize(FONT_SIZE);
                b->callback(run_command, id_data(c.id));
                if (c.id == ID_RENDER_BUTTON) render_button_ = b;
                widget = b;
                break;
            }
            case ControlKind::Label: {
                auto* l = new Fl_Box(r.x, r.y, r.w, r.h, c.text);
                l->labelsize(LABEL_FONT_SIZE);
                l->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_TOP);
                widget = l;
                break;
            }
            case ControlKind::Editor:
                editor_ = new SceneEditor(r.x, r.y, r.w, r.h);
                editor_->buffer(editor_buffer_.get());
                editor_->textfont(FL_COURIER);
                editor_->textsize(FONT_SIZE);
                // The style buffer holds one letter for each byte of the text; 'A' picks the first
                // table entry, 'B' the second.
                editor_->highlight_data(style_buffer_.get(), SCENE_STYLE_TABLE,
                                        static_cast<int>(sizeof SCENE_STYLE_TABLE / sizeof SCENE_STYLE_TABLE[0]), 0,
                                        nullptr, nullptr);
                editor_buffer_->add_modify_callback(on_text_modified, this);
                widget = editor_;
                break;
            case ControlKind::LogBox:
                log_ = new LogDisplay(r.x, r.y, r.w, r.h);
                log_->buffer(log_buffer_.get());
                log_->textfont(FL_COURIER);
                log_->textsize(FONT_SIZE);
                widget = log_;
                break;
            case ControlKind::PreviewFrame:
                preview_ = new PreviewCanvas(r.x, r.y, r.w, r.h, fltk_background_colour(), true);
                widget = preview_;
                break;
            case ControlKind::NumberField: {
                auto* f = new Fl_Int_Input(r.x, r.y, r.w, r.h);
                f->textsize(FONT_SIZE);
                f->when(FL_WHEN_RELEASE_ALWAYS);
                f->callback(field_changed, this);
                f->value(std::to_string(c.id == ID_WIDTH ? s.xres : s.yres).c_str());
                (c.id == ID_WIDTH ? width_ : height_) = f;
                widget = f;
                break;
            }
            case ControlKind::TextField:
                render_to_ = new Fl_Input(r.x, r.y, r.w, r.h);
                render_to_->textsize(FONT_SIZE);
                render_to_->when(FL_WHEN_RELEASE_ALWAYS);
                render_to_->callback(field_changed, this);
                render_to_->value(s.render_to.c_str());
                widget = render_to_;
                break;
            case ControlKind::CheckBox:
                hq_ = new Fl_Check_Button(r.x, r.y, r.w, r.h, c.text);
                hq_->labelsize(FONT_SIZE);
                hq_->value(s.hq != 0);
                hq_->callback(run_command, id_data(c.id));
                widget = hq_;
                break;
        }
        // Each kind above must have set widget, since place_controls() calls it without a null
        // check.
        controls_.push_back(widget);
    }
    progress_ = new Fl_Progress(layout.progress.x, layout.progress.y, layout.progress.w, layout.progress.h);
    progress_->minimum(0.0f);
    progress_->maximum(1.0f);
    progress_->value(0.0f);
    progress_->selection_color(fl_rgb_color(40, 110, 200));
}

void MainWindow::place_controls() {
    const MainLayout layout = main_layout(w(), h());
    menu_->resize(layout.menu.x, layout.menu.y, w(), layout.menu.h);
    for (size_t i = 0; i < controls_.size(); ++i) {
        const Rect& r = layout.controls[i];
        controls_[i]->resize(r.x, r.y, r.w, r.h);
    }
    progress_->resize(layout.progress.x, layout.progress.y, layout.progress.w, layout.progress.h);
    redraw();
}

void MainWindow::resize(int x, int y, int w, int h) {
    // The base class stores the new size first, as place_controls() reads it back through w() and
    // h().
    Fl_Double_Window::resize(x, y, w, h);
    // menu_ is null until build_controls() has made it, and a resize before that has nothing to
    // place.
    if (menu_) place_controls();
}

int MainWindow::handle(int event) {
    if (event == FL_SHORTCUT) {
        const int key = Fl::event_key();
        // Handled ahead of the base class: FLTK turns an Escape that nobody takes into a close
        // request. With no render running, request_stop() does nothing.
        if (key == FL_Escape) {
            command(CMD_STOP);
            return 1;
        }
        // A second shortcut beside F5. Shift is not looked at, so Ctrl+Shift+R renders too, while
        // Alt or Meta turns it off.
        if (key == 'r' && (Fl::event_state() & FL_CTRL) && !(Fl::event_state() & (FL_ALT | FL_META))) {
            command(CMD_RENDER);
            return 1;
        }
    }
    // The child widgets get the event here, so a drop on the editor is settled by SceneEditor and
    // the code below sees only what they left.
    const int taken = Fl_Double_Window::handle(event);
    if (taken) return taken;
    // A scene file dropped anywhere else on the window.
    static bool dropping = false;
    switch (event) {
        // Answering 1 while something is dragged over the window tells FLTK that a drop is
        // welcome; without it no release would follow.
        case FL_DND_ENTER:
        case FL_DND_DRAG:
        case FL_DND_LEAVE: return 1;
        case FL_DND_RELEASE: dropping = true; return 1;
        case FL_PASTE:
            if (dropping) {
                dropping = false;
                if (auto file = dropped_file(Fl::event_text() ? Fl::event_text() : "")) {
                    Fl::add_timeout(0.0, SceneEditor::open_later, new SceneEditor::Dropped{this, *file});
                    return 1;
                }
            }
            return 0;
        default: return 0;
    }
}

void MainWindow::field_changed(Fl_Widget* w, void* self) {
    auto* win = static_cast<MainWindow*>(self);
    FrontEndSettings& s = win->front_.settings();
    if (w == win->width_) s.xres = read_number_field(win->width_->value());
    if (w == win->height_) s.yres = read_number_field(win->height_->value());
    // Only the setting is cut to RENDER_TO_LIMIT; the field goes on showing what was typed.
    if (w == win->render_to_) s.render_to = std::string(win->render_to_->value()).substr(0, RENDER_TO_LIMIT);
}

// Render takes what the fields show, whichever control has the focus.
void MainWindow::read_fields() {
    // F5 starts a render without moving the focus, so a field just typed in may not have had its
    // callback yet.
    FrontEndSettings& s = front_.settings();
    s.xres = read_number_field(width_->value());
    s.yres = read_number_field(height_->value());
    s.render_to = std::string(render_to_->value()).substr(0, RENDER_TO_LIMIT);
    s.hq = hq_->value() ? 1 : 0;
}

// Carries out one menu, button or check box id. Some ids come in pairs, as ID_DONE and CMD_EXIT,
// that share an action; unknown ids are ignored.
void MainWindow::command(int id) {
    FrontEndSettings& s = front_.settings();
    switch (id) {
        case ID_DONE:
        case CMD_EXIT: close_window(); break;
        case ID_HELP:
        case CMD_HOW_TO: open_target(find_document("orvx.html")); break;
        case ID_RENDER_BUTTON:
            // The button is the Stop button while a render runs.
            if (front_.rendering())
                front_.request_stop();
            else
                render();
            break;
        case CMD_RENDER: render(); break;
        case CMD_STOP: front_.request_stop(); break;
        case ID_HQ: s.hq = hq_->value() ? 1 : 0; break;
        case CMD_ABOUT:
            if (!about_) {
                // Made on first use and kept until the window goes; open() below refreshes the
                // text each time.
                about_ = std::make_unique<AboutBox>(s);
                // Centred across, with a third of the spare height above: a box 500 by 400 over a
                // window 900 by 700 sits 200 right of and 100 below its corner.
                about_->position(x() + (w() - about_->w()) / 2, y() + (h() - about_->h()) / 3);
            }
            about_->open(s);
            break;
        case CMD_MAIL: open_target(mail_address_of(s.mail_address)); break;
        case CMD_HOME_PAGE: open_target(s.home_page_address); break;
        case CMD_OPEN: open_scene(); break;
        case CMD_SAVE:
            if (front_.allowed("Save")) save_scene();
            break;
        case CMD_SAVE_AS:
            if (front_.allowed("Save As")) save_scene_as();
            break;
        case CMD_SITE: open_target(s.site_address); break;
        case CMD_LANGUAGE: open_target(find_document("orvane.txt")); break;
        default: break;
    }
}

std::string MainWindow::editor_text() const {
    std::string text;
    // text() hands over a malloc'd copy that the caller frees.
    if (char* t = editor_buffer_->text()) {
        text = t;
        std::free(t);
    }
    return text;
}

bool MainWindow::modified() const { return document_.modified(editor_text()); }

namespace {
void on_text_modified(int pos, int inserted, int deleted, int, const char*, void* self) {
    // FLTK also reports changes of style or selection alone, with both counts zero; the text is
    // then the same.
    if (inserted || deleted) static_cast<MainWindow*>(self)->text_changed(pos, inserted, deleted);
}
}  // namespace

// The style buffer follows each change at once, so that it always has the
// text's length; the colours and the title follow when the window is next
// idle, once for a burst of typing however large the scene.
void MainWindow::text_changed(int pos, int inserted, int deleted) {
    // A replacement reports both counts at one position, and the old styles must go first: with
    // pos 10, 3 deleted and 5 inserted, letters 10 to 12 are removed and five plain ones put in at
    // 10.
    if (deleted) style_buffer_->remove(pos, pos + deleted);
    if (inserted) style_buffer_->insert(pos, std::string(static_cast<size_t>(inserted), STYLE_PLAIN).c_str());
    if (restyle_pending_) return;
    restyle_pending_ = true;
    Fl::add_timeout(0.0, restyle_later, this);
}

void MainWindow::restyle_later(void* self) {
    auto* window = static_cast<MainWindow*>(self);
    // Cleared before the work, so that a later change can schedule the next restyle.
    window->restyle_pending_ = false;
    window->restyle();
    window->update_title();
}

void MainWindow::restyle() {
    std::string styles = scene_styles(editor_text());
    if (error_line_ > 0) {
        // Lines count from 1: for error_line_ 5, skipping 4 lines from position 0 gives the start
        // of the fifth.
        const int start = editor_buffer_->skip_lines(0, error_line_ - 1);
        const int end = editor_buffer_->line_end(start);
        for (int i = start; i < end && i < static_cast<int>(styles.size()); ++i) styles[static_cast<size_t>(i)] = STYLE_ERROR_LINE;
    }
    style_buffer_->text(styles.c_str());
    // The display does not watch the style buffer, so it has to be told to redraw.
    editor_->redisplay_range(0, editor_buffer_->length());
}

void MainWindow::update_title() {
    const std::string title = window_title(document_, modified(), MAIN_CAPTION);
    if (title == title_) return;
    title_ = title;
    copy_label(title_.c_str());
}

bool MainWindow::load_scene(const std::string& path) {
    // Read before anything is changed: on failure the editor, the document and the old path stay
    // as they were.
    std::optional<std::string> text = scene_file_as_shown(path);
    if (!text) return false;
    document_.loaded(path, *text);
    front_.set_scene_path(path);
    error_line_ = 0;
    editor_buffer_->text(text->c_str());
    editor_->insert_position(0);
    editor_->take_focus();
    // Setting the text has already scheduled restyle_later(); calling restyle() here gives the
    // colours without waiting for it.
    restyle();
    update_title();
    return true;
}

void MainWindow::open_named_scene(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        // A new scene under that name: Save writes it.
        document_.loaded(path, "");
        front_.set_scene_path(path);
        editor_buffer_->text("");
        update_title();
        return;
    }
    if (!load_scene(path)) front_.log_message("Cannot open the scene file " + path + "\n");
}

void MainWindow::focus_editor() { editor_->take_focus(); }

// Lines count from 1. A line of 0 leaves the cursor where it is, and go_to_line(0, false) is how
// after_render() takes an old error mark away.
void MainWindow::go_to_line(int line, bool mark_error) {
    error_line_ = mark_error ? line : 0;
    if (line > 0) {
        const int pos = editor_buffer_->skip_lines(0, line - 1);
        editor_->insert_position(pos);
        editor_->show_insert_position();
        editor_->take_focus();
    }
    restyle();
}

void MainWindow::open_dropped(const std::string& path) {
    // Runs from a timeout, so a render may be under way by now. The refusal comes before the
    // question about unsaved changes, which would otherwise be asked for nothing.
    if (!front_.allowed("Open")) return;
    if (!may_discard_changes()) return;
    if (!load_scene(path)) front_.log_message("Cannot open the scene file " + path + "\n");
}

void MainWindow::log_line_clicked(const std::string& line) {
    const std::optional<ErrorPlace> place = error_place_of_line(line);
    if (!place) return;
    ++error_clicks_;
    if (same_file(place->file, document_.path()))
        go_to_line(place->line, true);
    else
        front_.log_message("The error is in " + place->file + ", which is not the scene in the editor.\n");
    write_state_copy();
}

void MainWindow::render() {
    // front_.render() makes the same test, but by then the dialogs and saves below would already
    // have happened.
    if (!front_.allowed("Render")) return;
    read_fields();
    // Taken once, so that the text compared with the file is also the text recorded as saved.
    const std::string text = editor_text();
    switch (render_step(document_, text, scene_file_as_shown(document_.path()))) {
        case RenderStep::Render:
            // The file holds the editor's text (it may have been written by
            // another program): nothing is unsaved.
            document_.saved(document_.path(), text);
            update_title();
            break;
        case RenderStep::Nothing: break;  // the tracer says that there is no input file
        case RenderStep::SaveAsFirst:
            // The false keeps a cancelled dialog quiet; either way the render is dropped when
            // nothing was saved.
            if (!save_scene_as(false)) return;
            break;
        case RenderStep::AskToSave: {
            fl_message_title("Render");
            fl_message_icon()->label("?");
            const std::string question = render_save_question(document_);
            // The cast relies on SaveAnswer having the order of the buttons: 0 Cancel, 1 Save, 2
            // Render Saved File.
            switch (static_cast<SaveAnswer>(fl_choice("%s", "Cancel", "Save", "Render Saved File", question.c_str()))) {
                case SaveAnswer::Save:
                    if (!save_scene()) return;
                    break;
                case SaveAnswer::RenderSaved: break;
                case SaveAnswer::Cancel: return;
            }
            break;
        }
    }
    // Set after the switch, since Save As may have given the scene a new path.
    front_.set_scene_path(document_.path());
    render_button_->label("Stop");
    progress_->value(0.0f);
    // Blocks until the run has ended. Meanwhile process_events() lets a click on the button, now
    // labelled Stop, reach command(), which asks for the stop.
    const int status = front_.render();
    render_button_->label("Render");
    after_render(status);
}

void MainWindow::after_render(int status) {
    ++renders_;
    last_status_ = status;
    // A scene error in the edited file: the cursor goes to its line.
    const std::string& log = front_.log().text();
    // substr() throws on a start beyond the end, hence the min. With a log of 5000 bytes and a
    // start of 4200, the last 800 are searched.
    const std::string run_log = log.substr(std::min(front_.last_render_log_start(), log.size()));
    // Status 1 is an error; a normal end (0), a user stop (2) or a refusal (-1) looks for no place
    // and clears the mark.
    const std::optional<ErrorPlace> place = status == 1 ? last_error_place(run_log) : std::nullopt;
    if (place && same_file(place->file, document_.path()))
        go_to_line(place->line, true);
    else
        go_to_line(0, false);
    write_state_copy();
}

void MainWindow::open_scene() {
    if (!front_.allowed("Open")) return;
    if (!may_discard_changes()) return;
    Fl_Native_File_Chooser chooser(Fl_Native_File_Chooser::BROWSE_FILE);
    chooser.filter(SCENE_FILTERS);
    chooser.filter_value(1);
    start_in_folder(chooser, document_.path());
    // show() gives 0 for a chosen file, 1 for cancel and -1 for an error.
    if (chooser.show() != 0 || !chooser.filename() || !chooser.filename()[0]) return;
    load_scene(chooser.filename());
}

// Answers whether the caller may replace the text or close the window. True means that nothing was
// unsaved, the changes were just saved, or the user gave them up.
bool MainWindow::may_discard_changes() {
    if (!modified()) return true;
    fl_message_title("Unsaved changes");
    fl_message_icon()->label("?");
    const std::string question = discard_question(document_);
    switch (static_cast<DiscardAnswer>(fl_choice("%s", "Cancel", "Save", "Don't Save", question.c_str()))) {
        // A failed or cancelled save answers false, so the text is kept.
        case DiscardAnswer::Save: return save_scene(false);
        case DiscardAnswer::Discard: return true;
        case DiscardAnswer::Cancel: return false;
    }
    return false;
}

// warn_on_cancel matters only for a scene without a file, where Save becomes Save As; a failed
// write is reported either way.
bool MainWindow::save_scene(bool warn_on_cancel) {
    if (!document_.has_file()) return save_scene_as(warn_on_cancel);
    const std::string text = editor_text();
    if (!save_scene_file(document_.path(), text)) {
        reporter_.warn("File is not saved");
        return false;
    }
    // Recorded after the write has succeeded, so that a failed one does not pass for a save.
    document_.saved(document_.path(), text);
    update_title();
    return true;
}

bool MainWindow::save_scene_as(bool warn_on_cancel) {
    const std::string text = editor_text();
    std::string name;
    bool cancelled = false;
    // An empty editor gets no dialog: name stays empty, and the method ends in the warning and
    // false.
    if (!text.empty()) {
        Fl_Native_File_Chooser chooser(Fl_Native_File_Chooser::BROWSE_SAVE_FILE);
        chooser.title("Save Orv scene");
        chooser.filter(SCENE_FILTERS);
        chooser.filter_value(1);
        chooser.options(Fl_Native_File_Chooser::SAVEAS_CONFIRM);
        start_in_folder(chooser, document_.path());
        if (document_.has_file()) chooser.preset_file(document_.display_name().c_str());
        if (chooser.show() == 0 && chooser.filename() && chooser.filename()[0])
            name = save_as_name(chooser.filename());
        else
            cancelled = true;
    }
    // Typing goes on in the editor after the dialog.
    editor_->take_focus();
    if (name.empty() || !save_scene_file(name, text)) {
        // A dialog cancelled on the way to a render or a close is no failure.
        if (!cancelled || warn_on_cancel) reporter_.warn("File is not saved");
        return false;
    }
    // The saved file is the scene from now on.
    document_.saved(name, text);
    front_.set_scene_path(name);
    update_title();
    return true;
}

void MainWindow::close_window() {
    // A running render has this window on its call stack and draws into it, so closing must wait.
    if (!front_.allowed("closing the window")) return;
    if (!may_discard_changes()) return;
    if (about_) about_->hide();
    // Ends the loop in run_front_end(), which tests shown().
    hide();
}

void MainWindow::open_target(const std::string& target) {
    if (!opener_.open(target)) front_.log_message("Cannot start xdg-open for " + target + "\n");
}

void MainWindow::write_state_copy() const {
    if (state_copy_.empty()) return;
    const CanvasBox box = preview_->picture_box();
    const int cursor = editor_->insert_position();
    // count_lines() counts the line breaks before the cursor, so 1 is added: a cursor in the first
    // line gives 0 + 1.
    const int cursor_line = editor_buffer_->count_lines(0, cursor) + 1;
    // Written under another name and then renamed, so a reader sees the old copy or the new one,
    // not half of one.
    const std::string temporary = state_copy_ + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << "renders=" << renders_ << "\n"
            << "status=" << last_status_ << "\n"
            << "title=" << title_ << "\n"
            << "cursor_line=" << cursor_line << "\n"
            << "error_line=" << error_line_ << "\n"
            << "error_clicks=" << error_clicks_ << "\n"
            << "scene=" << document_.path() << "\n"
            << "picture=" << box.x << "," << box.y << "," << box.w << "," << box.h << "\n";
        if (!out) return;
    }
    std::error_code ec;
    std::filesystem::rename(temporary, state_copy_, ec);
}

void MainWindow::show_log(const std::string& text) {
    log_buffer_->text(without_carriage_returns(text).c_str());
    // The newest messages in view.
    log_->insert_position(log_buffer_->length());
    log_->show_insert_position();
}

// Handles what is pending and returns without waiting. Handlers called here may run in the middle
// of a render.
void MainWindow::process_events() { Fl::check(); }

void MainWindow::start_preview(int picture_width, int picture_height) {
    preview_->start_picture(picture_width, picture_height);
}

void MainWindow::plot_preview(int x, int y, uint8_t r, uint8_t g, uint8_t b) { preview_->set_pixel(x, y, r, g, b); }

void MainWindow::finish_preview() { preview_->show_now(); }

void MainWindow::show_progress(int rows_done, int rows_total) {
    progress_->value(progress_fraction(rows_done, rows_total));
}

// Returns 1 without a display and 0 once the window has been closed; the status of a render does
// not come through.
int run_front_end(int argc, const char* const* argv) {
    // Asked first because FLTK ends the program itself when it cannot open the display.
    if (!fltk_display_available()) {
        std::fprintf(stderr, "orvane-gui: cannot open the display; set DISPLAY to a running X server.\n");
        return 1;
    }
    const std::string settings_path = settings_file_path();
    MainWindow window(read_front_end_settings(settings_path));

    // Hooks for the window test: a copy of the log and of the window's
    // state written after every render.
    if (const char* copy = std::getenv("ORVANE_GUI_LOG_COPY"); copy && copy[0]) window.front_end().set_log_copy(copy);
    if (const char* state = std::getenv("ORVANE_GUI_STATE_COPY"); state && state[0]) window.set_state_copy(state);

    // The scene named on the command line.
    if (argc > 1 && argv[1] && argv[1][0]) window.open_named_scene(argv[1]);

    // The window's icon is the About box's picture (the window copies it).
    const Picture me = me_picture();
    // The image refers to the bytes of me without copying them, so me must live as long as icon.
    const Fl_RGB_Image icon(me.rgb.data(), me.width, me.height, 3);
    window.icon(&icon);

    window.show();
    window.focus_editor();
    while (window.shown()) Fl::wait();

    window.front_end().write_log_copy();
    write_front_end_settings(settings_path, window.front_end().settings());
    return 0;
}

}  // namespace orv
