#pragma once
// The Orvane ray tracer as a library: a Renderer renders a scene, given as
// a file or as text, with the option words of the command line or with
// settings made in code, and hands what the render says to a host
// (orvane/host.h) or to callbacks and a result. The picture goes to the
// output file the options name, as with the program.
//
//     orvane::Renderer renderer;
//     orvane::RenderResult result = renderer.render({"+Iscene.orv", "+W320", "+H240", "+Oscene.png"});
//     if (result.status != 0) std::fputs(result.messages.c_str(), stderr);
//
//     orvane::RenderSettings settings;  // the same made in code, the scene as text
//     settings.scene_text = orvane::SceneText{"box.orv", "scenes", "camera { ... } box { ... }"};
//     settings.output_file = "box.png";
//     settings.width = 320;
//     settings.height = 240;
//     result = renderer.render_with(settings);
//
// Settings that persist from render to render (the language version, the
// clock, the slab threshold, ...) live in the Renderer: a program keeps one.
// Renders on different Renderer objects may run at the same time on
// different threads.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvane/host.h"

namespace orvane {

// Where a render's text goes while it is made; any may be left empty.
struct RenderCallbacks {
    std::function<void(std::string_view)> message;          // the message log
    std::function<void(std::string_view)> standard_output;  // options line, warnings, statistics
    std::function<void(std::string_view)> standard_error;   // parse errors, progress dots
    // Rows of the picture done (the rows above and including the one just
    // finished), of the last row.
    std::function<void(int rows_done, int last_row)> progress;
    // Polled while the render runs; true ends it as a user stop.
    std::function<bool()> stop_requested;
    // A frame of a sequence starts; progress then counts its rows.
    std::function<void(const FrameStart& frame)> frame_started;
};

// How a render ended and everything it said.
struct RenderResult {
    int status = 0;  // 0 normal end, 1 error, 2 user stop
    std::string messages;
    std::string standard_output;  // the statistics box in code page 437 bytes
    std::string standard_error;
};

// A scene given as text: its name stands for a file name in messages (and
// the options line), and its include files are looked for in its folder
// first, then as those of a scene file are (by the name written, then along
// the library paths). Read from the text, the scene gives the same picture
// and the same messages as from a file of that name.
struct SceneText {
    std::string name;
    std::string folder;
    std::string text;
};

// A render made in code, each field an option of the command line; what is
// left unset keeps the value of the defaults, orvane.def and ORVANEOPT, as
// an option not written does.
struct RenderSettings {
    std::vector<std::string> library_paths;  // "+L", in order
    std::optional<std::string> scene_file;   // "+I"
    std::optional<SceneText> scene_text;     // the scene itself (the file is then not read)
    std::optional<std::string> output_file;  // "+O"
    std::optional<int> width, height;        // "+W", "+H"
    std::optional<bool> preview;             // "+D" or "-D"
    std::optional<char> output_format;       // "+F" with this letter
    // A sequence of frames: the first and last frame number ("+KFI",
    // "+KFF"; either makes a sequence), the clock at each ("+KI", "+KF"),
    // and the frames this render makes of it ("+SF", "+EF"). Each frame's
    // file is the output name with its number; the host hears of each
    // frame as it starts (Host::frame_started).
    std::optional<int> first_frame, last_frame;
    std::optional<double> first_frame_clock, last_frame_clock;
    std::optional<int> first_frame_rendered, last_frame_rendered;
    std::vector<std::string> option_words;   // any other option words, read last
};

class Renderer {
public:
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // One render with these option words ("+Iscene.orv", "+W320", ...; a
    // word without a sign names an option file).
    RenderResult render(const std::vector<std::string>& option_words, const RenderCallbacks& callbacks = {});
    // The same with the text going to a host; returns the status (0 normal
    // end, 1 error, 2 user stop). The command-line program is this with its
    // arguments and orvane::make_console_host().
    int render(const std::vector<std::string>& option_words, Host& host);
    // A render made in code, or with a scene given as text.
    int render_with(const RenderSettings& settings, Host& host);
    RenderResult render_with(const RenderSettings& settings, const RenderCallbacks& callbacks = {});

private:
    struct Kept;
    std::unique_ptr<Kept> kept_;
};

}  // namespace orvane
