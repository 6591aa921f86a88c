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
#include <FL/Fl_Group.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Int_Input.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Native_File_Chooser.H>
#include <FL/Fl_Progress.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Text_Editor.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>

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

// The find bar above the editor: two rows of fields and buttons.
constexpr int FIND_ROW = 24, FIND_BAR_HEIGHT = 2 * FIND_ROW + 6;

// The editor's colours, one entry per SceneStyle letter from 'A'.
const Fl_Text_Display::Style_Table_Entry SCENE_STYLE_TABLE[] = {
    {FL_BLACK, FL_COURIER, FONT_SIZE, 0},                         // plain
    {fl_rgb_color(0, 0, 160), FL_COURIER_BOLD, FONT_SIZE, 0},     // keyword
    {fl_rgb_color(0, 120, 0), FL_COURIER_ITALIC, FONT_SIZE, 0},   // comment
    {fl_rgb_color(150, 60, 0), FL_COURIER, FONT_SIZE, 0},         // string
    {fl_rgb_color(0, 110, 130), FL_COURIER, FONT_SIZE, 0},        // number
    {fl_rgb_color(120, 0, 140), FL_COURIER_BOLD, FONT_SIZE, 0},   // directive
    {fl_rgb_color(210, 0, 0), FL_COURIER_BOLD, FONT_SIZE, 0},     // error line
    {fl_rgb_color(220, 0, 180), FL_COURIER_BOLD, FONT_SIZE, 0},   // brace and partner
    {fl_rgb_color(255, 90, 0), FL_COURIER_BOLD, FONT_SIZE, 0},    // brace without a partner
};

// The editor buffer's modify callback.
void on_text_modified(int pos, int inserted, int deleted, int, const char* deleted_text, void* self);

}  // namespace

// The scene editor takes scene files dropped on it as files to open, and
// dropped text as text.
class SceneEditor : public Fl_Text_Editor {
public:
    SceneEditor(int x, int y, int w, int h) : Fl_Text_Editor(x, y, w, h) {}
    int handle(int event) override {
        auto* win = static_cast<MainWindow*>(window());
        if (event == FL_KEYBOARD && win->editor_key(Fl::event_key(), Fl::event_state(), Fl::event_text())) {
            win->cursor_moved();
            return 1;
        }
        if (event == FL_PUSH) win->end_typing_run();
        if (event == FL_KEYBOARD) {
            switch (Fl::event_key()) {
                case FL_Left: case FL_Right: case FL_Up: case FL_Down: case FL_Home: case FL_End:
                case FL_Page_Up: case FL_Page_Down: win->end_typing_run(); break;
                default: break;
            }
        }
        const int taken = handle_drop(event);
        win->cursor_moved();
        return taken;
    }

    int handle_drop(int event) {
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

// A field of the find bar: the window's Ctrl+F, Ctrl+H and Ctrl+G keep
// their meaning there (a text field would take Ctrl+H as Backspace).
class FindField : public Fl_Input {
public:
    FindField(int x, int y, int w, int h, const char* label) : Fl_Input(x, y, w, h, label) {}
    int handle(int event) override {
        if (event == FL_KEYBOARD && (Fl::event_state() & FL_CTRL) && !(Fl::event_state() & (FL_ALT | FL_META))) {
            const int key = Fl::event_key();
            const int id = key == 'f' ? CMD_FIND : key == 'h' ? CMD_REPLACE : key == 'g' ? CMD_GO_TO_LINE : 0;
            if (id) {
                static_cast<MainWindow*>(window())->command(id);
                return 1;
            }
        }
        return Fl_Input::handle(event);
    }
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
          return fl_choice("%s", "No", "Yes", nullptr, without_carriage_returns(text).c_str()) == 1;
      }),
      editor_buffer_(std::make_unique<Fl_Text_Buffer>()),
      style_buffer_(std::make_unique<Fl_Text_Buffer>()),
      log_buffer_(std::make_unique<Fl_Text_Buffer>()) {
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
    live_.set_enabled(front_.window_settings().live_preview);
    update_title();
    update_line_numbers();
    cursor_moved();
}

MainWindow::~MainWindow() {
    about_.reset();
    editor_buffer_->remove_modify_callback(on_text_modified, this);
    Fl::remove_timeout(restyle_later, this);
    Fl::remove_timeout(check_openers, this);
    Fl::remove_timeout(live_preview_due, this);
    Fl::remove_timeout(render_later, this);
    clear();  // the text displays go before their buffers
}

// The menu bar: File (with the recent scenes), Edit, Render and Help,
// each command with its shortcut.
void MainWindow::build_menu() {
    const FrontEndSettings& s = front_.window_settings();
    menu_labels_.clear();
    menu_labels_.reserve(s.recent.size() + 1);
    for (size_t i = 0; i < s.recent.size() && i < RECENT_LIMIT; ++i)
        menu_labels_.push_back(recent_menu_label(i, s.recent[i]));
    auto item = [](const char* label, int shortcut, int id, int flags = 0) {
        return Fl_Menu_Item{label, shortcut, run_command, id_data(id), flags, 0, 0, 0, 0};
    };
    auto submenu = [](const char* label) { return Fl_Menu_Item{label, 0, nullptr, nullptr, FL_SUBMENU, 0, 0, 0, 0}; };
    const Fl_Menu_Item end{nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0};
    std::vector<Fl_Menu_Item>& m = menu_items_;
    m.clear();
    m.push_back(submenu("&File"));
    m.push_back(item("&Open...", FL_CTRL + 'o', CMD_OPEN));
    m.push_back(submenu("Open &Recent"));
    for (size_t i = 0; i < menu_labels_.size(); ++i)
        m.push_back(item(menu_labels_[i].c_str(), 0, CMD_RECENT_FIRST + static_cast<int>(i)));
    if (menu_labels_.empty()) m.push_back(item("(no recent scenes)", 0, 0, FL_MENU_INACTIVE));
    m.push_back(end);
    m.push_back(item("&Save", FL_CTRL + 's', CMD_SAVE));
    m.push_back(item("Save &As...", FL_CTRL + FL_SHIFT + 's', CMD_SAVE_AS, FL_MENU_DIVIDER));
    m.push_back(item("E&xit", FL_ALT + FL_F + 4, CMD_EXIT));
    m.push_back(end);
    m.push_back(submenu("&Edit"));
    m.push_back(item("&Undo", FL_CTRL + 'z', CMD_UNDO));
    m.push_back(item("&Redo", FL_CTRL + FL_SHIFT + 'z', CMD_REDO, FL_MENU_DIVIDER));
    m.push_back(item("Cu&t", FL_CTRL + 'x', CMD_CUT));
    m.push_back(item("&Copy", FL_CTRL + 'c', CMD_COPY));
    m.push_back(item("&Paste", FL_CTRL + 'v', CMD_PASTE));
    m.push_back(item("Select &All", FL_CTRL + 'a', CMD_SELECT_ALL, FL_MENU_DIVIDER));
    m.push_back(item("&Find...", FL_CTRL + 'f', CMD_FIND));
    m.push_back(item("Find &Next", FL_F + 3, CMD_FIND_NEXT));
    m.push_back(item("Find Pre&vious", FL_SHIFT + FL_F + 3, CMD_FIND_PREVIOUS));
    m.push_back(item("R&eplace...", FL_CTRL + 'h', CMD_REPLACE, FL_MENU_DIVIDER));
    m.push_back(item("&Go to Line...", FL_CTRL + 'g', CMD_GO_TO_LINE));
    m.push_back(end);
    m.push_back(submenu("&Render"));
    m.push_back(item("&Render", FL_F + 5, CMD_RENDER));
    m.push_back(item("&Stop", FL_Escape, CMD_STOP));
    m.push_back(item("&Live Preview", FL_CTRL + 'l', CMD_LIVE_PREVIEW,
                     FL_MENU_TOGGLE | (s.live_preview ? FL_MENU_VALUE : 0)));
    m.push_back(end);
    m.push_back(submenu("&Help"));
    m.push_back(item("&How to...", 0, CMD_HOW_TO));
    m.push_back(item("Orvane &Language Reference", 0, CMD_LANGUAGE));
    m.push_back(item("&About", 0, CMD_ABOUT, FL_MENU_DIVIDER));
    m.push_back(item("Orvane official site", 0, CMD_SITE, FL_MENU_DIVIDER));
    m.push_back(item("Compiler's home page", 0, CMD_HOME_PAGE));
    m.push_back(item("e-mail to compiler", 0, CMD_MAIL));
    m.push_back(end);
    m.push_back(end);
    menu_->copy(m.data());
}

void MainWindow::build_controls() {
    const MainLayout layout = main_layout(w(), h());
    menu_ = new Fl_Menu_Bar(layout.menu.x, layout.menu.y, layout.menu.w, layout.menu.h);
    menu_->textsize(FONT_SIZE);
    build_menu();

    const FrontEndSettings& s = front_.window_settings();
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
                if (c.id == ID_FRAME_CAPTION) frame_caption_ = l;
                widget = l;
                break;
            }
            case ControlKind::Editor:
                editor_ = new SceneEditor(r.x, r.y, r.w, r.h);
                editor_->buffer(editor_buffer_.get());
                editor_->textfont(FL_COURIER);
                editor_->textsize(FONT_SIZE);
                editor_->linenumber_font(FL_COURIER);
                editor_->linenumber_size(FONT_SIZE - 1);
                editor_->linenumber_fgcolor(fl_rgb_color(110, 110, 110));
                editor_->linenumber_bgcolor(fl_rgb_color(232, 232, 232));
                editor_->linenumber_align(FL_ALIGN_RIGHT);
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
            case ControlKind::TextField: {
                auto* f = new Fl_Input(r.x, r.y, r.w, r.h);
                f->textsize(FONT_SIZE);
                f->when(FL_WHEN_RELEASE_ALWAYS);
                f->callback(field_changed, this);
                struct TextFieldOf {
                    int id;
                    Fl_Input** widget;
                    const std::string* text;
                };
                const TextFieldOf fields[] = {
                    {ID_RENDER_TO, &render_to_, &s.render_to},
                    {ID_FIRST_FRAME, &first_frame_, &s.first_frame},
                    {ID_LAST_FRAME, &last_frame_, &s.last_frame},
                    {ID_FIRST_CLOCK, &first_clock_, &s.first_frame_clock},
                    {ID_LAST_CLOCK, &last_clock_, &s.last_frame_clock},
                };
                for (const TextFieldOf& field : fields)
                    if (field.id == c.id) {
                        *field.widget = f;
                        f->value(field.text->c_str());
                    }
                if (c.id != ID_RENDER_TO) {
                    f->position(0);  // a long clock shows its start
                    f->maximum_size(static_cast<int>(FRAME_FIELD_LIMIT));
                    f->tooltip(c.id == ID_FIRST_FRAME || c.id == ID_LAST_FRAME
                                   ? "First and last frame of a sequence (empty: one picture)"
                                   : "The clock at the first and at the last frame (empty: 0 and 1)");
                }
                widget = f;
                break;
            }
            case ControlKind::CheckBox:
                hq_ = new Fl_Check_Button(r.x, r.y, r.w, r.h, c.text);
                hq_->labelsize(FONT_SIZE);
                hq_->value(s.hq != 0);
                hq_->callback(run_command, id_data(c.id));
                widget = hq_;
                break;
        }
        controls_.push_back(widget);
    }
    progress_ = new Fl_Progress(layout.progress.x, layout.progress.y, layout.progress.w, layout.progress.h);
    progress_->minimum(0.0f);
    progress_->maximum(1.0f);
    progress_->value(0.0f);
    progress_->selection_color(fl_rgb_color(40, 110, 200));

    // The cursor's line and column, at the right above the editor.
    cursor_place_ = new Fl_Box(0, 0, 10, 10);
    cursor_place_->labelsize(LABEL_FONT_SIZE);
    cursor_place_->align(FL_ALIGN_RIGHT | FL_ALIGN_INSIDE | FL_ALIGN_TOP);

    // The find bar, hidden until Find or Replace.
    find_bar_ = new Fl_Group(0, 0, 400, FIND_BAR_HEIGHT);
    find_bar_->box(FL_THIN_UP_BOX);
    auto input = [](const char* label) {
        auto* i = new FindField(0, 0, 10, FIND_ROW - 2, label);
        i->labelsize(LABEL_FONT_SIZE);
        i->textsize(FONT_SIZE);
        return i;
    };
    auto button = [](const char* label, int id) {
        auto* b = new Fl_Button(0, 0, 10, FIND_ROW - 2, label);
        b->labelsize(LABEL_FONT_SIZE);
        b->callback(run_command, id_data(id));
        return b;
    };
    find_input_ = input("Find:");
    find_input_->when(FL_WHEN_ENTER_KEY_ALWAYS);
    find_input_->callback(run_command, id_data(CMD_FIND_NEXT));
    replace_input_ = input("Replace:");
    replace_input_->when(FL_WHEN_ENTER_KEY_ALWAYS);
    replace_input_->callback(run_command, id_data(CMD_REPLACE_ONE));
    button("<", CMD_FIND_PREVIOUS)->tooltip("Find previous (Shift+F3)");
    button(">", CMD_FIND_NEXT)->tooltip("Find next (F3, Return)");
    match_case_ = new Fl_Check_Button(0, 0, 10, FIND_ROW - 2, "Aa");
    match_case_->labelsize(LABEL_FONT_SIZE);
    match_case_->tooltip("Match case");
    button("Replace", CMD_REPLACE_ONE)->tooltip("Replace the match and find the next");
    Fl_Button* all = button("&All", CMD_REPLACE_ALL);
    all->tooltip("Replace every match (Alt+A)");
    all->shortcut(FL_ALT + 'a');
    button("x", CMD_CLOSE_FIND)->tooltip("Close (Escape)");
    find_bar_->end();
    find_bar_->hide();
}

void MainWindow::place_controls() {
    const MainLayout layout = main_layout(w(), h());
    menu_->resize(layout.menu.x, layout.menu.y, w(), layout.menu.h);
    for (size_t i = 0; i < controls_.size(); ++i) {
        const Rect& r = layout.controls[i];
        controls_[i]->resize(r.x, r.y, r.w, r.h);
    }
    progress_->resize(layout.progress.x, layout.progress.y, layout.progress.w, layout.progress.h);
    const Rect e = layout_rect(layout, ID_EDITOR);
    const Rect label = layout_rect(layout, -1);  // "Orv scene source file (.orv)"
    cursor_place_->resize(e.x + e.w / 2, label.y, e.w - e.w / 2, label.h);
    if (find_bar_shown_) {
        // The bar takes the editor's top; the editor keeps the rest.
        find_bar_->resize(e.x, e.y, e.w, FIND_BAR_HEIGHT);
        editor_->resize(e.x, e.y + FIND_BAR_HEIGHT, e.w, e.h - FIND_BAR_HEIGHT);
        const int row1 = e.y + 3, row2 = row1 + FIND_ROW, label_w = 52, small = 24, wide = 56;
        const int right = e.x + e.w - 3;
        auto* const* kids = find_bar_->array();
        // Row 1: Find: [text] [<] [>] [Aa]   Row 2: Replace: [text] [Replace] [All] [x]
        const int field_w1 = std::max(40, right - 3 * small - 6 - (e.x + label_w));
        const int field_w2 = std::max(40, right - wide - small - 2 * small - 6 - (e.x + label_w));
        kids[0]->resize(e.x + label_w, row1, field_w1, FIND_ROW - 2);   // find
        kids[1]->resize(e.x + label_w, row2, field_w2, FIND_ROW - 2);   // replace
        kids[2]->resize(right - 3 * small - 4, row1, small, FIND_ROW - 2);  // <
        kids[3]->resize(right - 2 * small - 2, row1, small, FIND_ROW - 2);  // >
        kids[4]->resize(right - small, row1, small + 2, FIND_ROW - 2);      // Aa
        kids[5]->resize(right - wide - 3 * small - 4, row2, wide, FIND_ROW - 2);  // Replace
        kids[6]->resize(right - 3 * small - 2, row2, 2 * small, FIND_ROW - 2);    // All
        kids[7]->resize(right - small, row2, small, FIND_ROW - 2);               // x
    }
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
        const bool ctrl_only = (Fl::event_state() & FL_CTRL) && !(Fl::event_state() & (FL_ALT | FL_META | FL_SHIFT));
        if (key == FL_Escape) {
            // Escape stops a render; without one it closes the find bar.
            if (!front_.rendering() && find_bar_shown_)
                hide_find_bar();
            else
                command(CMD_STOP);
            return 1;
        }
        if (key == 'r' && ctrl_only) {
            command(CMD_RENDER);
            return 1;
        }
        if (key == 'y' && ctrl_only) {
            command(CMD_REDO);
            return 1;
        }
    }
    const int taken = Fl_Double_Window::handle(event);
    if (taken) return taken;
    // A scene file dropped anywhere else on the window.
    static bool dropping = false;
    switch (event) {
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
    FrontEndSettings& s = win->front_.window_settings();
    if (w == win->width_) s.xres = read_number_field(win->width_->value());
    if (w == win->height_) s.yres = read_number_field(win->height_->value());
    if (w == win->render_to_) s.render_to = std::string(win->render_to_->value()).substr(0, RENDER_TO_LIMIT);
    win->read_frame_fields();
}

void MainWindow::read_frame_fields() {
    FrontEndSettings& s = front_.window_settings();
    s.first_frame = std::string(first_frame_->value()).substr(0, FRAME_FIELD_LIMIT);
    s.last_frame = std::string(last_frame_->value()).substr(0, FRAME_FIELD_LIMIT);
    s.first_frame_clock = std::string(first_clock_->value()).substr(0, FRAME_FIELD_LIMIT);
    s.last_frame_clock = std::string(last_clock_->value()).substr(0, FRAME_FIELD_LIMIT);
}

// Render takes what the fields show, whichever control has the focus.
void MainWindow::read_fields() {
    FrontEndSettings& s = front_.window_settings();
    s.xres = read_number_field(width_->value());
    s.yres = read_number_field(height_->value());
    s.render_to = std::string(render_to_->value()).substr(0, RENDER_TO_LIMIT);
    s.hq = hq_->value() ? 1 : 0;
    read_frame_fields();
}

void MainWindow::command(int id) {
    FrontEndSettings& s = front_.window_settings();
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
        case CMD_STOP:
            front_.request_stop();
            live_.stop();
            break;
        case ID_HQ: s.hq = hq_->value() ? 1 : 0; break;
        case CMD_ABOUT:
            if (!about_) {
                about_ = std::make_unique<AboutBox>(s);
                about_->position(x() + (w() - about_->w()) / 2, y() + (h() - about_->h()) / 3);
            }
            about_->open(s);
            break;
        case CMD_MAIL: open_target(mail_address_of(s.mail_address)); break;
        case CMD_HOME_PAGE: open_target(s.home_page_address); break;
        case CMD_OPEN: open_scene(); break;
        // Saving goes on during a render: the tracer has the scene it started with.
        case CMD_SAVE: save_scene(); break;
        case CMD_SAVE_AS: save_scene_as(); break;
        case CMD_UNDO: undo_or_redo(false); break;
        case CMD_REDO: undo_or_redo(true); break;
        case CMD_CUT:
            undo_.break_run();
            Fl_Text_Editor::kf_cut(0, editor_);
            break;
        case CMD_COPY: Fl_Text_Editor::kf_copy(0, editor_); break;
        case CMD_PASTE:
            undo_.break_run();
            Fl_Text_Editor::kf_paste(0, editor_);
            break;
        case CMD_SELECT_ALL:
            Fl_Text_Editor::kf_select_all(0, editor_);
            editor_->take_focus();
            break;
        case CMD_FIND: show_find_bar(false); break;
        case CMD_REPLACE: show_find_bar(true); break;
        case CMD_FIND_NEXT:
        case CMD_FIND_PREVIOUS:
            if (!find_bar_shown_ || !find_input_->value()[0])
                show_find_bar(false);
            else
                find(id == CMD_FIND_NEXT);
            break;
        case CMD_REPLACE_ONE: replace_one(); break;
        case CMD_REPLACE_ALL: replace_everything(); break;
        case CMD_CLOSE_FIND: hide_find_bar(); break;
        case CMD_GO_TO_LINE: ask_go_to_line(); break;
        case CMD_LIVE_PREVIEW:
            s.live_preview = !s.live_preview;
            live_.set_enabled(s.live_preview);
            build_menu();
            schedule_live_preview();
            break;
        case CMD_SITE: open_target(s.site_address); break;
        case CMD_LANGUAGE: open_target(find_document("orvane.txt")); break;
        default:
            if (id >= CMD_RECENT_FIRST && id < CMD_RECENT_FIRST + static_cast<int>(RECENT_LIMIT))
                open_recent(static_cast<size_t>(id - CMD_RECENT_FIRST));
            break;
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
void on_text_modified(int pos, int inserted, int deleted, int, const char* deleted_text, void* self) {
    if (inserted || deleted) static_cast<MainWindow*>(self)->text_changed(pos, inserted, deleted, deleted_text);
}

int newlines_in(const char* text, int length) {
    int n = 0;
    for (int i = 0; text && i < length; ++i) n += text[i] == '\n';
    return n;
}
}  // namespace

// The style buffer follows each change at once, so that it always has the
// text's length; the colours and the title follow when the window is next
// idle, once for a burst of typing however large the scene.
void MainWindow::text_changed(int pos, int inserted, int deleted, const char* deleted_text) {
    // The brace marks are styles of the old text: they go first.
    brace_marks_.clear();
    if (deleted) style_buffer_->remove(pos, pos + deleted);
    if (inserted) style_buffer_->insert(pos, std::string(static_cast<size_t>(inserted), STYLE_PLAIN).c_str());
    std::string inserted_text;
    if (inserted && (recording_ || error_line_ > 0)) {
        char* t = editor_buffer_->text_range(pos, pos + inserted);
        inserted_text = t ? t : "";
        std::free(t);
    }
    if (recording_)
        undo_.record({static_cast<size_t>(pos), std::string(deleted_text ? deleted_text : "", static_cast<size_t>(deleted)),
                      inserted_text});
    if (error_line_ > 0) {
        const int first_line = editor_buffer_->count_lines(0, pos) + 1;
        // Gone when its line was edited, moved when lines came or went
        // above it; the colours show it when restyled.
        error_line_ = error_line_after_edit(error_line_, first_line, newlines_in(deleted_text, deleted),
                                            newlines_in(inserted_text.c_str(), inserted));
    }
    live_.edited();
    schedule_live_preview();
    if (restyle_pending_) return;
    restyle_pending_ = true;
    Fl::add_timeout(0.0, restyle_later, this);
}

// Every edit starts the pause again.
void MainWindow::schedule_live_preview() {
    Fl::remove_timeout(live_preview_due, this);
    if (live_.due()) Fl::add_timeout(LIVE_PREVIEW_PAUSE, live_preview_due, this);
}

void MainWindow::live_preview_due(void* self) {
    auto* window = static_cast<MainWindow*>(self);
    // A full render has the tracer's attention; the preview waits for it.
    if (window->front_.rendering()) {
        if (window->live_.due()) Fl::repeat_timeout(LIVE_PREVIEW_PAUSE, live_preview_due, self);
        return;
    }
    uint64_t ticket = 0;
    if (window->live_.start(ticket)) window->run_live_preview(ticket);
}

void MainWindow::run_live_preview(uint64_t ticket) {
    const std::string text = editor_text();
    read_fields();
    const FrontEndSettings& s = front_.window_settings();
    const PictureSize size = live_preview_size(s.xres, s.yres, preview_->w(), preview_->h());
    const std::string name = document_.has_file() ? document_.path() : std::string("Untitled.orv");
    LivePreviewHost host([] { Fl::check(); }, [this] { return live_.stop_requested(); });
    int status = 1;
    if (!text.empty()) {
        try {
            status = live_renderer_.render_with(live_preview_settings(name, scene_folder_of(name), text, size), host);
        } catch (const std::exception& e) {
            host.log_message(std::string("The live preview ended: ") + e.what() + "\n");
        }
    }
    // Typing, a switch or a full render since it started: thrown away.
    if (!live_.finish(ticket) || text.empty()) {
        schedule_live_preview();
        return;
    }
    live_status_ = status;
    if (status == 0 && host.width() > 0) {
        ++live_previews_;
        show_frame("");  // the preview no longer shows a frame of a sequence
        preview_->start_picture(host.width(), host.height());
        const std::vector<uint8_t>& rgb = host.pixels();
        for (int y = 0; y < host.height(); ++y)
            for (int x = 0; x < host.width(); ++x) {
                const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(host.width()) + static_cast<size_t>(x)) * 3;
                preview_->set_pixel(x, y, rgb[at], rgb[at + 1], rgb[at + 2]);
            }
        preview_->show_now();
    } else if (status == 1) {
        // The error is marked where it is; the cursor stays where the typing is.
        const std::optional<ErrorPlace> place = last_error_place(host.text());
        if (place && same_file(place->file, name)) mark_error_line(place->line);
        const size_t header = host.text().rfind("Error in ");
        if (header != std::string::npos) front_.log_message("Live preview: " + host.text().substr(header));
    }
    write_state_copy();
}

void MainWindow::restyle_later(void* self) {
    auto* window = static_cast<MainWindow*>(self);
    window->restyle_pending_ = false;
    window->restyle();
    window->update_title();
    window->write_state_copy();
}

void MainWindow::restyle() {
    std::string styles = scene_styles(editor_text());
    if (error_line_ > 0) {
        const int start = editor_buffer_->skip_lines(0, error_line_ - 1);
        const int end = editor_buffer_->line_end(start);
        for (int i = start; i < end && i < static_cast<int>(styles.size()); ++i) styles[static_cast<size_t>(i)] = STYLE_ERROR_LINE;
    }
    brace_marks_.clear();
    style_buffer_->text(styles.c_str());
    editor_->redisplay_range(0, editor_buffer_->length());
    update_line_numbers();
    shown_cursor_ = -1;
    cursor_moved();
}

void MainWindow::update_title() {
    const std::string title = window_title(document_, modified(), MAIN_CAPTION);
    if (title == title_) return;
    title_ = title;
    copy_label(title_.c_str());
}

bool MainWindow::load_scene(const std::string& path) {
    std::optional<std::string> text = scene_file_as_shown(path);
    if (!text) return false;
    document_.loaded(path, *text);
    front_.set_scene_path(path);
    error_line_ = 0;
    recording_ = false;
    editor_buffer_->text(text->c_str());
    recording_ = true;
    undo_.clear();  // a new scene has no history
    note_recent(path);
    editor_->insert_position(0);
    editor_->take_focus();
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
        recording_ = false;
        editor_buffer_->text("");
        recording_ = true;
        undo_.clear();
        update_title();
        return;
    }
    if (!load_scene(path)) front_.log_message("Cannot open the scene file " + path + "\n");
}

void MainWindow::focus_editor() { editor_->take_focus(); }

void MainWindow::go_to_place(int line, int column) {
    if (line <= 0) return;
    const int start = editor_buffer_->skip_lines(0, line - 1);
    const int end = editor_buffer_->line_end(start);
    const int pos = column > 1 ? std::min(start + column - 1, end) : start;
    undo_.break_run();
    editor_->insert_position(pos);
    editor_->show_insert_position();
    editor_->take_focus();
    cursor_moved();
    write_state_copy();
}

void MainWindow::mark_error_line(int line) {
    error_line_ = line;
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
    if (same_file(place->file, document_.path())) {
        mark_error_line(place->line);
        go_to_place(place->line, place->column);
    } else {
        offer_error_file(*place);
    }
    write_state_copy();
}

void MainWindow::render_later(void* self) {
    auto* window = static_cast<MainWindow*>(self);
    if (window->live_.running())
        Fl::repeat_timeout(0.05, render_later, self);
    else
        window->render();
}

void MainWindow::render() {
    if (!front_.allowed("Render")) return;
    // A live preview that runs stops first; the render follows it.
    const bool preview_running = live_.running();
    live_.full_render_starts();
    Fl::remove_timeout(live_preview_due, this);
    if (preview_running) {
        Fl::remove_timeout(render_later, this);
        Fl::add_timeout(0.0, render_later, this);
        return;
    }
    read_fields();
    const std::string text = editor_text();
    switch (render_step(document_, text, scene_file_as_shown(document_.path()))) {
        case RenderStep::Render:
            // The file holds the editor's text (it may have been written by
            // another program): nothing is unsaved.
            document_.saved(document_.path(), text);
            update_title();
            break;
        case RenderStep::Nothing:
            // Never a file the editor does not show.
            front_.log_message(nothing_to_render_message());
            return;
        case RenderStep::SaveAsFirst:
            if (!save_scene_as(false)) return;
            break;
        case RenderStep::AskToSave: {
            fl_message_title("Render");
            fl_message_icon()->label("?");
            const std::string question = render_save_question(document_);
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
    front_.set_scene_path(document_.path());
    render_button_->label("Stop");
    progress_->value(0.0f);
    const int status = front_.render();
    render_button_->label("Render");
    after_render(status);
}

void MainWindow::after_render(int status) {
    ++renders_;
    last_status_ = status;
    // A scene error in the edited file: the cursor goes to its line.
    const std::string& log = front_.log().text();
    const std::string run_log = log.substr(std::min(front_.last_render_log_start(), log.size()));
    const std::optional<ErrorPlace> place = status == 1 ? last_error_place(run_log) : std::nullopt;
    if (place && same_file(place->file, document_.path())) {
        mark_error_line(place->line);
        go_to_place(place->line, place->column);
    } else {
        mark_error_line(0);
        if (place) offer_error_file(*place);
    }
    write_state_copy();
}

void MainWindow::offer_error_file(const ErrorPlace& place) {
    const std::string path =
        error_file_path(place.file, render_settings_for(document_.path(), front_.window_settings()).library_paths);
    const std::string where = " line " + std::to_string(place.line);
    if (path.empty()) {
        front_.log_message("The error is in " + place.file + where + ", a file that cannot be found.\n");
        return;
    }
    std::error_code ec;
    const std::string shown = std::filesystem::absolute(path, ec).lexically_normal().string();
    front_.log_message("The error is in " + shown + where + ".\n");
    front_.write_log_copy();
    if (front_.rendering()) return;  // the editor keeps its scene while a render runs
    fl_message_title("Error in another file");
    fl_message_icon()->label("?");
    const std::string question = "The error is in " + shown + where + ".\n\nOpen that file in the editor?";
    if (fl_choice("%s", "Cancel", "Open", nullptr, question.c_str()) != 1) return;
    if (!may_discard_changes() || !load_scene(shown)) return;
    mark_error_line(place.line);
    go_to_place(place.line, place.column);
}

void MainWindow::open_scene() {
    if (!front_.allowed("Open")) return;
    if (!may_discard_changes()) return;
    Fl_Native_File_Chooser chooser(Fl_Native_File_Chooser::BROWSE_FILE);
    chooser.filter(SCENE_FILTERS);
    chooser.filter_value(1);
    start_dialog_in(chooser);
    if (chooser.show() != 0 || !chooser.filename() || !chooser.filename()[0]) return;
    note_dialog_folder(chooser.filename());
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
    if (!text.empty()) {
        Fl_Native_File_Chooser chooser(Fl_Native_File_Chooser::BROWSE_SAVE_FILE);
        chooser.title("Save Orv scene");
        chooser.filter(SCENE_FILTERS);
        chooser.filter_value(1);
        chooser.options(Fl_Native_File_Chooser::SAVEAS_CONFIRM);
        start_dialog_in(chooser);
        if (document_.has_file()) chooser.preset_file(document_.display_name().c_str());
        if (chooser.show() == 0 && chooser.filename() && chooser.filename()[0]) {
            name = save_as_name(chooser.filename());
            note_dialog_folder(name);
        } else
            cancelled = true;
    }
    // Typing goes on in the editor after the dialog.
    editor_->take_focus();
    if (name.empty() || !save_scene_file(name, text)) {
        // A dialog cancelled on the way to a render or a close is no failure.
        if (!cancelled || warn_on_cancel) reporter_.warn("File is not saved");
        return false;
    }
    // The saved file is the scene from now on (a render that runs goes
    // on with the scene it started with).
    document_.saved(name, text);
    front_.set_scene_path(name);
    note_recent(name);
    update_title();
    return true;
}

void MainWindow::close_window() {
    if (!front_.allowed("closing the window")) return;
    if (live_.running()) {
        // The preview stops first; the window closes once it has.
        live_.set_enabled(false);
        Fl::remove_timeout(live_preview_due, this);
        Fl::add_timeout(0.05, [](void* self) { static_cast<MainWindow*>(self)->close_window(); }, this);
        return;
    }
    if (!may_discard_changes()) {
        live_.set_enabled(front_.window_settings().live_preview);
        return;
    }
    if (about_) about_->hide();
    remember_place();
    hide();
}

void MainWindow::open_target(const std::string& target) {
    if (!opener_.open(target)) {
        front_.log_message("Cannot start xdg-open for " + target + "\n");
        return;
    }
    // The opener's failure (no browser, no such file) shows in the log.
    Fl::remove_timeout(check_openers, this);
    Fl::add_timeout(0.25, check_openers, this);
}

void MainWindow::check_openers(void* self) {
    auto* window = static_cast<MainWindow*>(self);
    const size_t running = window->opener_.reap();
    for (const DesktopOpener::Failure& f : window->opener_.take_failures())
        window->front_.log_message("Cannot open " + f.target + " (xdg-open ended with status " +
                                   std::to_string(f.status) + ")\n");
    if (running) Fl::repeat_timeout(0.25, check_openers, self);
}

void MainWindow::write_state_copy() const {
    if (state_copy_.empty()) return;
    const CanvasBox box = preview_->picture_box();
    const int cursor = editor_->insert_position();
    const int cursor_line = editor_buffer_->count_lines(0, cursor) + 1;
    const int cursor_column = cursor - editor_buffer_->line_start(cursor) + 1;
    const std::string temporary = state_copy_ + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << "renders=" << renders_ << "\n"
            << "status=" << last_status_ << "\n"
            << "title=" << title_ << "\n"
            << "cursor_line=" << cursor_line << "\n"
            << "cursor_column=" << cursor_column << "\n"
            << "error_line=" << error_line_ << "\n"
            << "error_clicks=" << error_clicks_ << "\n"
            << "scene=" << document_.path() << "\n"
            << "live_previews=" << live_previews_ << "\n"
            << "live_status=" << live_status_ << "\n"
            << "window=" << x() << "," << y() << "," << w() << "," << h() << "\n"
            << "picture=" << box.x << "," << box.y << "," << box.w << "," << box.h << "\n"
            << "frame=" << frame_text_ << "\n";
        if (!out) return;
    }
    std::error_code ec;
    std::filesystem::rename(temporary, state_copy_, ec);
}

void MainWindow::remember_place() {
    FrontEndSettings& s = front_.window_settings();
    s.window_x = x();
    s.window_y = y();
    s.window_w = w();
    s.window_h = h();
}

void MainWindow::note_recent(const std::string& path) {
    FrontEndSettings& s = front_.window_settings();
    s.recent = with_recent(s.recent, path);
    build_menu();
}

void MainWindow::open_recent(size_t index) {
    FrontEndSettings& s = front_.window_settings();
    if (index >= s.recent.size()) return;
    if (!front_.allowed("Open")) return;
    if (!may_discard_changes()) return;
    const std::string path = s.recent[index];
    if (!load_scene(path)) {
        front_.log_message("Cannot open the scene file " + path + "; it is taken off the recent list.\n");
        s.recent = without_recent(s.recent, path);
        build_menu();
    }
}

// The file dialogs start in the folder of the scene, else in the folder
// of the last dialog, else in the folder the program was started in.
void MainWindow::start_dialog_in(Fl_Native_File_Chooser& chooser) {
    std::error_code ec;
    const std::string& scene = document_.path();
    std::string folder = scene.empty() ? std::string() : std::filesystem::path(scene).parent_path().string();
    if (folder.empty() && std::filesystem::is_directory(front_.window_settings().last_folder, ec))
        folder = front_.window_settings().last_folder;
    if (folder.empty()) folder = std::filesystem::current_path(ec).string();
    if (!folder.empty()) chooser.directory(folder.c_str());
}

void MainWindow::note_dialog_folder(const std::string& chosen) {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::absolute(chosen, ec).parent_path();
    if (!ec && !folder.empty()) front_.window_settings().last_folder = folder.string();
}

// Keys of the editor: Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y redo (the
// editor's own one-level undo is never used), Return indents the new
// line, "}" on a blank line steps back.
bool MainWindow::editor_key(int key, int state, const char* text) {
    const bool ctrl = state & FL_CTRL, shift = state & FL_SHIFT, other = state & (FL_ALT | FL_META);
    if (ctrl && !other && (key == 'z' || key == 'Z' || key == '/')) {
        undo_or_redo(shift && key != '/');
        return true;
    }
    if (ctrl && !other && !shift && key == 'y') {
        undo_or_redo(true);
        return true;
    }
    if (ctrl || other) return false;
    if ((key == FL_Enter || key == FL_KP_Enter) && !shift) {
        if (editor_buffer_->selected()) editor_buffer_->remove_selection();
        const int pos = editor_->insert_position();
        char* before = editor_buffer_->text_range(editor_buffer_->line_start(pos), pos);
        const std::string line = before ? before : "";
        std::free(before);
        undo_.break_run();
        editor_->insert(("\n" + new_line_indent(line)).c_str());
        editor_->show_insert_position();
        editor_->set_changed();
        return true;
    }
    if (text && std::string_view(text) == "}" && !editor_buffer_->selected()) {
        const int pos = editor_->insert_position();
        const int start = editor_buffer_->line_start(pos);
        char* before = editor_buffer_->text_range(start, pos);
        const size_t outdent = closing_brace_outdent(before ? before : "");
        std::free(before);
        if (outdent == 0) return false;
        undo_.break_run();
        const int from = pos - static_cast<int>(outdent);
        editor_buffer_->replace(from, pos, "}");
        editor_->insert_position(from + 1);
        editor_->show_insert_position();
        editor_->set_changed();
        return true;
    }
    return false;
}

void MainWindow::undo_or_redo(bool redo) {
    const std::optional<UndoStack::Step> step = redo ? undo_.redo() : undo_.undo();
    if (!step || step->empty()) return;
    recording_ = false;
    int cursor = 0;
    if (redo) {
        for (const TextEdit& e : *step) {
            const int pos = static_cast<int>(e.pos);
            editor_buffer_->replace(pos, pos + static_cast<int>(e.removed.size()), e.inserted.c_str());
            cursor = pos + static_cast<int>(e.inserted.size());
        }
    } else {
        for (auto it = step->rbegin(); it != step->rend(); ++it) {
            const int pos = static_cast<int>(it->pos);
            editor_buffer_->replace(pos, pos + static_cast<int>(it->inserted.size()), it->removed.c_str());
            cursor = pos + static_cast<int>(it->removed.size());
        }
    }
    recording_ = true;
    editor_buffer_->unselect();
    editor_->insert_position(cursor);
    editor_->show_insert_position();
    editor_->take_focus();
    cursor_moved();
}

void MainWindow::cursor_moved() {
    const int cursor = editor_->insert_position();
    if (cursor == shown_cursor_) return;
    shown_cursor_ = cursor;
    const int line = editor_buffer_->count_lines(0, cursor) + 1;
    const int column = cursor - editor_buffer_->line_start(cursor) + 1;
    std::string text = "Line " + std::to_string(line) + ", column " + std::to_string(column);
    if (!find_status_.empty()) text = find_status_ + "    " + text;
    if (text != cursor_text_) {
        cursor_text_ = text;
        cursor_place_->copy_label(cursor_text_.c_str());
        cursor_place_->redraw_label();
        redraw();
    }
    update_brace_marks();
}

void MainWindow::update_brace_marks() {
    // The old marks give their styles back.
    for (const auto& [pos, style] : brace_marks_)
        if (pos < style_buffer_->length()) style_buffer_->replace(pos, pos + 1, std::string(1, style).c_str());
    brace_marks_.clear();
    if (restyle_pending_) return;  // the styles follow the text first
    const int cursor = editor_->insert_position();
    // The whole text is looked at only when a brace is beside the cursor.
    auto brace = [this](int at) {
        if (at < 0 || at >= editor_buffer_->length()) return false;
        return std::string_view("{}()<>[]").find(editor_buffer_->byte_at(at)) != std::string_view::npos;
    };
    if (!brace(cursor - 1) && !brace(cursor)) return;
    const std::string text = editor_text();
    char* st = style_buffer_->text();
    const std::string styles = st ? st : "";
    std::free(st);
    const std::string ignored = {STYLE_COMMENT, STYLE_STRING};
    const std::optional<BracePair> pair = brace_at_cursor(text, static_cast<size_t>(cursor), styles, ignored);
    if (!pair) return;
    auto mark = [&](size_t at, char style) {
        const int pos = static_cast<int>(at);
        brace_marks_.emplace_back(pos, at < styles.size() ? styles[at] : static_cast<char>(STYLE_PLAIN));
        style_buffer_->replace(pos, pos + 1, std::string(1, style).c_str());
    };
    if (pair->match) {
        mark(pair->brace, STYLE_BRACE_MATCH);
        mark(*pair->match, STYLE_BRACE_MATCH);
    } else {
        mark(pair->brace, STYLE_BRACE_UNMATCHED);
    }
    editor_->redisplay_range(static_cast<int>(std::min(pair->brace, pair->match.value_or(pair->brace))),
                             static_cast<int>(std::max(pair->brace, pair->match.value_or(pair->brace))) + 1);
}

void MainWindow::update_line_numbers() {
    // Room for the digits of the last line's number, at least three.
    const int lines = editor_buffer_->count_lines(0, editor_buffer_->length()) + 1;
    const int digits = std::max(3, static_cast<int>(std::to_string(lines).size()));
    fl_font(FL_COURIER, FONT_SIZE - 1);
    const int width = static_cast<int>(fl_width("0") * digits) + 10;
    if (width != editor_->linenumber_width()) editor_->linenumber_width(width);
}

void MainWindow::show_find_status(const std::string& text) {
    find_status_ = text;
    shown_cursor_ = -1;
    cursor_moved();
}

void MainWindow::show_find_bar(bool replace) {
    // A selection on one line is what to find.
    int start = 0, end = 0;
    if (editor_buffer_->selection_position(&start, &end) && end > start) {
        char* sel = editor_buffer_->selection_text();
        const std::string selected = sel ? sel : "";
        std::free(sel);
        if (selected.find('\n') == std::string::npos) find_input_->value(selected.c_str());
    }
    if (!find_bar_shown_) {
        find_bar_shown_ = true;
        find_bar_->show();
        place_controls();
    }
    Fl_Input* field = replace ? replace_input_ : find_input_;
    field->take_focus();
    field->position(field->size(), 0);  // all of it selected: typing replaces it
    show_find_status("");
}

void MainWindow::hide_find_bar() {
    if (!find_bar_shown_) return;
    find_bar_shown_ = false;
    find_bar_->hide();
    const Rect e = layout_rect(main_layout(w(), h()), ID_EDITOR);
    editor_->resize(e.x, e.y, e.w, e.h);
    show_find_status("");
    editor_->take_focus();
    redraw();
}

bool MainWindow::find(bool forward) {
    const std::string needle = find_input_->value();
    if (needle.empty()) return false;
    int start = 0, end = 0;
    const bool selected = editor_buffer_->selection_position(&start, &end) && end > start;
    const int cursor = editor_->insert_position();
    const size_t from = static_cast<size_t>(forward ? (selected ? end : cursor) : (selected ? start : cursor));
    const std::optional<size_t> at = find_text(editor_text(), needle, from, forward, match_case_->value() != 0);
    if (!at) {
        show_find_status("\"" + needle + "\" not found");
        return false;
    }
    const int pos = static_cast<int>(*at);
    undo_.break_run();
    editor_buffer_->select(pos, pos + static_cast<int>(needle.size()));
    editor_->insert_position(pos + static_cast<int>(needle.size()));
    editor_->show_insert_position();
    show_find_status("");
    return true;
}

void MainWindow::replace_one() {
    const std::string needle = find_input_->value();
    if (needle.empty()) return;
    int start = 0, end = 0;
    if (editor_buffer_->selection_position(&start, &end) && end - start == static_cast<int>(needle.size())) {
        char* sel = editor_buffer_->selection_text();
        const std::string selected = sel ? sel : "";
        std::free(sel);
        if (find_all(selected, needle, match_case_->value() != 0).size() == 1) {
            undo_.break_run();
            const std::string replacement = replace_input_->value();
            editor_buffer_->replace(start, end, replacement.c_str());
            editor_buffer_->unselect();
            editor_->insert_position(start + static_cast<int>(replacement.size()));
            undo_.break_run();
        }
    }
    find(true);
}

void MainWindow::replace_everything() {
    const std::string needle = find_input_->value();
    if (needle.empty()) return;
    const std::string replacement = replace_input_->value();
    const std::vector<size_t> found = find_all(editor_text(), needle, match_case_->value() != 0);
    // One step of the undo history, the last match first so that the
    // places of the others hold.
    undo_.begin_compound();
    for (auto it = found.rbegin(); it != found.rend(); ++it) {
        const int pos = static_cast<int>(*it);
        editor_buffer_->replace(pos, pos + static_cast<int>(needle.size()), replacement.c_str());
    }
    undo_.end_compound();
    editor_buffer_->unselect();
    show_find_status(std::to_string(found.size()) + (found.size() == 1 ? " match replaced" : " matches replaced"));
}

void MainWindow::ask_go_to_line() {
    const int lines = editor_buffer_->count_lines(0, editor_buffer_->length()) + 1;
    const int cursor = editor_->insert_position();
    const std::string current = std::to_string(editor_buffer_->count_lines(0, cursor) + 1);
    fl_message_title("Go to Line");
    const std::string prompt = "Line (1 to " + std::to_string(lines) + "):";
    const char* answer = fl_input("%s", current.c_str(), prompt.c_str());
    editor_->take_focus();
    if (!answer) return;
    const int line = read_number_field(answer);
    if (line <= 0) return;
    go_to_place(std::min(line, lines), 0);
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

void MainWindow::show_frame(const std::string& caption) {
    if (caption == frame_text_) return;
    frame_text_ = caption;
    frame_caption_->copy_label(frame_text_.c_str());
    frame_caption_->redraw_label();
    redraw();
    // A new frame is a new picture: its rows start from none.
    if (!caption.empty()) progress_->value(0.0f);
}

int run_front_end(int argc, const char* const* argv) {
    if (!fltk_display_available()) {
        std::fprintf(stderr, "orvane-gui: cannot open the display; set DISPLAY to a running X server.\n");
        return 1;
    }
    const std::string settings_path = settings_file_path();
    MainWindow window(read_front_end_settings(settings_path));
    // Where it was left, or a size that suits the screen.
    Rect area;
    Fl::screen_work_area(area.x, area.y, area.w, area.h);
    const Rect place = initial_window_rect(window.front_end().window_settings(), area);
    window.resize(place.x, place.y, place.w, place.h);

    // Hooks for the window test: a copy of the log and of the window's
    // state written after every render.
    if (const char* copy = std::getenv("ORVANE_GUI_LOG_COPY"); copy && copy[0]) window.front_end().set_log_copy(copy);
    if (const char* state = std::getenv("ORVANE_GUI_STATE_COPY"); state && state[0]) window.set_state_copy(state);

    // The scene named on the command line.
    if (argc > 1 && argv[1] && argv[1][0]) window.open_named_scene(argv[1]);

    // The window's icon is the About box's picture (the window copies it).
    const Picture me = me_picture();
    const Fl_RGB_Image icon(me.rgb.data(), me.width, me.height, 3);
    window.icon(&icon);

    window.show();
    window.focus_editor();
    window.write_state_copy();
    while (window.shown()) Fl::wait();

    window.front_end().write_log_copy();
    write_front_end_settings(settings_path, window.front_end().window_settings());
    return 0;
}

}  // namespace orv
