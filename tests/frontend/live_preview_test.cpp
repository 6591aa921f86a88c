#include "frontend/live_preview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>

#include "support/temp_dir.h"

namespace orv {
namespace {

using testing::TempDir;
using testing::write_file;

TEST(LivePreviewScheduler, OffByDefaultAndDueAfterAnEditWhenOn) {
    LivePreviewScheduler live;
    uint64_t ticket = 0;
    live.edited();
    EXPECT_FALSE(live.due());
    EXPECT_FALSE(live.start(ticket));
    live.set_enabled(true);
    EXPECT_TRUE(live.due());  // switching on previews the text as it is
    ASSERT_TRUE(live.start(ticket));
    EXPECT_TRUE(live.running());
    EXPECT_FALSE(live.due());
    EXPECT_FALSE(live.start(ticket));  // one at a time
    EXPECT_TRUE(live.finish(ticket));
    EXPECT_FALSE(live.running());
    EXPECT_FALSE(live.start(ticket));  // nothing new to show
}

// What stops a running preview, and whether another is due after it.
TEST(LivePreviewScheduler, AnEditOrASwitchOrAFullRenderStopsTheRunningOneAndItsResultIsIgnored) {
    struct Case {
        const char* what;
        void (*act)(LivePreviewScheduler&);
        bool due_after;
    };
    const Case cases[] = {
        {"a keystroke", [](LivePreviewScheduler& l) { l.edited(); }, true},
        {"switching off", [](LivePreviewScheduler& l) { l.set_enabled(false); }, false},
        {"a full render", [](LivePreviewScheduler& l) { l.full_render_starts(); }, false},
        {"Stop", [](LivePreviewScheduler& l) { l.stop(); }, false},
    };
    for (const Case& c : cases) {
        LivePreviewScheduler live;
        live.set_enabled(true);
        uint64_t ticket = 0;
        ASSERT_TRUE(live.start(ticket)) << c.what;
        EXPECT_FALSE(live.stop_requested()) << c.what;
        c.act(live);
        EXPECT_TRUE(live.stop_requested()) << c.what;
        EXPECT_FALSE(live.finish(ticket)) << c.what;
        EXPECT_FALSE(live.stop_requested()) << c.what;  // the next one starts afresh
        EXPECT_EQ(live.due(), c.due_after) << c.what;
        uint64_t next = 0;
        EXPECT_EQ(live.start(next), c.due_after) << c.what;
        if (c.due_after) EXPECT_TRUE(live.finish(next)) << c.what;
    }
}

TEST(LivePreviewSize, KeepsTheImageAspectWithinTheAreaAndTheLimit) {
    struct Case {
        int iw, ih, aw, ah, w, h;
    };
    const Case cases[] = {
        {640, 480, 400, 300, 160, 120},  // the limit
        {320, 240, 100, 300, 100, 75},   // a narrow area
        {1000, 100, 400, 300, 160, 16},  // wide
        {100, 1000, 400, 300, 12, 120},  // tall
        {64, 48, 400, 300, 160, 120},    // a small image grows to the limit
        {0, 0, 0, 0, 1, 1},              // nothing sensible: one pixel
    };
    for (const Case& c : cases) {
        const PictureSize s = live_preview_size(c.iw, c.ih, c.aw, c.ah);
        EXPECT_EQ(s.width, c.w) << c.iw << "x" << c.ih << " in " << c.aw << "x" << c.ah;
        EXPECT_EQ(s.height, c.h) << c.iw << "x" << c.ih << " in " << c.aw << "x" << c.ah;
    }
}

TEST(LivePreviewSettings, TheTextIsTheSceneAtQuickQualityAndNoFileIsWritten) {
    const orvane::RenderSettings r = live_preview_settings("/s/a.orv", "/s", "camera { }", {80, 60});
    ASSERT_TRUE(r.scene_text);
    EXPECT_EQ(r.scene_text->name, "/s/a.orv");
    EXPECT_EQ(r.scene_text->folder, "/s");
    EXPECT_EQ(r.scene_text->text, "camera { }");
    EXPECT_FALSE(r.scene_file);
    EXPECT_FALSE(r.output_file);
    EXPECT_EQ(r.width, 80);
    EXPECT_EQ(r.height, 60);
    EXPECT_EQ(r.preview, true);
    EXPECT_EQ(r.option_words, (std::vector<std::string>{"-F", "-@", "+Q3", "-A"}));
    ASSERT_FALSE(r.library_paths.empty());
    EXPECT_EQ(r.library_paths.front(), "/s");
}

// The render's folder is the current folder for the time of a test.
class InFolder {
public:
    explicit InFolder(const std::filesystem::path& p) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(p);
    }
    ~InFolder() { std::filesystem::current_path(old_); }

private:
    std::filesystem::path old_;
};

std::vector<std::string> files_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        names.push_back(std::filesystem::relative(e.path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

// A red sphere (from an include beside the scene) lit by ambient light
// alone on a blue background: red in the middle, blue in the corners.
constexpr const char* BALL_INCLUDE = "sphere { <0, 0, 3>, 1 pigment { colour red 1 } finish { ambient 1 diffuse 0 } }\n";
constexpr const char* BALL_TEXT = "background { colour rgb <0, 0, 1> }\n#include \"ball.inc\"\n";

TEST(LivePreviewRender, RendersTheTextWithIncludesBesideTheSceneIntoThePictureAndWritesNothing) {
    TempDir dir;
    std::filesystem::create_directories(dir.file("scenes"));
    std::filesystem::create_directories(dir.file("run"));
    write_file(dir.file("scenes/ball.inc"), BALL_INCLUDE);
    InFolder run(dir.file("run"));
    orvane::Renderer renderer;
    int events = 0;
    LivePreviewHost host([&] { ++events; }, [] { return false; });
    const int status = renderer.render_with(
        live_preview_settings(dir.file("scenes/ball.orv"), dir.file("scenes"), BALL_TEXT, {40, 30}), host);
    ASSERT_EQ(status, 0) << host.text();
    EXPECT_GT(events, 0);  // the window runs meanwhile
    ASSERT_EQ(host.width(), 40);
    ASSERT_EQ(host.height(), 30);
    auto pixel = [&](int x, int y) {
        const size_t at = (static_cast<size_t>(y) * 40 + static_cast<size_t>(x)) * 3;
        return std::array<int, 3>{host.pixels()[at], host.pixels()[at + 1], host.pixels()[at + 2]};
    };
    EXPECT_EQ(pixel(20, 15), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(pixel(0, 0), (std::array<int, 3>{0, 0, 255}));
    EXPECT_EQ(pixel(39, 29), (std::array<int, 3>{0, 0, 255}));
    // No picture, status or any other file, here or beside the scene.
    EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"run", "scenes", "scenes/ball.inc"}));
}

TEST(LivePreviewRender, AStopEndsItAsAUserStop) {
    TempDir dir;
    write_file(dir.file("ball.inc"), BALL_INCLUDE);
    InFolder run(dir.path());
    orvane::Renderer renderer;
    LivePreviewScheduler live;
    live.set_enabled(true);
    uint64_t ticket = 0;
    ASSERT_TRUE(live.start(ticket));
    // The first events the render lets through bring a keystroke.
    LivePreviewHost host([&] { live.edited(); }, [&] { return live.stop_requested(); });
    const int status =
        renderer.render_with(live_preview_settings(dir.file("ball.orv"), dir.path().string(), BALL_TEXT, {160, 120}), host);
    EXPECT_EQ(status, 2) << host.text();
    EXPECT_FALSE(live.finish(ticket));
    EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"ball.inc"}));
}

TEST(LivePreviewRender, AnErrorNamesTheSceneAndLine) {
    TempDir dir;
    orvane::Renderer renderer;
    LivePreviewHost host(nullptr, nullptr);
    const int status = renderer.render_with(
        live_preview_settings(dir.file("bad.orv"), dir.path().string(), "camera { }\nsphere { <0, 0, 0> 1 }\nbogus\n", {16, 12}),
        host);
    EXPECT_EQ(status, 1);
    EXPECT_NE(host.text().find("Error in file " + dir.file("bad.orv") + " line 3"), std::string::npos) << host.text();
}

}  // namespace
}  // namespace orv
