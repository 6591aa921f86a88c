#pragma once
// The Orvane ray tracer as a library: a Renderer renders a scene file with
// the option words of the command line and hands back what the render said.
// The picture goes to the output file the words name, as with the program.
//
//     orvane::Renderer renderer;
//     orvane::RenderResult result = renderer.render({"+Iscene.orv", "+W320", "+H240", "+Oscene.png"});
//     if (result.status != 0) std::fputs(result.messages.c_str(), stderr);
//
// Settings that persist from render to render (the language version, the
// clock, the slab threshold, ...) live in the Renderer: a program keeps one.
// Renders on different Renderer objects may run at the same time on
// different threads.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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
};

// How a render ended and everything it said.
struct RenderResult {
    int status = 0;  // 0 normal end, 1 error, 2 user stop
    std::string messages;
    std::string standard_output;  // the statistics box in code page 437 bytes
    std::string standard_error;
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

private:
    struct Kept;
    std::unique_ptr<Kept> kept_;
};

}  // namespace orvane
