#include "frontend/about_box.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Text_Display.H>
#include <FL/fl_draw.H>

#include "frontend/build_info.h"
#include "frontend/scene_text.h"
#include "platform/fltk_canvas.h"

namespace orv {
namespace {
constexpr int PICTURE_LEFT = 20, PICTURE_TOP = 10;
constexpr double CELL_DELAY_SECONDS = 0.060;
}  // namespace

std::string about_text(const FrontEndSettings& settings) {
    std::string t;
    t += "Orvane " + std::string(build_version()) + " Linux GUI, build of " + std::string(build_date()) + "\r\n";
    t += "\r\n";
    t += "The Orvane ray tracer, by the Orvane developers.\r\n";
    t += "Desktop window on FLTK.\r\n";
    t += "\r\n";
    t += "Orvane site: " + settings.site_address + "\r\n";
    t += "Builder's home page: " + settings.home_page_address + "\r\n";
    t += "Mail: " + settings.mail_address + "\r\n";
    t += "\r\n";
    t += "This port is unofficial and unsupported.\r\n";
    return t;
}

Picture me_picture() {
    // A ball lit from the upper left over a floor fading to the horizon,
    // shaded with the tracer's own ambient, diffuse and highlight terms.
    Picture p;
    p.width = p.height = 96;
    p.rgb.resize(static_cast<size_t>(p.width * p.height * 3));
    const double lx = -0.5, ly = -0.6, lz = 0.62;  // unit light direction (screen y down)
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            // Pixel centres map onto -1 to 1: at width 96, x = 0 gives u = -0.9896 and x = 95
            // gives 0.9896.
            double u = (x + 0.5) / p.width * 2.0 - 1.0, v = (y + 0.5) / p.height * 2.0 - 1.0;
            double r, g, b;
            // 0.72 is the squared radius of the ball, so rr below 1 means inside it. Dividing u
            // and v by the radius makes nx*nx + ny*ny equal rr, and nz = sqrt(1 - rr) then
            // completes a normal of length one.
            const double rr = (u * u + v * v) / 0.72;
            if (rr < 1.0) {
                const double nx = u / std::sqrt(0.72), ny = v / std::sqrt(0.72), nz = std::sqrt(1.0 - rr);
                const double diffuse = std::max(0.0, nx * lx + ny * ly + nz * lz);
                const double hz = nz * 2.0 * (nx * lx + ny * ly + nz * lz) - lz;  // reflected light toward the eye
                // Without the max a negative hz would come out positive from the even power and
                // light the wrong side.
                const double highlight = std::pow(std::max(0.0, hz), 30.0);
                r = 0.1 + 0.8 * diffuse + highlight;
                g = 0.05 + 0.35 * diffuse + highlight;
                b = 0.02 + 0.1 * diffuse + highlight;
            } else {
                const double t = static_cast<double>(y) / p.height;
                r = 0.55 + 0.4 * t;
                g = 0.7 + 0.25 * t;
                b = 0.95;
            }
            uint8_t* px = &p.rgb[static_cast<size_t>((y * p.width + x) * 3)];
            // The terms can add up to more than 1, red to about 1.8 in the highlight, and a double
            // outside the range of uint8_t has no defined conversion, so clamp comes first.
            px[0] = static_cast<uint8_t>(std::clamp(r, 0.0, 1.0) * 255.0);
            px[1] = static_cast<uint8_t>(std::clamp(g, 0.0, 1.0) * 255.0);
            px[2] = static_cast<uint8_t>(std::clamp(b, 0.0, 1.0) * 255.0);
        }
    }
    return p;
}

AboutBox::AboutBox(const FrontEndSettings& settings)
    : Fl_Double_Window(dialog_x(332), dialog_y(128), "About the Orv 2.2 GUI"),
      text_buffer_(std::make_unique<Fl_Text_Buffer>()),
      random_(static_cast<unsigned>(std::time(nullptr))) {
    const Rect tr = dialog_rect(92, 9, 228, 87);
    text_ = new Fl_Text_Display(tr.x, tr.y, tr.w, tr.h);
    text_->buffer(text_buffer_.get());
    text_->textsize(12);
    text_->wrap_mode(Fl_Text_Display::WRAP_AT_BOUNDS, 0);
    const Rect ok = dialog_rect(180, 104, 50, 14);
    auto* button = new Fl_Button(ok.x, ok.y, ok.w, ok.h, "OK");
    button->labelsize(12);
    button->callback([](Fl_Widget*, void* self) { static_cast<AboutBox*>(self)->close_box(); }, this);
    end();
    set_modal();
    callback([](Fl_Widget*, void* self) { static_cast<AboutBox*>(self)->close_box(); }, this);

    // Drawn with AND onto the dialog's background, as the cells appear.
    picture_ = me_picture();
    const Rgb8 bg = fltk_background_colour();
    // AND leaves a channel only the bits the background has: with a background of 192, a white 255
    // becomes 192 and 127 becomes 64.
    for (size_t i = 0; i < picture_.rgb.size(); i += 3) {
        picture_.rgb[i] &= bg.r;
        picture_.rgb[i + 1] &= bg.g;
        picture_.rgb[i + 2] &= bg.b;
    }
    text_buffer_->text(without_carriage_returns(about_text(settings)).c_str());
}

AboutBox::~AboutBox() {
    Fl::remove_timeout(reveal_tick, this);
    // The members, text_buffer_ among them, are destroyed before the base class would delete the
    // children.
    clear();  // the text display goes before its buffer
}

void AboutBox::open(const FrontEndSettings& settings) {
    text_buffer_->text(without_carriage_returns(about_text(settings)).c_str());
    already_shown_ = false;
    reveal_ = CellReveal();
    // A reopened box may still have a tick waiting; left there, it would run a second chain beside
    // the new one.
    Fl::remove_timeout(reveal_tick, this);
    show();
    Fl::add_timeout(CELL_DELAY_SECONDS, reveal_tick, this);
}

void AboutBox::close_box() {
    Fl::remove_timeout(reveal_tick, this);
    hide();
}

void AboutBox::reveal_tick(void* self) {
    auto* box = static_cast<AboutBox*>(self);
    CellReveal::Cell cell{};
    if (box->reveal_.next([box] { return static_cast<int>(box->random_() & 0x7FFF); }, cell)) {
        box->damage(FL_DAMAGE_ALL);
        Fl::repeat_timeout(CELL_DELAY_SECONDS, reveal_tick, self);
    } else {
        box->already_shown_ = true;
    }
}

void AboutBox::draw() {
    Fl_Double_Window::draw();
    const int cw = picture_.width / 8, ch = picture_.height / 8;
    for (int c = 0; c < 8; ++c) {
        for (int r = 0; r < 8; ++r) {
            if (!already_shown_ && !reveal_.shown(c, r)) continue;
            // For c = 2 and r = 1 the cell starts at byte (12 * 96 + 24) * 3 = 3528; the last
            // argument below, 288, steps by a whole picture row rather than a cell row.
            const uint8_t* src = &picture_.rgb[static_cast<size_t>(((r * ch) * picture_.width + c * cw) * 3)];
            fl_draw_image(src, PICTURE_LEFT + c * cw, PICTURE_TOP + r * ch, cw, ch, 3, picture_.width * 3);
        }
    }
}

}  // namespace orv
