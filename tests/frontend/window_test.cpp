// The desktop window end to end: a real orvane-gui under a private Xvfb,
// driven from the keyboard with xdotool; the pictures, the files and the
// window's state (a hook file written after every render) read back.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "frontend/window_logic.h"
#include "frontend/x_session.h"
#include "platform/fltk_canvas.h"

namespace orv {
namespace {

using namespace std::chrono_literals;
using testing::read_file;
using testing::run_capture;
using testing::SpawnOptions;
using testing::TempDir;
using testing::write_file;
using testing::XServer;
using testing::XwdImage;
using Colour8 = std::array<uint8_t, 3>;

constexpr int XRES = 64, YRES = 48;
constexpr Colour8 RED{255, 0, 0};
constexpr Colour8 GREEN{0, 255, 0};
constexpr Colour8 BLUE{0, 0, 255};
constexpr Colour8 WINDOW_GREY{192, 192, 192};  // FLTK's background

// A red sphere of radius 1 three units ahead of the default camera, on a
// blue background, lit by its ambient light alone: the middle of the
// picture is red (1 x 255), the corners blue.
constexpr const char* BALL_SCENE =
    "background { colour rgb <0, 0, 1> }\n"
    "sphere { <0, 0, 3>, 1 pigment { colour red 1 } finish { ambient 1 diffuse 0 } }\n";
// Typed into the editor: a green sphere in front of the red one.
constexpr const char* GREEN_BALL = "sphere { <0, 0, 2>, 1 pigment { colour green 1 } finish { ambient 1 diffuse 0 } }";

std::string describe(Colour8 c) {
    std::ostringstream s;
    s << int(c[0]) << "," << int(c[1]) << "," << int(c[2]);
    return s.str();
}

// Pixel (x, y) of a top-left Targa file of XRES columns, as RGB.
Colour8 targa_pixel(const std::string& file, int x, int y) {
    const size_t at = 18 + (static_cast<size_t>(y) * XRES + static_cast<size_t>(x)) * 3;
    if (file.size() < at + 3) return {1, 2, 3};
    return {uint8_t(file[at + 2]), uint8_t(file[at + 1]), uint8_t(file[at])};
}

std::map<std::string, std::string> parse_state(const std::string& text) {
    std::map<std::string, std::string> state;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos) state[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return state;
}

// One orvane-gui under its own X server, with its settings, its scene
// folder and its hook files in a temporary folder.
class WindowSession : public ::testing::Test {
protected:
    void SetUp() override {
        if (!x_.ok()) GTEST_SKIP() << "No X server for the window test: " << x_.reason();
        for (const char* program : {"xdotool", "xwd"})
            if (!testing::on_path(program))
                GTEST_SKIP() << "No " << program << " for the window test (packages xdotool and x11-apps)";
        env_.env = {{"DISPLAY", x_.display()}};
        std::filesystem::create_directories(dir_.file("config/orvane"));
        std::filesystem::create_directories(dir_.file("data"));  // the file dialog's "recently used" list
        set_image_size(XRES, YRES);
    }
    void TearDown() override { testing::stop_child(pid_); }

    void set_image_size(int w, int h) {
        write_file(dir_.file("config/orvane/orvXgui.ini"), "[options]\nxres=" + std::to_string(w) + "\nyres=" +
                                                               std::to_string(h) + "\nhq=0\nrender_to=" +
                                                               dir_.file("out.tga") + "\n");
    }

    // Starts the window with a scene given on the command line.
    void start(const std::string& scene) {
        SpawnOptions gui;
        gui.cwd = dir_.path().string();
        gui.env = {{"DISPLAY", x_.display()},
                   {"HOME", dir_.path().string()},
                   {"XDG_CONFIG_HOME", dir_.file("config")},
                   {"XDG_DATA_HOME", dir_.file("data")},
                   {"ORVANE_GUI_LOG_COPY", dir_.file("log.txt")},
                   {"ORVANE_GUI_STATE_COPY", dir_.file("state.txt")}};
        for (const auto& [name, value] : extra_env_) gui.env[name] = value;
        pid_ = testing::spawn({ORVANE_GUI_BINARY, scene}, gui);
        ASSERT_GT(pid_, 0);
        window_ = find_window(" - Orvane 2\\.2 Linux GUI", 30s);
        if (window_.empty()) {
            const std::optional<int> ended = testing::wait_for(pid_, 0ms);
            if (ended) pid_ = -1;
            FAIL() << "orvane-gui did not show its window"
                   << (ended ? " and ended with status " + std::to_string(*ended) : std::string(" in time"));
        }
    }

    std::string find_window(const std::string& name, std::chrono::milliseconds limit) {
        for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
            if (auto out = run_capture({"xdotool", "search", "--onlyvisible", "--name", name}, env_,
                                       dir_.file("search.txt"));
                out && !out->empty())
                return out->substr(0, out->find('\n'));
            std::this_thread::sleep_for(50ms);
        }
        return {};
    }

    bool xdotool(std::vector<std::string> words) {
        words.insert(words.begin(), "xdotool");
        return run_capture(words, env_, dir_.file("xdotool.txt")).has_value();
    }
    bool keys(const std::string& key) { return xdotool({"key", "--clearmodifiers", key}); }
    bool type(const std::string& text) { return xdotool({"type", "--delay", "2", text}); }
    // Line by line: xdotool types a line feed as a key the editor ignores.
    bool type_lines(const std::string& text) {
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            if (!type(line) || !keys("Return")) return false;
        return true;
    }

    std::string title() {
        auto out = run_capture({"xdotool", "getwindowname", window_}, env_, dir_.file("name.txt"));
        return out ? out->substr(0, out->find('\n')) : std::string();
    }
    bool wait_for_title(const std::string& want, std::chrono::milliseconds limit = 10s) {
        for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
            if (title() == want) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    // The window's state once that many renders have ended.
    std::map<std::string, std::string> wait_for_render(int count, std::chrono::milliseconds limit = 60s) {
        std::map<std::string, std::string> state;
        for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
            state = parse_state(read_file(dir_.file("state.txt")));
            if (state.count("renders") && std::stoi(state["renders"]) >= count) return state;
            std::this_thread::sleep_for(50ms);
        }
        ADD_FAILURE() << "render " << count << " did not end";
        return state;
    }

    std::optional<XwdImage> screenshot() {
        auto shot = run_capture({"xwd", "-silent", "-id", window_}, env_, dir_.file("shot.xwd"));
        return shot ? testing::read_xwd(*shot) : std::nullopt;
    }

    // The picture's corners and middle on the screen, in the box where the
    // preview draws the picture, and the window's grey just outside it.
    // Retried for a while: the screen may lag the state file a little.
    void expect_preview(Rect preview, CanvasBox box, Colour8 middle, const std::string& what) {
        struct Point {
            const char* name;
            int x, y;
            Colour8 colour;
        };
        std::vector<Point> points = {
            {"top left", box.x + 1, box.y + 1, BLUE},
            {"bottom right", box.x + box.w - 2, box.y + box.h - 2, BLUE},
            {"middle", box.x + box.w / 2, box.y + box.h / 2, middle},
        };
        // The window's grey beside the picture, where the fit leaves room
        // inside the preview's frame.
        const int inside = PreviewCanvas::FRAME_WIDTH;
        if (box.x - 1 >= preview.x + inside) points.push_back({"left of the picture", box.x - 1, box.y + box.h / 2, WINDOW_GREY});
        if (box.y - 1 >= preview.y + inside) points.push_back({"above the picture", box.x + box.w / 2, box.y - 1, WINDOW_GREY});
        if (points.size() == 3) ADD_FAILURE() << what << ": the picture fills the preview both ways";
        std::vector<std::string> wrong;
        for (auto end = std::chrono::steady_clock::now() + 10s;;) {
            wrong.clear();
            const std::optional<XwdImage> image = screenshot();
            if (!image) wrong.push_back("no screenshot");
            for (const Point& p : points) {
                if (!image) break;
                if (p.x < 0 || p.y < 0 || p.x >= image->width || p.y >= image->height) {
                    wrong.push_back(std::string(p.name) + " is outside the window");
                    continue;
                }
                const Colour8 got = image->at(p.x, p.y);
                if (got != p.colour)
                    wrong.push_back(std::string(p.name) + " at " + std::to_string(p.x) + "," + std::to_string(p.y) +
                                    " is " + describe(got) + ", not " + describe(p.colour));
            }
            if (wrong.empty() || std::chrono::steady_clock::now() >= end) break;
            std::this_thread::sleep_for(100ms);
        }
        for (const std::string& w : wrong) ADD_FAILURE() << what << ": " << w;
    }

    // The window's layout at the size it has (written to the state file
    // when it is shown and after each render).
    MainLayout window_layout() {
        std::map<std::string, std::string> state;
        for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;) {
            state = parse_state(read_file(dir_.file("state.txt")));
            if (state.count("window")) break;
            std::this_thread::sleep_for(50ms);
        }
        int x = 0, y = 0, w = 0, h = 0;
        if (state.count("window")) std::sscanf(state["window"].c_str(), "%d,%d,%d,%d", &x, &y, &w, &h);
        EXPECT_GT(w, 0) << "the window's size is not in the state file";
        return main_layout(w, h);
    }

    static CanvasBox picture_box(const std::map<std::string, std::string>& state) {
        CanvasBox b;
        const auto it = state.find("picture");
        if (it != state.end()) std::sscanf(it->second.c_str(), "%d,%d,%d,%d", &b.x, &b.y, &b.w, &b.h);
        return b;
    }

    // The window's state once the test's condition holds on it.
    std::map<std::string, std::string> wait_for_state(const std::function<bool(std::map<std::string, std::string>&)>& ok,
                                                      const std::string& what, std::chrono::milliseconds limit = 10s) {
        std::map<std::string, std::string> state;
        for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
            state = parse_state(read_file(dir_.file("state.txt")));
            if (ok(state)) return state;
            std::this_thread::sleep_for(50ms);
        }
        ADD_FAILURE() << "the window's state never showed " << what;
        return state;
    }

    // Closes the window with nothing unsaved and waits for the program to end.
    void close_and_wait() {
        ASSERT_TRUE(keys("alt+F4"));
        const std::optional<int> status = testing::wait_for(pid_, 10s);
        ASSERT_TRUE(status) << "orvane-gui did not end";
        pid_ = -1;
        EXPECT_EQ(*status, 0);
    }

    std::map<std::string, std::string> extra_env_;
    XServer x_;
    TempDir dir_;
    SpawnOptions env_;
    pid_t pid_ = -1;
    std::string window_;
};

constexpr const char* CAPTION = " - Orvane 2.2 Linux GUI unofficial build";

TEST_F(WindowSession, RenderAsksToSaveTheEditedSceneAndRendersWhatTheEditorShows) {
    write_file(dir_.file("scene.orv"), BALL_SCENE);
    ASSERT_NO_FATAL_FAILURE(start(dir_.file("scene.orv")));
    EXPECT_EQ(title(), std::string("scene.orv") + CAPTION);

    // A green ball typed at the end of the scene; the title marks the change.
    ASSERT_TRUE(keys("ctrl+End"));
    ASSERT_TRUE(type(GREEN_BALL));
    EXPECT_TRUE(wait_for_title(std::string("*scene.orv") + CAPTION)) << title();

    // F5 asks; Return takes the default answer, Save.
    ASSERT_TRUE(keys("F5"));
    ASSERT_FALSE(find_window("^Render$", 10s).empty()) << "no save question";
    ASSERT_TRUE(keys("Return"));
    std::map<std::string, std::string> state = wait_for_render(1);
    EXPECT_EQ(state["status"], "0") << read_file(dir_.file("log.txt"));
    EXPECT_EQ(state["title"], std::string("scene.orv") + CAPTION);
    EXPECT_EQ(read_file(dir_.file("scene.orv")), std::string(BALL_SCENE) + GREEN_BALL);

    // The file and the preview show the green ball in the middle.
    const std::string picture = read_file(dir_.file("out.tga"));
    ASSERT_EQ(picture.size(), 18u + XRES * YRES * 3u);
    EXPECT_EQ(targa_pixel(picture, XRES / 2, YRES / 2), GREEN);
    EXPECT_EQ(targa_pixel(picture, 0, 0), BLUE);
    const CanvasBox box = picture_box(state);
    // 64 x 48 fits the preview less its frame by width or by height.
    const Rect preview = layout_rect(window_layout(), ID_PREVIEW);
    const int f = PreviewCanvas::FRAME_WIDTH;
    const CanvasBox fitted = fit_picture({preview.x + f, preview.y + f, preview.w - 2 * f, preview.h - 2 * f}, XRES, YRES);
    EXPECT_EQ(box.w, fitted.w);
    EXPECT_EQ(box.h, fitted.h);
    EXPECT_TRUE(box.w == preview.w - 2 * f || box.h == preview.h - 2 * f);
    expect_preview(preview, box, GREEN, "after the edited render");

    // Save As makes the new file the scene: an edit saved with Ctrl+S goes
    // to it, and F5 renders it without a question.
    ASSERT_TRUE(keys("ctrl+shift+s"));
    ASSERT_FALSE(find_window("Save Orv scene", 15s).empty()) << "no save dialog";
    ASSERT_TRUE(keys("ctrl+a"));
    ASSERT_TRUE(type("copy.orv"));
    ASSERT_TRUE(keys("Return"));
    ASSERT_TRUE(wait_for_title(std::string("copy.orv") + CAPTION)) << title();
    ASSERT_TRUE(keys("ctrl+End"));
    ASSERT_TRUE(keys("Return"));
    ASSERT_TRUE(type("background { colour rgb <1, 1, 1> }"));
    ASSERT_TRUE(keys("ctrl+s"));
    ASSERT_TRUE(wait_for_title(std::string("copy.orv") + CAPTION)) << title();
    ASSERT_TRUE(keys("F5"));
    state = wait_for_render(2);
    EXPECT_EQ(state["status"], "0");
    EXPECT_EQ(state["scene"], dir_.file("copy.orv"));
    EXPECT_EQ(read_file(dir_.file("scene.orv")), std::string(BALL_SCENE) + GREEN_BALL);
    const std::string log = read_file(dir_.file("log.txt"));
    EXPECT_NE(log.find("copy.orv statistics"), std::string::npos) << log;
    EXPECT_EQ(targa_pixel(read_file(dir_.file("out.tga")), 0, 0), (Colour8{255, 255, 255}));

    // Closing with unsaved changes asks first: Escape keeps the window,
    // Return saves and closes it.
    ASSERT_TRUE(type("// last"));
    ASSERT_TRUE(wait_for_title(std::string("*copy.orv") + CAPTION)) << title();
    ASSERT_TRUE(keys("alt+F4"));
    ASSERT_FALSE(find_window("^Unsaved changes$", 10s).empty()) << "no question before closing";
    ASSERT_TRUE(keys("Escape"));
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(testing::wait_for(pid_, 0ms)) << "the window closed on Cancel";
    ASSERT_TRUE(keys("alt+F4"));
    ASSERT_FALSE(find_window("^Unsaved changes$", 10s).empty()) << "no question before closing";
    ASSERT_TRUE(keys("Return"));
    const std::optional<int> status = testing::wait_for(pid_, 10s);
    ASSERT_TRUE(status) << "orvane-gui did not end";
    pid_ = -1;
    EXPECT_EQ(*status, 0);
    const std::string saved = read_file(dir_.file("copy.orv"));
    EXPECT_EQ(saved.substr(saved.size() - 7), "// last");
}

TEST_F(WindowSession, SceneErrorPutsTheCursorOnItsLineAndThePreviewFollowsTheWindowSize) {
    write_file(dir_.file("bad.orv"), "background { colour rgb <0, 0, 1> }\nsphere {\n  <0, 0, 3>, 1 oops\n}\n");
    ASSERT_NO_FATAL_FAILURE(start(dir_.file("bad.orv")));
    ASSERT_TRUE(keys("ctrl+r"));  // the file is as the editor shows it: no question
    std::map<std::string, std::string> state = wait_for_render(1);
    EXPECT_EQ(state["status"], "1");
    EXPECT_EQ(state["cursor_line"], "3") << read_file(dir_.file("log.txt"));
    EXPECT_EQ(state["cursor_column"], "16") << "at \"oops\"";
    EXPECT_EQ(state["error_line"], "3");

    // Clicking the log's error line brings the cursor back to it. The log
    // shows its newest lines; the header is one of the lines in view.
    ASSERT_TRUE(keys("ctrl+Home"));
    const MainLayout layout = window_layout();
    const Rect log = layout_rect(layout, ID_LOG);
    bool clicked = false;
    for (int y = log.y + 8; y < log.y + log.h - 8 && !clicked; y += 6) {
        ASSERT_TRUE(xdotool({"mousemove", "--window", window_, std::to_string(log.x + 60), std::to_string(y),
                             "click", "1"}));
        for (auto end = std::chrono::steady_clock::now() + 300ms; !clicked && std::chrono::steady_clock::now() < end;) {
            std::map<std::string, std::string> s = parse_state(read_file(dir_.file("state.txt")));
            clicked = s["error_clicks"] == "1" && s["cursor_line"] == "3";
            if (!clicked) std::this_thread::sleep_for(20ms);
        }
    }
    EXPECT_TRUE(clicked) << "no click on the log's error line moved the cursor";

    // Typing on the marked line takes the mark away.
    ASSERT_TRUE(keys("End"));
    ASSERT_TRUE(type(" "));
    wait_for_state([](auto& s) { return s["error_line"] == "0"; }, "the error mark gone after an edit of its line");

    // Mended in the file and in the editor alike, then rendered without a
    // question: the mark is gone, the picture is shown, nothing is unsaved.
    write_file(dir_.file("bad.orv"), BALL_SCENE);
    ASSERT_TRUE(keys("ctrl+a"));
    ASSERT_TRUE(keys("Delete"));
    ASSERT_TRUE(type_lines(BALL_SCENE));
    // A new width typed into its field is used by F5 pressed in the field.
    const int narrow = XRES / 2;
    const Rect field = layout_rect(layout, ID_WIDTH);
    ASSERT_TRUE(xdotool({"mousemove", "--window", window_, std::to_string(field.x + field.w / 2),
                         std::to_string(field.y + field.h / 2), "click", "1"}));
    ASSERT_TRUE(keys("ctrl+a"));
    ASSERT_TRUE(type(std::to_string(narrow)));
    ASSERT_TRUE(keys("F5"));
    state = wait_for_render(2);
    EXPECT_EQ(state["status"], "0") << read_file(dir_.file("log.txt"));
    EXPECT_EQ(state["error_line"], "0");
    EXPECT_EQ(read_file(dir_.file("out.tga")).size(), 18u + narrow * YRES * 3u);
    EXPECT_EQ(state["title"], std::string("bad.orv") + CAPTION);

    // A larger window: the preview grows and the picture keeps its shape,
    // fitted to the preview by height.
    const int width = 780, height = 560;
    // Moved to the corner first: a screenshot needs the whole window on the screen.
    ASSERT_TRUE(xdotool({"windowmove", window_, "0", "0"}));
    ASSERT_TRUE(xdotool({"windowsize", window_, std::to_string(width), std::to_string(height)}));
    std::optional<XwdImage> image;
    for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;) {
        image = screenshot();
        if (image && image->width == width && image->height == height) break;
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(image && image->width == width && image->height == height) << "the window was not resized";
    const Rect preview = layout_rect(main_layout(width, height), ID_PREVIEW);
    const int f = PreviewCanvas::FRAME_WIDTH;
    const CanvasBox box = fit_picture({preview.x + f, preview.y + f, preview.w - 2 * f, preview.h - 2 * f}, narrow, YRES);
    EXPECT_GT(box.h, main_control_rect(ID_PREVIEW).h);
    expect_preview(preview, box, RED, "after the resize");

    // Closed without a question (nothing is unsaved), the typed width is
    // written back to the settings.
    ASSERT_TRUE(keys("alt+F4"));
    const std::optional<int> status = testing::wait_for(pid_, 10s);
    ASSERT_TRUE(status) << "orvane-gui did not end";
    pid_ = -1;
    EXPECT_EQ(*status, 0);
    const std::string ini = read_file(dir_.file("config/orvane/orvXgui.ini"));
    EXPECT_NE(ini.find("xres=" + std::to_string(narrow) + "\n"), std::string::npos) << ini;
}

TEST_F(WindowSession, EscapeStopsALongRenderAndLeavesAContinuableFile) {
    // Many spheres and a large picture: a render that takes seconds.
    std::string scene = "background { colour rgb <0, 0, 1> }\n";
    for (int i = 0; i < 200; ++i)
        scene += "sphere { <" + std::to_string(i % 20 - 10) + ", " + std::to_string(i / 20 - 5) +
                 ", 20>, 0.4 pigment { colour red 1 } }\n";
    write_file(dir_.file("long.orv"), scene);
    // One thread and no bounding slabs, so that the render lasts long enough
    // for the key to arrive on any machine.
    write_file(dir_.file("orvane.def"), "+MT1 -MB\n");
    const int w = 1200, h = 900;
    set_image_size(w, h);
    ASSERT_NO_FATAL_FAILURE(start(dir_.file("long.orv")));
    ASSERT_TRUE(keys("F5"));
    // Once the first rows are in the file.
    for (auto end = std::chrono::steady_clock::now() + 20s;
         read_file(dir_.file("out.tga")).size() < 18u + 4u * w * 3u && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(20ms);
    // Saving works while the render runs; the render goes on.
    ASSERT_TRUE(keys("ctrl+End"));
    ASSERT_TRUE(type("// saved while rendering"));
    ASSERT_TRUE(keys("ctrl+s"));
    for (auto end = std::chrono::steady_clock::now() + 10s;
         read_file(dir_.file("long.orv")) != scene + "// saved while rendering" && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(read_file(dir_.file("long.orv")), scene + "// saved while rendering");
    EXPECT_EQ(parse_state(read_file(dir_.file("state.txt")))["renders"], "0") << "the render ended before the save";
    ASSERT_TRUE(keys("Escape"));
    const std::map<std::string, std::string> state = wait_for_render(1);
    EXPECT_EQ(state.at("status"), "2") << "the render was not stopped by the user";
    EXPECT_EQ(state.at("title"), std::string("long.orv") + CAPTION);
    const std::string log = read_file(dir_.file("log.txt"));
    EXPECT_NE(log.find("Partial Image Rendered"), std::string::npos) << log;
    // Whole rows, fewer than the picture has: "+C" continues from there.
    const size_t size = read_file(dir_.file("out.tga")).size();
    const size_t row = static_cast<size_t>(w) * 3;
    EXPECT_EQ((size - 18) % row, 0u);
    EXPECT_GT(size, 18u);
    EXPECT_LT(size, 18u + row * h);
    EXPECT_EQ(log.find("refused"), std::string::npos) << log;
}

TEST_F(WindowSession, UndoThreeEditsAndRedoTwoToAnyDepth) {
    write_file(dir_.file("scene.orv"), "sphere { <0, 0, 3>, 1 }\n");
    ASSERT_NO_FATAL_FAILURE(start(dir_.file("scene.orv")));
    // Three edits in three places.
    ASSERT_TRUE(keys("ctrl+End"));
    ASSERT_TRUE(type("// one"));
    ASSERT_TRUE(keys("ctrl+Home"));
    ASSERT_TRUE(type("// two "));
    ASSERT_TRUE(keys("ctrl+End"));
    ASSERT_TRUE(keys("Return"));
    ASSERT_TRUE(type("// three"));
    ASSERT_TRUE(wait_for_title(std::string("*scene.orv") + CAPTION)) << title();
    // The new line and the typing after it are two steps: four undos take
    // all three edits back, and the title has no unsaved mark again.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(keys("ctrl+z"));
    ASSERT_TRUE(wait_for_title(std::string("scene.orv") + CAPTION)) << title();
    // Redone with both keys: the first edit, then the second.
    ASSERT_TRUE(keys("ctrl+shift+z"));
    ASSERT_TRUE(keys("ctrl+y"));
    ASSERT_TRUE(keys("ctrl+s"));
    ASSERT_TRUE(wait_for_title(std::string("scene.orv") + CAPTION)) << title();
    EXPECT_EQ(read_file(dir_.file("scene.orv")), "// two sphere { <0, 0, 3>, 1 }\n// one");
    // Nothing is left to redo once a new edit is made.
    ASSERT_TRUE(keys("ctrl+Home"));
    ASSERT_TRUE(type("x"));
    ASSERT_TRUE(keys("ctrl+y"));
    ASSERT_TRUE(keys("ctrl+s"));
    for (auto end = std::chrono::steady_clock::now() + 10s;
         read_file(dir_.file("scene.orv")).front() != 'x' && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(read_file(dir_.file("scene.orv")), "x// two sphere { <0, 0, 3>, 1 }\n// one");
    close_and_wait();
}

TEST_F(WindowSession, FindAndReplaceAcrossAScene) {
    const std::string scene =
        "sphere { <0, 0, 3>, 1 pigment { colour red 1 } }\n"
        "box { <0, 0, 0>, <1, 1, 1> pigment { colour red 1 } }\n"
        "// a red cone\n"
        "plane { y, -1 pigment { colour Red 1 } }\n";
    write_file(dir_.file("scene.orv"), scene);
    ASSERT_NO_FATAL_FAILURE(start(dir_.file("scene.orv")));
    ASSERT_TRUE(keys("ctrl+f"));
    ASSERT_TRUE(type("red"));
    ASSERT_TRUE(keys("Return"));  // the first match
    ASSERT_TRUE(keys("F3"));      // the second
    ASSERT_TRUE(keys("shift+F3"));  // back to the first
    // Replace: Return in the replace field replaces the match and finds the next.
    ASSERT_TRUE(keys("ctrl+h"));
    ASSERT_TRUE(type("green"));
    ASSERT_TRUE(keys("Return"));
    // The rest all at once (case is not matched: "Red" goes too).
    ASSERT_TRUE(keys("alt+a"));
    ASSERT_TRUE(keys("ctrl+s"));
    std::string want = scene;
    for (const char* red : {"red", "red", "red", "Red"}) want.replace(want.find(red), 3, "green");
    for (auto end = std::chrono::steady_clock::now() + 10s;
         read_file(dir_.file("scene.orv")) != want && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(read_file(dir_.file("scene.orv")), want);
    // One undo takes the whole Replace All back, leaving the one replaced before.
    ASSERT_TRUE(keys("Escape"));  // the find bar closes; the editor has the keys
    ASSERT_TRUE(keys("ctrl+z"));
    ASSERT_TRUE(keys("ctrl+s"));
    std::string one = scene;
    one.replace(one.find("red"), 3, "green");
    for (auto end = std::chrono::steady_clock::now() + 10s;
         read_file(dir_.file("scene.orv")) != one && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(read_file(dir_.file("scene.orv")), one);
    // Go to line: the cursor lands on the line typed.
    ASSERT_TRUE(keys("ctrl+g"));
    ASSERT_FALSE(find_window("^Go to Line$", 10s).empty()) << "no Go to Line question";
    ASSERT_TRUE(keys("ctrl+a"));
    ASSERT_TRUE(type("3"));
    ASSERT_TRUE(keys("Return"));
    wait_for_state([](auto& s) { return s["cursor_line"] == "3"; }, "the cursor on line 3");
    close_and_wait();
}

TEST_F(WindowSession, UntitledRendersNothingUnseenAndAFailedHelpLinkIsLogged) {
    // A scene the editor does not show lies in the folder the window starts in.
    write_file(dir_.file("object.orv"), BALL_SCENE);
    // An opener that cannot open anything, as on a desktop without a browser.
    const std::string bin = dir_.file("bin");
    std::filesystem::create_directories(bin);
    write_file(bin + "/xdg-open", "#!/bin/sh\nexit 4\n");
    std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
    extra_env_["PATH"] = bin + ":" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    ASSERT_NO_FATAL_FAILURE(start(""));
    EXPECT_EQ(title(), std::string("Untitled") + CAPTION);
    ASSERT_TRUE(keys("F5"));
    ASSERT_TRUE(keys("alt+h"));
    ASSERT_TRUE(keys("h"));  // How to...
    std::this_thread::sleep_for(1500ms);  // the opener fails at once; its end is noticed within a second
    close_and_wait();
    const std::string log = read_file(dir_.file("log.txt"));
    EXPECT_NE(log.find("Nothing to render"), std::string::npos) << log;
    EXPECT_NE(log.find("Cannot open "), std::string::npos) << log;
    EXPECT_NE(log.find("orvx.html (xdg-open ended with status 4)"), std::string::npos) << log;
    EXPECT_FALSE(std::filesystem::exists(dir_.file("out.tga")));

    // With text, F5 asks for a name first; cancelled, nothing renders.
    ASSERT_NO_FATAL_FAILURE(start(""));
    ASSERT_TRUE(type("sphere { <0, 0, 3>, 1 }"));
    ASSERT_TRUE(wait_for_title(std::string("*Untitled") + CAPTION)) << title();
    ASSERT_TRUE(keys("F5"));
    ASSERT_FALSE(find_window("Save Orv scene", 15s).empty()) << "no save dialog before the render";
    ASSERT_TRUE(keys("Escape"));
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(parse_state(read_file(dir_.file("state.txt")))["renders"], "0");
    EXPECT_FALSE(std::filesystem::exists(dir_.file("out.tga")));
}

TEST_F(WindowSession, RestartRestoresThePlaceSizeAndRecentScenes) {
    write_file(dir_.file("a.orv"), BALL_SCENE);
    write_file(dir_.file("b.orv"), BALL_SCENE);
    ASSERT_NO_FATAL_FAILURE(start(dir_.file("b.orv")));
    close_and_wait();
    ASSERT_NO_FATAL_FAILURE(start(dir_.file("a.orv")));
    ASSERT_TRUE(xdotool({"windowmove", window_, "12", "34"}));
    ASSERT_TRUE(xdotool({"windowsize", window_, "700", "520"}));
    wait_for_state([](auto& s) { return true; }, "");
    std::this_thread::sleep_for(300ms);
    close_and_wait();
    const std::string ini = read_file(dir_.file("config/orvane/orvXgui.ini"));
    EXPECT_NE(ini.find("window_w=700\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("window_h=520\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("recent1=" + dir_.file("a.orv") + "\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("recent2=" + dir_.file("b.orv") + "\n"), std::string::npos) << ini;

    // Started without a scene: where it was, as large as it was, and
    // File > Open Recent > 2 opens b.orv.
    ASSERT_NO_FATAL_FAILURE(start(""));
    std::map<std::string, std::string> state =
        wait_for_state([](auto& s) { return s.count("window") > 0; }, "the window's place");
    EXPECT_EQ(state["window"], "12,34,700,520");
    ASSERT_TRUE(keys("alt+f"));
    ASSERT_TRUE(keys("r"));
    ASSERT_TRUE(keys("2"));
    EXPECT_TRUE(wait_for_title(std::string("b.orv") + CAPTION)) << title();
    close_and_wait();
    EXPECT_NE(read_file(dir_.file("config/orvane/orvXgui.ini")).find("recent1=" + dir_.file("b.orv") + "\n"),
              std::string::npos);
}

TEST_F(WindowSession, LivePreviewFollowsTypingAndNeverWritesAFile) {
    write_file(dir_.file("scene.orv"), BALL_SCENE);
    // Render > Live Preview (Ctrl+L) is off at first and remembered.
    ASSERT_NO_FATAL_FAILURE(start(dir_.file("scene.orv")));
    ASSERT_TRUE(keys("ctrl+l"));
    close_and_wait();
    const std::string ini = read_file(dir_.file("config/orvane/orvXgui.ini"));
    EXPECT_NE(ini.find("live_preview=1\n"), std::string::npos) << ini;

    // On at the next start: the scene as loaded is previewed, red.
    ASSERT_NO_FATAL_FAILURE(start(dir_.file("scene.orv")));
    std::map<std::string, std::string> state = wait_for_state(
        [](auto& s) { return s.count("live_previews") && std::stoi(s["live_previews"]) >= 1; }, "a live preview", 30s);
    const Rect preview = layout_rect(window_layout(), ID_PREVIEW);
    expect_preview(preview, picture_box(state), RED, "the first live preview");

    // A green ball typed in front: after the pause the preview shows it.
    ASSERT_TRUE(keys("ctrl+End"));
    ASSERT_TRUE(type(GREEN_BALL));
    EXPECT_TRUE(wait_for_title(std::string("*scene.orv") + CAPTION)) << title();
    state = wait_for_state(
        [](auto& s) { return s.count("live_previews") && std::stoi(s["live_previews"]) >= 2 && s["live_status"] == "0"; }, "a second live preview",
        30s);
    expect_preview(preview, picture_box(state), GREEN, "the live preview after typing");
    EXPECT_EQ(state["renders"], "0");  // no full render ran

    // Neither a picture nor a status file, and the scene file as it was.
    EXPECT_EQ(read_file(dir_.file("scene.orv")), BALL_SCENE);
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
        const std::string name = e.path().filename().string();
        EXPECT_TRUE(name == "scene.orv" || name == "config" || name == "data" || name.find(".txt") != std::string::npos ||
                    name.find(".xwd") != std::string::npos)
            << "the live preview wrote " << name;
    }

    // An error typed on the last line, the cursor then taken to the first:
    // the preview marks the error's line and leaves the cursor where it is.
    ASSERT_TRUE(type(" bogus"));
    ASSERT_TRUE(keys("ctrl+Home"));
    state = wait_for_state([](auto& s) { return s["live_status"] == "1" && s["error_line"] == "3"; },
                           "the live preview's error marked", 30s);
    EXPECT_EQ(state["cursor_line"], "1");
    EXPECT_EQ(state["renders"], "0");
    EXPECT_EQ(read_file(dir_.file("scene.orv")), BALL_SCENE);
}

TEST_F(WindowSession, ASceneElsewhereFindsItsFilesAndAnErrorInAnIncludeOpensAndMarksIt) {
    std::filesystem::create_directories(dir_.file("work"));
    // The red ball comes from an include beside the scene, the program runs elsewhere.
    write_file(dir_.file("work/ball.inc"),
               "sphere { <0, 0, 3>, 1 pigment { colour red 1 } finish { ambient 1 diffuse 0 } }\n");
    write_file(dir_.file("work/scene.orv"), "background { colour rgb <0, 0, 1> }\n#include \"ball.inc\"\n");
    write_file(dir_.file("config/orvane/orvXgui.ini"),
               "[options]\nxres=" + std::to_string(XRES) + "\nyres=" + std::to_string(YRES) + "\nrender_to=beside.tga\n");
    ASSERT_NO_FATAL_FAILURE(start(dir_.file("work/scene.orv")));
    ASSERT_TRUE(keys("F5"));
    std::map<std::string, std::string> state = wait_for_render(1);
    EXPECT_EQ(state["status"], "0") << read_file(dir_.file("log.txt"));
    const std::string picture = read_file(dir_.file("work/beside.tga"));  // beside the scene
    ASSERT_EQ(picture.size(), 18u + XRES * YRES * 3u);
    EXPECT_EQ(targa_pixel(picture, XRES / 2, YRES / 2), RED);
    EXPECT_FALSE(std::filesystem::exists(dir_.file("beside.tga")));

    // An error on line 3 of the include: named in the log, and opened and marked on the answer Open.
    write_file(dir_.file("work/ball.inc"), "sphere { <0, 0, 3>, 1 }\n\nsphere { <0, 0, 0> bogus }\n");
    ASSERT_TRUE(keys("F5"));
    ASSERT_FALSE(find_window("^Error in another file$", 20s).empty()) << read_file(dir_.file("log.txt"));
    ASSERT_TRUE(keys("Return"));
    EXPECT_TRUE(wait_for_title(std::string("ball.inc") + CAPTION)) << title();
    state = wait_for_state([](auto& s) { return s["error_line"] == "3"; }, "the include's error line marked");
    EXPECT_EQ(state["cursor_line"], "3");
    EXPECT_EQ(state["scene"], dir_.file("work/ball.inc"));
    EXPECT_NE(read_file(dir_.file("log.txt")).find("The error is in " + dir_.file("work/ball.inc") + " line 3."),
              std::string::npos)
        << read_file(dir_.file("log.txt"));
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// A last frame typed into its field renders a sequence of two frames, each
// in its own numbered file with its clock; the caption names the last.
TEST_F(WindowSession, TheFrameFieldsRenderATwoFrameSequence) {
    // Red at clock 0, green at clock 1.
    write_file(dir_.file("ball.orv"),
               "background { colour rgb <0, 0, 1> }\n"
               "sphere { <0, 0, 3>, 1 pigment { colour rgb <1 - clock, clock, 0> } finish { ambient 1 diffuse 0 } }\n");
    ASSERT_NO_FATAL_FAILURE(start(dir_.file("ball.orv")));
    const MainLayout layout = window_layout();
    const Rect field = layout_rect(layout, ID_LAST_FRAME);
    ASSERT_TRUE(xdotool({"mousemove", "--window", window_, std::to_string(field.x + field.w / 2),
                         std::to_string(field.y + field.h / 2), "click", "1"}));
    ASSERT_TRUE(type("2"));
    ASSERT_TRUE(keys("F5"));
    const std::map<std::string, std::string> state = wait_for_render(1);
    EXPECT_EQ(state.at("status"), "0") << read_file(dir_.file("log.txt"));
    EXPECT_EQ(state.at("frame"), "Frame 2 of 2");
    const std::string first = read_file(dir_.file("out1.tga")), second = read_file(dir_.file("out2.tga"));
    ASSERT_EQ(first.size(), 18u + XRES * YRES * 3u);
    ASSERT_EQ(second.size(), first.size());
    EXPECT_EQ(targa_pixel(first, XRES / 2, YRES / 2), RED);
    EXPECT_EQ(targa_pixel(second, XRES / 2, YRES / 2), GREEN);
    EXPECT_FALSE(std::filesystem::exists(dir_.file("out.tga")));
    expect_preview(layout_rect(layout, ID_PREVIEW), picture_box(state), GREEN, "after the sequence");

    // The field is kept in the settings.
    close_and_wait();
    const std::string ini = read_file(dir_.file("config/orvane/orvXgui.ini"));
    EXPECT_NE(ini.find("\nlast_frame=2\n"), std::string::npos) << ini;
    EXPECT_EQ(ini.find("first_frame"), std::string::npos) << ini;
}

}  // namespace
}  // namespace orv
