#include "frontend/settings_file.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/temp_dir.h"

namespace orv {
namespace {

using testing::read_file;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_file;

TEST(FrontEndSettings, MissingFileGivesTheDefaults) {
    TempDir dir;
    const FrontEndSettings s = read_front_end_settings(dir.file("none.ini"));
    EXPECT_EQ(s.xres, 640);
    EXPECT_EQ(s.yres, 480);
    EXPECT_EQ(s.hq, 0);
    EXPECT_EQ(s.render_to, "test.tga");
}

TEST(FrontEndSettings, RoundTripThroughTheFile) {
    TempDir dir;
    const std::string path = dir.file("sub/orvane/orvXgui.ini");  // folders are created
    FrontEndSettings s;
    s.xres = 320;
    s.yres = 200;
    s.hq = 1;
    // The space is written without quotes and must come back as part of the name.
    s.render_to = "out dir/picture.tga";
    ASSERT_TRUE(write_front_end_settings(path, s));
    EXPECT_EQ(read_file(path), "[options]\nxres=320\nyres=200\nhq=1\nrender_to=out dir/picture.tga\n");
    const FrontEndSettings back = read_front_end_settings(path);
    EXPECT_EQ(back.xres, 320);
    EXPECT_EQ(back.yres, 200);
    EXPECT_EQ(back.hq, 1);
    EXPECT_EQ(back.render_to, "out dir/picture.tga");
}

TEST(FrontEndSettings, WindowPlaceRecentScenesAndLastFolderRoundTrip) {
    TempDir dir;
    const std::string path = dir.file("orvXgui.ini");
    write_file(path, "[options]\nxres=320\nrecent5=/old/e.orv\nmine=kept\n");
    FrontEndSettings s = read_front_end_settings(path);
    EXPECT_EQ(s.recent, std::vector<std::string>{"/old/e.orv"});
    s.window_x = 40;
    s.window_y = -5;
    s.window_w = 1100;
    s.window_h = 700;
    s.recent = {"/s/a.orv", "/s/b & c.orv"};
    s.last_folder = "/s";
    ASSERT_TRUE(write_front_end_settings(path, s));
    // The old recent5 is gone: the list has two entries now.
    EXPECT_EQ(read_file(path),
              "[options]\nxres=320\nmine=kept\nyres=480\nhq=0\nrender_to=test.tga\nwindow_x=40\nwindow_y=-5\n"
              "window_w=1100\nwindow_h=700\nrecent1=/s/a.orv\nrecent2=/s/b & c.orv\nlast_folder=/s\n");
    const FrontEndSettings back = read_front_end_settings(path);
    EXPECT_EQ(back.window_x, 40);
    EXPECT_EQ(back.window_y, -5);
    EXPECT_EQ(back.window_w, 1100);
    EXPECT_EQ(back.window_h, 700);
    EXPECT_EQ(back.recent, s.recent);
    EXPECT_EQ(back.last_folder, "/s");
    // A damaged part of the window's place drops the whole place.
    write_file(path, "[options]\nwindow_x=1\nwindow_y=2\nwindow_w=wide\nwindow_h=3\n");
    EXPECT_EQ(read_front_end_settings(path).window_w, 0);
}

TEST(RecentScenes, NewestFirstWithoutRepeatsAndAtMostEight) {
    std::vector<std::string> list;
    for (int i = 0; i < 10; ++i) list = with_recent(list, "/s/" + std::to_string(i) + ".orv");
    ASSERT_EQ(list.size(), RECENT_LIMIT);
    EXPECT_EQ(list.front(), "/s/9.orv");
    EXPECT_EQ(list.back(), "/s/2.orv");
    // Opened again: moved to the front, named once.
    list = with_recent(list, "/s/x/../5.orv");
    EXPECT_EQ(list.front(), "/s/5.orv");
    EXPECT_EQ(std::count(list.begin(), list.end(), "/s/5.orv"), 1);
    EXPECT_EQ(list.size(), RECENT_LIMIT);
    list = without_recent(list, "/s/5.orv");
    EXPECT_EQ(list.size(), RECENT_LIMIT - 1);
    // A relative name is kept absolute.
    EXPECT_EQ(with_recent({}, "a.orv").front().front(), '/');
    EXPECT_EQ(recent_menu_label(0, "/s/a&b@c.orv"), "&1 /s/a&&b@@c.orv");
}

TEST(FrontEndSettings, WritingKeepsOtherLinesAndSections) {
    TempDir dir;
    const std::string path = dir.file("orvXgui.ini");
    write_file(path,
               "; mine\r\n[other]\r\nxres=7\r\n[OPTIONS]\r\nYRES = 10\r\nsite_address=https://x.test/\r\n\r\n[last]\r\nk=v\r\n");
    FrontEndSettings s = read_front_end_settings(path);
    EXPECT_EQ(s.xres, 640);  // the other section's key is not ours
    EXPECT_EQ(s.yres, 10);   // names are matched in any case
    EXPECT_EQ(s.site_address, "https://x.test/");
    s.yres = 99;
    ASSERT_TRUE(write_front_end_settings(path, s));
    // "YRES = 10" is rewritten where it stood, as yres=99. Keys the section lacked are added after
    // its last entry, ahead of the blank line before [last]. The unrelated xres=7 survives, and CR
    // LF line ends come out as plain line feeds.
    EXPECT_EQ(read_file(path),
              "; mine\n[other]\nxres=7\n[OPTIONS]\nyres=99\nsite_address=https://x.test/\n"
              "xres=640\nhq=0\nrender_to=test.tga\n\n[last]\nk=v\n");
}

TEST(FrontEndSettings, DamagedValuesFallBackOneByOne) {
    struct Case {
        const char* content;
        int xres, yres, hq;
        const char* render_to;
    };
    const std::string long_name(300, 'n');
    // Sizes must be positive, fit the number type and be digits to the end: "600x" is refused
    // whole and not read as 600. A bad value costs only its own default, so xres=800 beside it is
    // kept. hq=2 is kept as it is, quotes around a name are removed, and "[options" without its
    // bracket opens no section.
    const Case cases[] = {
        {"[options]\nxres=abc\nyres=0\nhq=x\n", 640, 480, 0, "test.tga"},
        {"[options]\nxres=-5\nyres=99999999999999\nhq=2\n", 640, 480, 2, "test.tga"},
        {"[options]\nxres=800\nyres=600x\nrender_to=\"a b.tga\"\n", 800, 480, 0, "a b.tga"},
        {"[options\nxres=800\n", 640, 480, 0, "test.tga"},
        {"\x01\xff\xfe garbage \0\n=\n[]\n", 640, 480, 0, "test.tga"},
        {"[options]\nxres=100\nxres=200\n", 100, 480, 0, "test.tga"},  // the first one counts
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        write_file(dir.file("s.ini"), c.content);
        const FrontEndSettings s = read_front_end_settings(dir.file("s.ini"));
        EXPECT_EQ(s.xres, c.xres);
        EXPECT_EQ(s.yres, c.yres);
        EXPECT_EQ(s.hq, c.hq);
        EXPECT_EQ(s.render_to, c.render_to);
    }
    write_file(dir.file("s.ini"), "[options]\nrender_to=" + long_name + "\n");
    // Names are cut to 255 characters, so 45 of the 300 are lost.
    EXPECT_EQ(read_front_end_settings(dir.file("s.ini")).render_to, long_name.substr(0, 255));
}

TEST(FrontEndSettings, UnreadableOrUnwritablePlacesNeverStopTheProgram) {
    TempDir dir;
    // A folder where the file should be: read gives defaults, write fails.
    std::filesystem::create_directories(dir.file("orvXgui.ini"));
    EXPECT_EQ(read_front_end_settings(dir.file("orvXgui.ini")).xres, 640);
    EXPECT_FALSE(write_front_end_settings(dir.file("orvXgui.ini"), FrontEndSettings{}));
    EXPECT_FALSE(write_front_end_settings("", FrontEndSettings{}));
    // A name that cannot be put on one line is cut at its first line end.
    FrontEndSettings s;
    // Written uncut, this name would put a line "xres=1" of its own into the section.
    s.render_to = "a.tga\nxres=1";
    ASSERT_TRUE(write_front_end_settings(dir.file("ok.ini"), s));
    EXPECT_EQ(read_front_end_settings(dir.file("ok.ini")).render_to, "a.tga");
    EXPECT_EQ(read_front_end_settings(dir.file("ok.ini")).xres, 640);
}

TEST(FrontEndSettings, FileLivesInTheUserConfigurationFolder) {
    {
        ScopedEnv config("XDG_CONFIG_HOME", "/cfg/home");
        EXPECT_EQ(settings_file_path(), "/cfg/home/orvane/orvXgui.ini");
    }
    {
        // A relative folder is passed over as if the variable were not set, and the path is built
        // from HOME instead.
        ScopedEnv config("XDG_CONFIG_HOME", "relative/is/ignored");
        ScopedEnv home("HOME", "/home/someone");
        EXPECT_EQ(settings_file_path(), "/home/someone/.config/orvane/orvXgui.ini");
    }
    {
        ScopedEnv config("XDG_CONFIG_HOME", nullptr);
        ScopedEnv home("HOME", nullptr);
        // With no folder to go by the path is empty, and write_front_end_settings returns false
        // for an empty path, so nothing is written to a stray place.
        EXPECT_EQ(settings_file_path(), "");
    }
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

TEST(FrontEndSettings, LivePreviewSwitchIsRememberedAndTakenOutWhenOff) {
    TempDir dir;
    const std::string path = dir.file("orvXgui.ini");
    FrontEndSettings s;
    EXPECT_FALSE(read_front_end_settings(path).live_preview);  // off by default
    s.live_preview = true;
    ASSERT_TRUE(write_front_end_settings(path, s));
    EXPECT_NE(read_file(path).find("live_preview=1\n"), std::string::npos);
    EXPECT_TRUE(read_front_end_settings(path).live_preview);
    s.live_preview = false;
    ASSERT_TRUE(write_front_end_settings(path, s));
    EXPECT_EQ(read_file(path).find("live_preview"), std::string::npos);
    EXPECT_FALSE(read_front_end_settings(path).live_preview);
    write_file(path, "[options]\nlive_preview=yes\n");  // damaged: the default
    EXPECT_FALSE(read_front_end_settings(path).live_preview);
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

TEST(FrontEndSettings, FrameFieldsRoundTripAndEmptyOnesLeaveNoKey) {
    TempDir dir;
    const std::string path = dir.file("orvXgui.ini");
    // A file of a window without the fields: none of them, and its own keys kept.
    write_file(path, "[options]\nxres=320\nmine=kept\n");
    FrontEndSettings s = read_front_end_settings(path);
    for (const std::string* field : {&s.first_frame, &s.last_frame, &s.first_frame_clock, &s.last_frame_clock})
        EXPECT_EQ(*field, "");
    s.first_frame = "1";
    s.last_frame = "60";
    s.first_frame_clock = "-0.5";
    s.last_frame_clock = "not a number";  // kept as typed: Render judges it
    ASSERT_TRUE(write_front_end_settings(path, s));
    EXPECT_EQ(read_file(path),
              "[options]\nxres=320\nmine=kept\nyres=480\nhq=0\nrender_to=test.tga\nfirst_frame=1\nlast_frame=60\n"
              "first_frame_clock=-0.5\nlast_frame_clock=not a number\n");
    const FrontEndSettings back = read_front_end_settings(path);
    EXPECT_EQ(back.first_frame, "1");
    EXPECT_EQ(back.last_frame, "60");
    EXPECT_EQ(back.first_frame_clock, "-0.5");
    EXPECT_EQ(back.last_frame_clock, "not a number");
    // Emptied fields take their keys out: the file is the one before.
    s.first_frame = s.last_frame = s.first_frame_clock = s.last_frame_clock = "";
    ASSERT_TRUE(write_front_end_settings(path, s));
    EXPECT_EQ(read_file(path), "[options]\nxres=320\nmine=kept\nyres=480\nhq=0\nrender_to=test.tga\n");
    // A long field is cut to its limit, a line end ends it.
    s.last_frame = std::string(100, '9');
    s.first_frame = "3\nxres=1";
    ASSERT_TRUE(write_front_end_settings(path, s));
    EXPECT_EQ(read_front_end_settings(path).last_frame, std::string(FRAME_FIELD_LIMIT, '9'));
    EXPECT_EQ(read_front_end_settings(path).first_frame, "3");
    EXPECT_EQ(read_front_end_settings(path).xres, 320);
}

}  // namespace
}  // namespace orv
