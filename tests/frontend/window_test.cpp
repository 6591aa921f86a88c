// The desktop window end to end: a real orvane-gui under a private Xvfb,
// Render pressed with the mouse, the log and the preview read back.
#include <gtest/gtest.h>

#include <sstream>

#include "frontend/window_logic.h"
#include "frontend/x_session.h"

namespace orv {
namespace {

using namespace std::chrono_literals;
using testing::read_file;
using testing::run_capture;
using testing::SpawnOptions;
using testing::TempDir;
using testing::write_file;
using testing::XServer;
using Colour8 = std::array<uint8_t, 3>;

constexpr int XRES = 64, YRES = 48;
constexpr Colour8 RED{255, 0, 0};
constexpr Colour8 BLUE{0, 0, 255};
constexpr Colour8 WINDOW_GREY{192, 192, 192};  // FLTK's background
constexpr Colour8 FRAME_SHADOW{128, 128, 128};

// A point of the window and the colour it must have.
struct Expected {
    const char* what;
    int x, y;
    Colour8 colour;
};

// Where the tracer puts image pixel (x, y) of the window's image size.
std::pair<int, int> plotted(int x, int y) {
    const Rect p = main_control_rect(ID_PREVIEW);
    return {p.x + x * (p.w - 6) / XRES, p.y + y * (p.h - 6) / YRES};
}

std::vector<Expected> expected_points() {
    const Rect p = main_control_rect(ID_PREVIEW);
    std::vector<Expected> e;
    // Pixels of the picture: the corners see the blue background, the
    // middle the red sphere lit by its ambient light alone (1 x 255).
    for (auto [x, y] : {std::pair{0, 0}, {XRES - 1, 0}, {0, YRES - 1}, {XRES - 1, YRES - 1}}) {
        auto [wx, wy] = plotted(x, y);
        e.push_back({"background pixel", wx, wy, BLUE});
    }
    for (auto [x, y] : {std::pair{XRES / 2, YRES / 2}, {XRES / 2 + 8, YRES / 2}, {XRES / 2, YRES / 2 - 8}}) {
        auto [wx, wy] = plotted(x, y);
        e.push_back({"sphere pixel", wx, wy, RED});
    }
    // Between plotted pixels, the margin, the frame and outside the area.
    auto [gx, gy] = plotted(10, 10);
    e.push_back({"between plotted pixels", gx + 1, gy, WINDOW_GREY});
    e.push_back({"right margin", p.x + p.w - 4, p.y + p.h / 2, WINDOW_GREY});
    e.push_back({"frame shadow at the bottom", p.x + p.w / 2 + 1, p.y + p.h - 2, FRAME_SHADOW});
    e.push_back({"left of the preview", p.x - 3, p.y + p.h / 2, WINDOW_GREY});
    return e;
}

std::string describe(Colour8 c) {
    std::ostringstream s;
    s << int(c[0]) << "," << int(c[1]) << "," << int(c[2]);
    return s.str();
}

TEST(DesktopWindow, RenderShowsTheLogAndThePictureInThePreview) {
    XServer x;
    if (!x.ok()) GTEST_SKIP() << "No X server for the window test: " << x.reason();
    TempDir dir;
    SpawnOptions env;
    env.env = {{"DISPLAY", x.display()}};
    for (const char* program : {"xdotool", "xwd"})
        if (!testing::on_path(program))
            GTEST_SKIP() << "No " << program << " for the window test (packages xdotool and x11-apps)";

    // A red sphere of radius 1 three units ahead of the default camera,
    // on a blue background. The sphere covers the middle third of the
    // picture and none of its corners.
    write_file(dir.file("scene.orv"),
               "background { colour rgb <0, 0, 1> }\n"
               "sphere { <0, 0, 3>, 1 pigment { colour red 1 } finish { ambient 1 diffuse 0 } }\n");
    std::filesystem::create_directories(dir.file("config/orvane"));
    // The width is typed into its field below; the rest comes from here.
    write_file(dir.file("config/orvane/orvXgui.ini"), "[options]\nxres=100\nyres=" + std::to_string(YRES) +
                                                          "\nhq=1\nrender_to=" + dir.file("out.tga") + "\n");
    SpawnOptions gui;
    gui.cwd = dir.path().string();
    gui.env = {{"DISPLAY", x.display()},
               {"XDG_CONFIG_HOME", dir.file("config")},
               {"ORVANE_GUI_SCENE", dir.file("scene.orv")},
               {"ORVANE_GUI_LOG_COPY", dir.file("log.txt")}};
    const pid_t pid = testing::spawn({ORVANE_GUI_BINARY}, gui);
    ASSERT_GT(pid, 0);
    struct Stop {
        pid_t pid;
        ~Stop() { testing::stop_child(pid); }
    } stop{pid};

    // The window, once it is mapped.
    std::string window;
    for (auto end = std::chrono::steady_clock::now() + 30s; window.empty() && std::chrono::steady_clock::now() < end;) {
        if (auto out = run_capture({"xdotool", "search", "--onlyvisible", "--name", "^Orvane 2\\.2 Linux GUI"}, env,
                                   dir.file("search.txt")))
            window = out->substr(0, out->find('\n'));
        if (window.empty()) std::this_thread::sleep_for(100ms);
    }
    ASSERT_FALSE(window.empty()) << "orvane-gui did not show its window";

    // Press Render with the mouse and wait for the run to end.
    auto click = [&](int id) {
        const Rect r = main_control_rect(id);
        return run_capture({"xdotool", "mousemove", "--window", window, std::to_string(r.x + r.w / 2),
                            std::to_string(r.y + r.h / 2), "click", "1"},
                           env, dir.file("click.txt"));
    };
    // The width typed into its field takes effect when the field loses
    // focus, here to the Render button.
    auto keys = [&](std::vector<std::string> words) {
        words.insert(words.begin(), "xdotool");
        return run_capture(words, env, dir.file("keys.txt"));
    };
    ASSERT_TRUE(click(ID_WIDTH));
    ASSERT_TRUE(keys({"key", "ctrl+a"}));
    ASSERT_TRUE(keys({"type", std::to_string(XRES)}));
    ASSERT_TRUE(click(ID_RENDER_BUTTON));
    for (auto end = std::chrono::steady_clock::now() + 30s;
         !std::filesystem::exists(dir.file("log.txt")) && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(50ms);
    const std::string log = read_file(dir.file("log.txt"));
    ASSERT_FALSE(log.empty()) << "the render did not end";
    EXPECT_NE(log.find("Orvane Raytracer Ver 2.2.ibmbc"), std::string::npos) << log;
    EXPECT_NE(log.find("Parsing..."), std::string::npos) << log;
    EXPECT_NE(log.find("Displaying..."), std::string::npos) << log;
    EXPECT_EQ(read_file(dir.file("out.tga")).size(), 18u + XRES * YRES * 3u);

    // The preview on the screen; the screen may lag the log a little, and
    // more on a loaded machine.
    const std::vector<Expected> points = expected_points();
    std::vector<std::string> wrong;
    for (auto end = std::chrono::steady_clock::now() + 15s;;) {
        wrong.clear();
        auto shot = run_capture({"xwd", "-silent", "-id", window}, env, dir.file("shot.xwd"));
        auto image = shot ? testing::read_xwd(*shot) : std::nullopt;
        if (!image) {
            wrong.push_back("no screenshot");
        } else {
            for (const Expected& e : points) {
                const Colour8 got = image->at(e.x, e.y);
                if (got != e.colour)
                    wrong.push_back(std::string(e.what) + " at " + std::to_string(e.x) + "," + std::to_string(e.y) +
                                    " is " + describe(got) + ", not " + describe(e.colour));
            }
        }
        if (wrong.empty() || std::chrono::steady_clock::now() >= end) break;
        std::this_thread::sleep_for(150ms);
    }
    for (const std::string& w : wrong) ADD_FAILURE() << w;

    // Done closes the window and the settings are written back.
    ASSERT_TRUE(click(ID_DONE));
    const std::optional<int> status = testing::wait_for(pid, 10s);
    ASSERT_TRUE(status) << "orvane-gui did not end after Done";
    stop.pid = -1;
    EXPECT_EQ(*status, 0);
    const std::string ini = read_file(dir.file("config/orvane/orvXgui.ini"));
    EXPECT_NE(ini.find("xres=" + std::to_string(XRES) + "\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("hq=1\n"), std::string::npos) << ini;
}

}  // namespace
}  // namespace orv
