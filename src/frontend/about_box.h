#pragma once
// Dialog 2, the About box: its text, and the picture "me" revealed cell by
// cell the first time the box is painted after it opens.
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <FL/Fl_Double_Window.H>

#include "frontend/settings_file.h"
#include "frontend/window_logic.h"

class Fl_Text_Buffer;
class Fl_Text_Display;

namespace orv {

// The About text: build line, credits, addresses and the notice that this
// port is unofficial.
std::string about_text(const FrontEndSettings& settings);

// The picture "me": a small shaded ball, RGB bytes, row by row.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};
Picture me_picture();

class AboutBox : public Fl_Double_Window {
public:
    explicit AboutBox(const FrontEndSettings& settings);
    ~AboutBox() override;
    // Opens the box with its text and starts the reveal anew.
    void open(const FrontEndSettings& settings);

protected:
    void draw() override;

private:
    static void reveal_tick(void* self);
    void close_box();

    std::unique_ptr<Fl_Text_Buffer> text_buffer_;
    Fl_Text_Display* text_ = nullptr;
    Picture picture_;  // already combined with the background (AND)
    CellReveal reveal_;
    bool already_shown_ = false;
    std::minstd_rand random_;
};

}  // namespace orv
