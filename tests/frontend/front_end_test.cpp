#include "frontend/front_end.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "driver/tracer_main.h"
#include "frontend/desktop_open.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

// One sphere behind the camera: every pixel has the background colour.
constexpr const char* EMPTY_VIEW_SCENE = "sphere { <0, 0, -10>, 1 }\n";

// A window that records what the front end shows in it.
class FakeView : public FrontEndView {
public:
    std::string shown_log;
    int events = 0;
    int starts = 0, finishes = 0;
    int picture_w = 0, picture_h = 0;
    std::map<std::pair<int, int>, std::array<uint8_t, 3>> pixels;
    std::vector<std::pair<int, int>> progress;
    std::function<void()> on_events;  // runs like a window handler during draining
    std::function<void(int, int)> on_pixel;

    void show_log(const std::string& text) override { shown_log = text; }
    void process_events() override {
        ++events;
        if (on_events) {
            auto handler = std::move(on_events);  // once
            handler();
        }
    }
    void start_preview(int w, int h) override {
        ++starts;
        picture_w = w;
        picture_h = h;
        pixels.clear();
    }
    void plot_preview(int x, int y, uint8_t r, uint8_t g, uint8_t b) override {
        pixels[{x, y}] = {r, g, b};
        if (on_pixel) on_pixel(x, y);
    }
    void finish_preview() override { ++finishes; }
    std::function<void(int)> on_progress;  // runs as the rows done are shown
    void show_progress(int done, int total) override {
        progress.push_back({done, total});
        if (on_progress) on_progress(done);
    }
    // The captions shown, each with the previews started before it.
    std::vector<std::pair<std::string, int>> captions;
    void show_frame(const std::string& caption) override { captions.push_back({caption, starts}); }
};

class FrontEndRender : public ::testing::Test {
protected:
    FrontEndSettings small_settings() {
        FrontEndSettings s;
        s.xres = 16;
        s.yres = 8;
        s.render_to = dir.file("out.tga");
        return s;
    }
    TempDir dir;
    FakeView view;
};

TEST_F(FrontEndRender, RenderBeforeAnyOpenReportsTheMissingInputAndStaysUsable) {
    FrontEnd fe(view, small_settings());
    EXPECT_EQ(fe.render(), 1);
    EXPECT_FALSE(fe.rendering());
    EXPECT_NE(fe.log().text().find("Orvane Raytracer Ver 2.2.ibmbc"), std::string::npos);
    EXPECT_NE(fe.log().text().find("Cannot open input file "), std::string::npos) << fe.log().text();
    EXPECT_EQ(view.shown_log, fe.log().text());
    EXPECT_GT(view.events, 0);  // every message drains the window's events

    // The next render, with a scene, runs like a separate run.
    write_file(dir.file("empty.orv"), EMPTY_VIEW_SCENE);
    fe.set_scene_path(dir.file("empty.orv"));
    EXPECT_EQ(fe.render(), 0) << fe.log().text();
    EXPECT_NE(fe.log().text().find("Displaying..."), std::string::npos);
    EXPECT_EQ(read_file(dir.file("out.tga")).size(), 18u + 16u * 8u * 3u);
}

// A Targa picture of one colour, top row first.
std::string one_colour_targa(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    std::string t(18, '\0');
    t[2] = 2;  // true colour
    t[12] = static_cast<char>(w);
    t[14] = static_cast<char>(h);
    t[16] = 24;
    t[17] = 0x20;  // top left
    for (int i = 0; i < w * h; ++i) t += {static_cast<char>(b), static_cast<char>(g), static_cast<char>(r)};
    return t;
}

// Started elsewhere, the window renders a scene as if from its folder: the
// include, the image map and the height field's picture beside the scene
// are found and the picture goes beside it.
TEST_F(FrontEndRender, ASceneInAnotherFolderFindsItsFilesBesideItAndWritesItsPictureThere) {
    std::filesystem::create_directories(dir.file("work"));
    write_file(dir.file("work/ball.inc"),
               "sphere { <0, 0, 3>, 1 pigment { image_map { tga \"green.tga\" } } finish { ambient 1 diffuse 0 } }\n");
    write_file(dir.file("work/green.tga"), one_colour_targa(1, 1, 0, 255, 0));
    write_file(dir.file("work/hills.tga"), one_colour_targa(2, 2, 10, 10, 10));
    write_file(dir.file("work/landscape.orv"),
               "background { colour rgb <0, 0, 1> }\n#include \"ball.inc\"\n"
               "height_field { tga \"hills.tga\" translate <0, 0, -20> }\n");
    // Neither the program's folder nor ./include holds them.
    ASSERT_FALSE(std::filesystem::exists("ball.inc"));
    ASSERT_FALSE(std::filesystem::exists("green.tga"));
    FrontEndSettings s = small_settings();
    s.render_to = "landscape.tga";
    FrontEnd fe(view, s);
    fe.set_scene_path(dir.file("work/landscape.orv"));
    ASSERT_EQ(fe.render(), 0) << fe.log().text();
    EXPECT_FALSE(std::filesystem::exists("landscape.tga"));
    const std::string picture = read_file(dir.file("work/landscape.tga"));
    ASSERT_EQ(picture.size(), 18u + 16u * 8u * 3u);
    EXPECT_EQ((view.pixels[{8, 4}]), (std::array<uint8_t, 3>{0, 255, 0}));
    EXPECT_EQ((view.pixels[{0, 0}]), (std::array<uint8_t, 3>{0, 0, 255}));
}

TEST_F(FrontEndRender, PreviewKeepsThePictureAtTheImageSizeAndShowsRowsDone) {
    // A red sphere lit by ambient light alone in the middle of the picture,
    // the blue background in its corners.
    write_file(dir.file("ball.orv"),
               "background { colour rgb <0, 0, 1> }\n"
               "sphere { <0, 0, 3>, 1 pigment { colour red 1 } finish { ambient 1 diffuse 0 } }\n");
    FrontEnd fe(view, small_settings());
    fe.set_scene_path(dir.file("ball.orv"));
    ASSERT_EQ(fe.render(), 0) << fe.log().text();
    EXPECT_EQ(view.starts, 1);
    EXPECT_EQ(view.finishes, 1);
    EXPECT_EQ(view.picture_w, 16);
    EXPECT_EQ(view.picture_h, 8);
    // Every image pixel lands on its own picture pixel.
    ASSERT_EQ(view.pixels.size(), 16u * 8u);
    using Rgb = std::array<uint8_t, 3>;
    auto at = [&](int x, int y) {
        auto it = view.pixels.find({x, y});
        return it == view.pixels.end() ? Rgb{1, 1, 1} : it->second;
    };
    for (auto [x, y] : {std::pair{0, 0}, {15, 0}, {0, 7}, {15, 7}}) EXPECT_EQ(at(x, y), (Rgb{0, 0, 255}));
    EXPECT_EQ(at(8, 4), (Rgb{255, 0, 0}));
    // One progress step per row, the last one complete.
    ASSERT_EQ(view.progress.size(), 8u);
    for (int row = 0; row < 8; ++row) EXPECT_EQ(view.progress[static_cast<size_t>(row)], (std::pair{row + 1, 8}));
}

TEST_F(FrontEndRender, StopRequestEndsTheRenderAsAUserStopWithAContinuableFile) {
    write_file(dir.file("empty.orv"), EMPTY_VIEW_SCENE);
    FrontEndSettings s = small_settings();
    s.yres = 40;
    FrontEnd fe(view, s);
    fe.set_scene_path(dir.file("empty.orv"));
    fe.request_stop();  // no render runs: nothing to stop
    // The stop arrives like the window's Escape, as row 10 is shown done:
    // the rows reach the file and the progress in order on any number of
    // threads, so the run stops before row 11 whatever the thread count.
    view.on_progress = [&](int done) {
        if (done == 10) fe.request_stop();
    };
    EXPECT_EQ(fe.render(), 2) << fe.log().text();
    const size_t row_bytes = 16u * 3u;
    const size_t stopped = read_file(dir.file("out.tga")).size();
    // Row 9 waits for the row below it: rows 0 to 8 are in the file.
    EXPECT_EQ(stopped, 18u + 9u * row_bytes);

    // "+C" completes it, and the next render is not stopped by the old request.
    view.on_progress = nullptr;
    const std::string out = "+O" + dir.file("out.tga");
    std::vector<std::string> args = {"orv", "+I" + dir.file("empty.orv"), out, "+C", "+W16", "+H40"};
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    StreamHost console;
    PersistentSettings settings;
    EXPECT_EQ(run_tracer(console, settings, static_cast<int>(argv.size()), argv.data()), 0);
    EXPECT_EQ(read_file(dir.file("out.tga")).size(), 18u + 40u * row_bytes);
    EXPECT_EQ(fe.render(), 0);
}

// An output name ending in ".png" writes a PNG picture, which a stopped
// render leaves whole (its full size, the rows not done black).
TEST_F(FrontEndRender, PngOutputNameWritesAPngPictureEvenWhenStopped) {
    write_file(dir.file("empty.orv"), EMPTY_VIEW_SCENE);
    FrontEndSettings s = small_settings();
    s.render_to = dir.file("out.png");
    s.yres = 40;
    FrontEnd fe(view, s);
    fe.set_scene_path(dir.file("empty.orv"));
    const std::string png_start("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x10\0\0\0\x28", 24);
    for (int stop_row : {10, -1}) {
        view.on_pixel = [&](int x, int y) {
            if (x == 5 && y == stop_row) fe.request_stop();
        };
        EXPECT_EQ(fe.render(), stop_row < 0 ? 0 : 2) << fe.log().text();
        EXPECT_EQ(read_file(dir.file("out.png")).substr(0, 24), png_start) << stop_row;
    }
}

// A ball whose colour goes from red at clock 0 to green at clock 1, lit by
// its ambient light alone on a blue background.
constexpr const char* CLOCK_BALL_SCENE =
    "background { colour rgb <0, 0, 1> }\n"
    "sphere { <0, 0, 3>, 1 pigment { colour rgb <1 - clock, clock, 0> } finish { ambient 1 diffuse 0 } }\n";

// Pixel (x, y) of a top-left 16-column Targa file, as RGB.
std::array<uint8_t, 3> targa_rgb(const std::string& file, int x, int y) {
    const size_t at = 18 + (static_cast<size_t>(y) * 16 + static_cast<size_t>(x)) * 3;
    if (file.size() < at + 3) return {1, 2, 3};
    return {uint8_t(file[at + 2]), uint8_t(file[at + 1]), uint8_t(file[at])};
}

TEST_F(FrontEndRender, FrameFieldsRenderASequenceWithACaptionAndAFreshPreviewPerFrame) {
    write_file(dir.file("ball.orv"), CLOCK_BALL_SCENE);
    FrontEndSettings s = small_settings();
    s.first_frame = "1";
    s.last_frame = "2";
    FrontEnd fe(view, s);
    fe.set_scene_path(dir.file("ball.orv"));
    ASSERT_EQ(fe.render(), 0) << fe.log().text();
    // The clock runs 0 to 1 over the two frames, each in its own file.
    using Rgb = std::array<uint8_t, 3>;
    const std::string first = read_file(dir.file("out1.tga")), second = read_file(dir.file("out2.tga"));
    ASSERT_EQ(first.size(), 18u + 16u * 8u * 3u);
    ASSERT_EQ(second.size(), first.size());
    EXPECT_EQ(targa_rgb(first, 8, 4), (Rgb{255, 0, 0}));
    EXPECT_EQ(targa_rgb(second, 8, 4), (Rgb{0, 255, 0}));
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.tga")));
    // The caption is cleared as the render starts and names each frame
    // before its preview opens; the preview shows the last frame.
    const std::vector<std::pair<std::string, int>> captions = {{"", 0}, {"Frame 1 of 2", 0}, {"Frame 2 of 2", 1}};
    EXPECT_EQ(view.captions, captions);
    EXPECT_EQ(view.starts, 2);
    EXPECT_EQ((view.pixels[{8, 4}]), (Rgb{0, 255, 0}));
    // The progress counts each frame's rows from the first.
    ASSERT_EQ(view.progress.size(), 16u);
    EXPECT_EQ(view.progress[8], (std::pair{1, 8}));

    // Fields emptied: one picture again, at the clock the options give (the
    // frames' clocks do not stay behind), the caption cleared.
    fe.window_settings().first_frame = fe.window_settings().last_frame = "";
    view.captions.clear();
    ASSERT_EQ(fe.render(), 0) << fe.log().text();
    const std::string single = read_file(dir.file("out.tga"));
    EXPECT_EQ(single.size(), first.size());
    EXPECT_EQ(targa_rgb(single, 8, 4), (Rgb{255, 0, 0}));
    EXPECT_EQ(view.captions, (std::vector<std::pair<std::string, int>>{{"", 2}}));
}

// Bad frame fields are refused with the message the command line gives for
// the same words, and nothing is rendered.
TEST_F(FrontEndRender, BadFrameFieldsGiveTheCommandLinesMessageAndNoRender) {
    write_file(dir.file("ball.orv"), CLOCK_BALL_SCENE);
    struct Case {
        const char *first, *last, *first_clock, *last_clock;
        std::vector<std::string> command_line;  // the same frame words
        const char* message;
    };
    const Case cases[] = {
        {"3", "1", "", "", {"+KFI3", "+KFF1"}, "The last frame (1, +KFF) comes before the first (3, +KFI).\n"},
        {"abc", "2", "", "", {"+KFIabc", "+KFF2"}, "+KFIabc: +KFI takes a frame number, 0 or more\n"},
        {"1", "2.5", "", "", {"+KFI1", "+KFF2.5"}, "+KFF2.5: +KFF takes a frame number, 0 or more\n"},
        {"1", "2", "zero", "", {"+KFI1", "+KFF2", "+KIzero"}, "+KIzero: +KI takes the clock at the first frame, a number\n"},
        {"1", "2", "0", "1,5", {"+KFI1", "+KFF2", "+KI0", "+KF1,5"},
         "+KF1,5: +KF takes the clock at the last frame, a number\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        FrontEndSettings s = small_settings();
        s.first_frame = c.first;
        s.last_frame = c.last;
        s.first_frame_clock = c.first_clock;
        s.last_frame_clock = c.last_clock;
        FakeView fresh;
        FrontEnd fe(fresh, s);
        fe.set_scene_path(dir.file("ball.orv"));
        EXPECT_EQ(fe.render(), 1);
        EXPECT_NE(fe.log().text().find(c.message), std::string::npos) << fe.log().text();
        EXPECT_EQ(fresh.starts, 0);

        std::vector<std::string> words = {"+I" + dir.file("ball.orv"), "+O" + dir.file("out.tga"), "+W16", "+H8", "-D"};
        words.insert(words.end(), c.command_line.begin(), c.command_line.end());
        orvane::Renderer command_line;
        const orvane::RenderResult cli = command_line.render(words);
        EXPECT_EQ(cli.status, 1);
        EXPECT_NE(cli.messages.find(c.message), std::string::npos) << cli.messages;

        // Neither wrote a file.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
    }
}

TEST_F(FrontEndRender, CommandsDuringARenderAreRefusedWithAMessage) {
    write_file(dir.file("empty.orv"), EMPTY_VIEW_SCENE);
    FrontEnd fe(view, small_settings());
    fe.set_scene_path(dir.file("empty.orv"));
    int nested = 0;
    bool open_allowed = true;
    view.on_events = [&] {
        nested = fe.render();
        open_allowed = fe.allowed("Open");
    };
    EXPECT_EQ(fe.render(), 0);
    EXPECT_EQ(nested, -1);
    EXPECT_FALSE(open_allowed);
    const std::string& log = fe.log().text();
    EXPECT_NE(log.find("A render is in progress: Render is refused until it ends.\n"), std::string::npos);
    EXPECT_NE(log.find("A render is in progress: Open is refused until it ends.\n"), std::string::npos);
    // Only one banner: the nested render never started.
    EXPECT_EQ(log.find("Orvane Raytracer Ver 2.2.ibmbc\r\n"), log.rfind("Orvane Raytracer Ver 2.2.ibmbc\r\n"));
    EXPECT_TRUE(fe.allowed("Open"));  // usable again once the render has ended
}

TEST_F(FrontEndRender, LogCopyHookWritesTheLogAfterEachRender) {
    FrontEnd fe(view, small_settings());
    fe.set_log_copy(dir.file("log.txt"));
    fe.render();
    EXPECT_EQ(read_file(dir.file("log.txt")), fe.log().text());
}

// The language reference opened by the Help menu describes the language
// as this build reads it: its example scenes render without an error.
TEST_F(FrontEndRender, LanguageReferenceExamplesRender) {
    const std::string reference = read_file(find_document("orvane.txt"));
    ASSERT_FALSE(reference.empty());
    auto between = [&](const std::string& from, const std::string& to) {
        const size_t begin = reference.find(from);
        const size_t end = begin == std::string::npos ? begin : reference.find(to, begin);
        return end == std::string::npos ? std::string() : reference.substr(begin, end - begin);
    };
    const std::string examples[] = {
        between("  #declare Red = colour red 1", "\n\n  A transform block"),
        between("  camera { location <0, 1, -4>", "\n\n9."),
    };
    for (const std::string& example : examples) {
        ASSERT_FALSE(example.empty()) << "an example is missing from the reference";
        write_file(dir.file("example.orv"), example);
        FrontEnd fe(view, small_settings());
        fe.set_scene_path(dir.file("example.orv"));
        EXPECT_EQ(fe.render(), 0) << example << "\n" << fe.log().text();
        EXPECT_EQ(fe.log().text().find("Warning"), std::string::npos) << fe.log().text();
    }
}

TEST(FrontEndLog, EmptiedOnceItHasGrownPast32000Characters) {
    FakeView view;
    FrontEnd fe(view, FrontEndSettings{});
    const std::string line(1000, 'a');
    for (int i = 0; i < 33; ++i) fe.log_message(line);  // 33000 characters
    fe.log_message("newest\n");
    EXPECT_EQ(view.shown_log, "newest\n");
}

}  // namespace
}  // namespace orv
