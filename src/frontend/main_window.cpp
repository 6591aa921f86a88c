#include "frontend/main_window.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Int_Input.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Native_File_Chooser.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Text_Editor.H>
#include <FL/fl_ask.H>

#include "frontend/about_box.h"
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
    static_cast<MainWindow*>(w->window())->command(static_cast<int>(reinterpret_cast<intptr_t>(id)));
}

void* id_data(int id) { return reinterpret_cast<void*>(static_cast<intptr_t>(id)); }

// The file dialogs start in the folder the program was started in.
void start_in_current_folder(Fl_Native_File_Chooser& chooser) {
    std::error_code ec;
    const std::string folder = std::filesystem::current_path(ec).string();
    if (!ec) chooser.directory(folder.c_str());
}

// Menu 1000. The accelerator hints are text only.
const Fl_Menu_Item MENU_1000[] = {
    {"&File", 0, nullptr, nullptr, FL_SUBMENU, 0, 0, 0, 0},
    {"&Open...\tCtrl-O", 0, run_command, id_data(CMD_OPEN), 0, 0, 0, 0, 0},
    {"&Save As...\tCtrl-S", 0, run_command, id_data(CMD_SAVE_AS), FL_MENU_DIVIDER, 0, 0, 0, 0},
    {"E&xit\tAlt-F4", 0, run_command, id_data(CMD_EXIT), 0, 0, 0, 0, 0},
    {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0},
    {"&Render", 0, run_command, id_data(CMD_RENDER), 0, 0, 0, 0, 0},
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

}  // namespace

MainWindow::MainWindow(FrontEndSettings settings)
    : Fl_Double_Window(main_window_width(), main_window_height(), MAIN_CAPTION),
      front_(*this, std::move(settings)),
      reporter_([](const std::string& text) {
          fl_message_title("error");
          fl_message_icon()->label("!");
          return fl_choice("%s", "No", "Yes", nullptr, without_carriage_returns(text).c_str()) == 1;
      }),
      editor_buffer_(std::make_unique<Fl_Text_Buffer>()),
      log_buffer_(std::make_unique<Fl_Text_Buffer>()) {
    build_controls();
    end();
    callback([](Fl_Widget* w, void*) {
        // Escape in a dialog is not a way to close it.
        if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
        static_cast<MainWindow*>(w)->close_window();
    });
}

MainWindow::~MainWindow() {
    about_.reset();
    clear();  // the text displays go before their buffers
}

void MainWindow::build_controls() {
    menu_ = new Fl_Menu_Bar(0, 0, w(), MENU_BAR_HEIGHT);
    menu_->copy(MENU_1000);
    menu_->textsize(FONT_SIZE);

    const FrontEndSettings& s = front_.settings();
    for (const DialogControl& c : main_dialog_controls()) {
        const Rect r = window_rect(c);
        switch (c.kind) {
            case ControlKind::PushButton: {
                auto* b = new Fl_Button(r.x, r.y, r.w, r.h, c.text);
                b->labelsize(FONT_SIZE);
                b->callback(run_command, id_data(c.id));
                break;
            }
            case ControlKind::Label: {
                auto* l = new Fl_Box(r.x, r.y, r.w, r.h, c.text);
                l->labelsize(LABEL_FONT_SIZE);
                l->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_TOP);
                break;
            }
            case ControlKind::Editor:
                editor_ = new Fl_Text_Editor(r.x, r.y, r.w, r.h);
                editor_->buffer(editor_buffer_.get());
                editor_->textfont(FL_COURIER);
                editor_->textsize(FONT_SIZE);
                break;
            case ControlKind::LogBox:
                log_ = new Fl_Text_Display(r.x, r.y, r.w, r.h);
                log_->buffer(log_buffer_.get());
                log_->textfont(FL_COURIER);
                log_->textsize(FONT_SIZE);
                break;
            case ControlKind::PreviewFrame:
                preview_ = new PreviewCanvas(r.x, r.y, r.w, r.h, fltk_background_colour(), true);
                break;
            case ControlKind::NumberField: {
                auto* f = new Fl_Int_Input(r.x, r.y, r.w, r.h);
                f->textsize(FONT_SIZE);
                // Takes effect when the field loses focus.
                f->when(FL_WHEN_RELEASE_ALWAYS);
                f->callback(field_changed, this);
                f->value(std::to_string(c.id == ID_WIDTH ? s.xres : s.yres).c_str());
                (c.id == ID_WIDTH ? width_ : height_) = f;
                break;
            }
            case ControlKind::TextField:
                render_to_ = new Fl_Input(r.x, r.y, r.w, r.h);
                render_to_->textsize(FONT_SIZE);
                render_to_->when(FL_WHEN_RELEASE_ALWAYS);
                render_to_->callback(field_changed, this);
                render_to_->value(s.render_to.c_str());
                break;
            case ControlKind::CheckBox:
                hq_ = new Fl_Check_Button(r.x, r.y, r.w, r.h, c.text);
                hq_->labelsize(FONT_SIZE);
                hq_->value(s.hq != 0);
                hq_->callback(run_command, id_data(c.id));
                break;
        }
    }
}

void MainWindow::field_changed(Fl_Widget* w, void* self) {
    auto* win = static_cast<MainWindow*>(self);
    FrontEndSettings& s = win->front_.settings();
    if (w == win->width_) s.xres = read_number_field(win->width_->value());
    if (w == win->height_) s.yres = read_number_field(win->height_->value());
    if (w == win->render_to_) s.render_to = std::string(win->render_to_->value()).substr(0, RENDER_TO_LIMIT);
}

void MainWindow::command(int id) {
    FrontEndSettings& s = front_.settings();
    switch (id) {
        case ID_DONE:
        case CMD_EXIT: close_window(); break;
        case ID_HELP:
        case CMD_HOW_TO: open_target(find_document("orvx.html")); break;
        case ID_RENDER_BUTTON:
        case CMD_RENDER: front_.render(); break;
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
        case CMD_SAVE_AS:
            if (!front_.allowed("Save As")) break;
            if (!save_scene_as()) reporter_.warn("File is not saved");
            break;
        case CMD_SITE: open_target(s.site_address); break;
        case CMD_LANGUAGE: open_target(find_document("orvane.txt")); break;
        default: break;
    }
}

bool MainWindow::load_scene(const std::string& path) {
    std::optional<std::string> text = load_scene_file(path);
    if (!text) return false;
    editor_buffer_->text(without_carriage_returns(*text).c_str());
    front_.set_scene_path(path);
    return true;
}

void MainWindow::open_scene() {
    if (!front_.allowed("Open")) return;
    Fl_Native_File_Chooser chooser(Fl_Native_File_Chooser::BROWSE_FILE);
    chooser.filter(SCENE_FILTERS);
    chooser.filter_value(1);
    start_in_current_folder(chooser);
    if (chooser.show() != 0 || !chooser.filename() || !chooser.filename()[0]) return;
    load_scene(chooser.filename());
}

bool MainWindow::save_scene_as() {
    std::string text;
    if (char* t = editor_buffer_->text()) {
        text = t;
        std::free(t);
    }
    if (text.empty()) return false;
    Fl_Native_File_Chooser chooser(Fl_Native_File_Chooser::BROWSE_SAVE_FILE);
    chooser.title("Save Orv scene");
    chooser.filter(SCENE_FILTERS);
    chooser.filter_value(1);
    chooser.options(Fl_Native_File_Chooser::SAVEAS_CONFIRM);
    start_in_current_folder(chooser);
    if (chooser.show() != 0 || !chooser.filename() || !chooser.filename()[0]) return false;
    return save_scene_file(save_as_name(chooser.filename()), text);
}

void MainWindow::close_window() {
    if (!front_.allowed("closing the window")) return;
    if (about_) about_->hide();
    hide();
}

void MainWindow::open_target(const std::string& target) {
    if (!opener_.open(target)) front_.log_message("Cannot start xdg-open for " + target + "\n");
}

void MainWindow::show_log(const std::string& text) {
    log_buffer_->text(without_carriage_returns(text).c_str());
    // The newest messages in view.
    log_->insert_position(log_buffer_->length());
    log_->show_insert_position();
}

void MainWindow::process_events() { Fl::check(); }

Rect MainWindow::preview_control() const { return {preview_->x(), preview_->y(), preview_->w(), preview_->h()}; }

void MainWindow::clear_preview() { preview_->clear(); }

void MainWindow::plot_preview(int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    preview_->set_pixel(x - preview_->x(), y - preview_->y(), r, g, b);
}

void MainWindow::finish_preview() { preview_->show_now(); }

int run_front_end(int argc, const char* const* argv) {
    (void)argc;
    (void)argv;  // the command line is not used
    if (!fltk_display_available()) {
        std::fprintf(stderr, "orvane-gui: cannot open the display; set DISPLAY to a running X server.\n");
        return 1;
    }
    const std::string settings_path = settings_file_path();
    MainWindow window(read_front_end_settings(settings_path));

    // Hooks for the window test: a scene loaded at start-up, and a copy of
    // the log written after every render and at the end.
    if (const char* scene = std::getenv("ORVANE_GUI_SCENE"); scene && scene[0]) window.load_scene(scene);
    if (const char* copy = std::getenv("ORVANE_GUI_LOG_COPY"); copy && copy[0]) window.front_end().set_log_copy(copy);

    // The window's icon is the About box's picture (the window copies it).
    const Picture me = me_picture();
    const Fl_RGB_Image icon(me.rgb.data(), me.width, me.height, 3);
    window.icon(&icon);

    window.show();
    while (window.shown()) Fl::wait();

    window.front_end().write_log_copy();
    write_front_end_settings(settings_path, window.front_end().settings());
    return 0;
}

}  // namespace orv
