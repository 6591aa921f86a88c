#include "frontend/window_logic.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>

#include "driver/messages.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

// Compared as the words they stand for (the option reader reads them so).
std::vector<std::string> words_of(const orvane::RenderSettings& r) {
    std::vector<std::string> words;
    for (const std::string& path : r.library_paths) words.push_back("+L" + path);
    if (r.scene_file) words.push_back("+I" + *r.scene_file);
    if (r.output_file) words.push_back("+O" + *r.output_file);
    if (r.width) words.push_back("+W" + std::to_string(*r.width));
    if (r.height) words.push_back("+H" + std::to_string(*r.height));
    if (r.preview) words.push_back(*r.preview ? "+D" : "-D");
    if (r.output_format) words.push_back(std::string("+F") + *r.output_format);
    if (r.first_frame) words.push_back("+KFI" + std::to_string(*r.first_frame));
    if (r.last_frame) words.push_back("+KFF" + std::to_string(*r.last_frame));
    if (r.first_frame_clock) words.push_back("+KI" + std::to_string(*r.first_frame_clock));
    if (r.last_frame_clock) words.push_back("+KF" + std::to_string(*r.last_frame_clock));
    EXPECT_FALSE(r.first_frame_rendered || r.last_frame_rendered);
    words.insert(words.end(), r.option_words.begin(), r.option_words.end());
    EXPECT_FALSE(r.scene_text);
    return words;
}

TEST(RenderSettingsFor, SixSettingsFromScenePathAndSettings) {
    FrontEndSettings s;
    s.xres = 320;
    s.yres = 200;
    s.render_to = "pic.tga";
    const std::vector<std::string> expected = {"+L/scenes",   "+L./include", "+I/scenes/a b.orv", "+O/scenes/pic.tga",
                                               "+W320",       "+H200",       "+D"};
    EXPECT_EQ(words_of(render_settings_for("/scenes/a b.orv", s)), expected);
}

// A scene renders as if run from its folder: found beside it first, the
// output beside it unless the field names a place of its own.
TEST(RenderSettingsFor, TheScenesFolderComesFirstAndARelativeOutputGoesBesideIt) {
    struct Case {
        const char* scene;
        const char* render_to;
        std::vector<std::string> paths;
        std::string output;
    };
    const std::string here = std::filesystem::current_path().string();
    const Case cases[] = {
        {"/work/land/landscape.orv", "land.tga", {"/work/land", "./include"}, "/work/land/land.tga"},
        {"/work/land/landscape.orv", "out/land.tga", {"/work/land", "./include"}, "/work/land/out/land.tga"},
        {"/work/land/landscape.orv", "/tmp/land.tga", {"/work/land", "./include"}, "/tmp/land.tga"},
        {"/work/land/../sky/sky.orv", "sky.png", {"/work/sky", "./include"}, "/work/sky/sky.png"},
        {"near.orv", "n.tga", {here, "./include"}, here + "/n.tga"},
        {"/work/land/landscape.orv", "", {"/work/land", "./include"}, ""},
    };
    for (const Case& c : cases) {
        FrontEndSettings s;
        s.render_to = c.render_to;
        const orvane::RenderSettings r = render_settings_for(c.scene, s);
        EXPECT_EQ(r.library_paths, c.paths) << c.scene << " " << c.render_to;
        EXPECT_EQ(r.output_file, c.output) << c.scene << " " << c.render_to;
    }
    EXPECT_EQ(scene_folder_of("/a/b/c.orv"), "/a/b");
    EXPECT_EQ(scene_folder_of("c.orv"), here);
}

TEST(RenderSettingsFor, OutputNamesOfTheOtherFormatsAddTheirFormat) {
    struct Case {
        const char* name;
        const char* output;
        const char* format;  // "" for none
    };
    const Case cases[] = {
        {"pic.tga", "+O/s/pic.tga", ""},
        {"pic.png", "+O/s/pic.png", ""},  // the tracer's rule for the name decides
        {"pic.dis", "+O/s/pic.dis", "+FD"},
        {"PIC.DIS", "+O/s/PIC.DIS", "+FD"},
        {"planes.r8", "+O/s/planes", "+FR"},
        {"dir.r8/planes.B8", "+O/s/dir.r8/planes", "+FR"},
        {"r8", "+O/s/r8", ""},
        {".dis", "+O/s/.dis", "+FD"},
    };
    for (const Case& c : cases) {
        FrontEndSettings s;
        s.render_to = c.name;
        const std::vector<std::string> words = words_of(render_settings_for("/s/a.orv", s));
        EXPECT_EQ(words[3], c.output) << c.name;
        if (c.format[0]) {
            ASSERT_EQ(words.size(), 8u) << c.name;
            EXPECT_EQ(words[7], c.format) << c.name;
        } else {
            EXPECT_EQ(words.size(), 7u) << c.name;
        }
    }
}

TEST(RenderSettingsFor, BeforeAnyOpenTheSceneIsEmptyAndHqIsNotPassed) {
    FrontEndSettings s;
    const std::vector<std::string> plain = words_of(render_settings_for("", s));
    EXPECT_EQ(plain[1], "+I");
    s.hq = 1;
    EXPECT_EQ(words_of(render_settings_for("", s)), plain);
}

// Each frame field that is not empty is its word: a number of its kind as
// the setting, other text as the word, for the tracer to refuse.
TEST(RenderSettingsFor, FrameFieldsAreTheirWordsAndEmptyOnesNone) {
    struct Case {
        const char *first, *last, *first_clock, *last_clock;
        std::optional<int> first_frame, last_frame;
        std::optional<double> first_frame_clock, last_frame_clock;
        std::vector<std::string> words;  // the option words added
    };
    const Case cases[] = {
        {"", "", "", "", {}, {}, {}, {}, {}},
        {" ", "\t", "", " ", {}, {}, {}, {}, {}},
        {"1", "60", "0", "0.979166", 1, 60, 0.0, 0.979166, {}},
        {"", "2", "", "", {}, 2, {}, {}, {}},
        {" 3 ", "5", "-1.5", "2e1", 3, 5, -1.5, 20.0, {}},
        {"5", "3", "", "", 5, 3, {}, {}, {}},  // the tracer says what is wrong
        {"-2", "", "", "", -2, {}, {}, {}, {}},
        {"abc", "2.5", "x1", "1 2", {}, {}, {}, {}, {"+KFIabc", "+KFF2.5", "+KIx1", "+KF1 2"}},
        {"", "99999999999", "nan", "1e400", {}, {}, {}, {}, {"+KFF99999999999", "+KInan", "+KF1e400"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + "|" + c.last + "|" + c.first_clock + "|" + c.last_clock);
        FrontEndSettings s;
        s.first_frame = c.first;
        s.last_frame = c.last;
        s.first_frame_clock = c.first_clock;
        s.last_frame_clock = c.last_clock;
        const orvane::RenderSettings r = render_settings_for("/s/a.orv", s);
        EXPECT_EQ(r.first_frame, c.first_frame);
        EXPECT_EQ(r.last_frame, c.last_frame);
        EXPECT_EQ(r.first_frame_clock, c.first_frame_clock);
        EXPECT_EQ(r.last_frame_clock, c.last_frame_clock);
        EXPECT_EQ(r.option_words, c.words);
    }
    // Without a sequence the render is the one the window always made.
    EXPECT_EQ(words_of(render_settings_for("/s/a.orv", FrontEndSettings{})).size(), 7u);
}

TEST(FrameCaption, NamesTheFrameAndItsPlaceAmongTheFramesRendered) {
    struct Case {
        int number, position, count;
        const char* caption;
    };
    const Case cases[] = {
        {3, 3, 60, "Frame 3 of 60"},
        {1, 1, 1, "Frame 1 of 1"},
        {12, 3, 11, "Frame 12 (3 of 11)"},  // a sequence from frame 10
        {0, 1, 5, "Frame 0 (1 of 5)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(frame_caption(FrameStart{c.number, c.position, c.count, "f.tga", 0.5}), c.caption);
}

TEST(ErrorFilePath, FoundAsTheTracerFindsIt) {
    testing::TempDir dir;
    std::filesystem::create_directories(dir.file("scenes/inc"));
    std::filesystem::create_directories(dir.file("lib"));
    testing::write_file(dir.file("scenes/a.inc"), "x");
    testing::write_file(dir.file("lib/a.inc"), "x");
    testing::write_file(dir.file("lib/b.inc"), "x");
    testing::write_file(dir.file("scenes/inc/c.inc"), "x");
    const std::vector<std::string> paths = {dir.file("scenes"), dir.file("lib")};
    EXPECT_EQ(error_file_path("a.inc", paths), dir.file("scenes/a.inc"));  // the first path that has it
    EXPECT_EQ(error_file_path("b.inc", paths), dir.file("lib/b.inc"));
    EXPECT_EQ(error_file_path("inc/c.inc", paths), dir.file("scenes/inc/c.inc"));
    EXPECT_EQ(error_file_path(dir.file("lib/b.inc"), paths), dir.file("lib/b.inc"));  // as written
    EXPECT_EQ(error_file_path("none.inc", paths), "");
    EXPECT_EQ(error_file_path("inc", paths), "");  // a folder is no file
    EXPECT_EQ(error_file_path("", paths), "");
}

TEST(NumberField, ReadsUnsignedDecimalsOrZero) {
    // Spaces around the number are allowed, but a sign, a letter or a hex prefix makes the whole
    // field 0. 2147483647 is the largest 32-bit int, and one more gives 0 instead of wrapping. A
    // caller cannot tell a typed 0 from bad text.
    const std::pair<const char*, int> cases[] = {
        {"640", 640}, {"  32 ", 32}, {"0", 0},         {"", 0},          {"-5", 0},
        {"12a", 0},   {"0x10", 0},   {"2147483647", 2147483647}, {"2147483648", 0}, {"99999999999999999999", 0},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(read_number_field(text), value) << text;
}

TEST(ReportErrors, DecliningSuppressesEveryLaterWarning) {
    std::vector<std::string> asked;
    bool answer = true;
    // The answer is captured by reference, so changing the variable below changes the reply to the
    // next question.
    ErrorReporter reporter([&](const std::string& text) {
        asked.push_back(text);
        return answer;
    });
    reporter.warn("File is not saved");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "File is not saved\r\n\r\nReport more errors ?");
    EXPECT_TRUE(reporter.reporting());
    answer = false;
    reporter.warn("File is not saved");
    EXPECT_FALSE(reporter.reporting());
    reporter.warn("File is not saved");
    // The third warning never reached the callback: only the first and the declined second were
    // asked.
    EXPECT_EQ(asked.size(), 2u);
}

TEST(PreviewArea, PicturePixelsAreImagePixelsUpToTheSizeLimit) {
    const PreviewArea a = preview_area_for(320, 200);
    EXPECT_EQ(a.left, 0);
    EXPECT_EQ(a.top, 0);
    EXPECT_EQ(a.right, 320);
    EXPECT_EQ(a.bottom, 200);
    // Right and bottom are exclusive, so in a 320 x 200 area the last pixel is 319, 199.
    const PreviewPoint last = scale_preview_pixel(319, 199, a.left, a.top, a.right, a.bottom, a.image_width,
                                                  a.image_height);
    EXPECT_EQ(last.x, 319);
    EXPECT_EQ(last.y, 199);
    // A very wide image is kept smaller with its aspect ratio; its last
    // pixel still lands inside the picture.
    const PreviewArea wide = preview_area_for(8000, 1000);
    EXPECT_EQ(wide.right, MAX_PREVIEW_SIDE);
    // The image is 8 to 1, so its height is an eighth of the limited width.
    EXPECT_EQ(wide.bottom, 256);
    const PreviewPoint corner = scale_preview_pixel(7999, 999, 0, 0, wide.right, wide.bottom, 8000, 1000);
    EXPECT_EQ(corner.x, MAX_PREVIEW_SIDE - 1);
    // 999 * 256 / 1000 is 255.7, and rounding down keeps the point inside the 256 rows.
    EXPECT_EQ(corner.y, 255);
    const PreviewArea tall = preview_area_for(10, 5000);
    // The width would be 10/5000 of the limit, a little over 4, and the fraction is dropped.
    EXPECT_EQ(tall.right, 4);
    EXPECT_EQ(tall.bottom, MAX_PREVIEW_SIDE);
    // Sizes that are no size still give a picture.
    EXPECT_EQ(preview_area_for(0, -3).right, 1);
    EXPECT_EQ(preview_area_for(0, -3).bottom, 1);
}

TEST(Progress, FractionOfRowsDone) {
    EXPECT_FLOAT_EQ(progress_fraction(0, 48), 0.0f);
    EXPECT_FLOAT_EQ(progress_fraction(12, 48), 0.25f);
    EXPECT_FLOAT_EQ(progress_fraction(48, 48), 1.0f);
    EXPECT_FLOAT_EQ(progress_fraction(60, 48), 1.0f);
    // A picture of no rows counts as not started, which avoids dividing by zero.
    EXPECT_FLOAT_EQ(progress_fraction(3, 0), 0.0f);
}

TEST(MainLayout, DefaultSizeIsDialogOneAndGrowingGrowsEditorLogAndPreview) {
    const MainLayout base = main_layout(main_window_width(), main_window_height());
    const auto& controls = main_dialog_controls();
    for (size_t i = 0; i < controls.size(); ++i) {
        const Rect want = window_rect(controls[i]);
        // The layout's rectangles run parallel to main_dialog_controls(), so one index serves both
        // lists and their order must stay the same.
        const Rect got = base.controls[i];
        EXPECT_TRUE(got.x == want.x && got.y == want.y && got.w == want.w && got.h == want.h) << controls[i].text;
    }
    // Smaller than the default is laid out as the default.
    EXPECT_EQ(layout_rect(main_layout(100, 100), ID_EDITOR).w, layout_rect(base, ID_EDITOR).w);

    const int dw = 300, dh = 150;
    const MainLayout big = main_layout(main_window_width() + dw, main_window_height() + dh);
    const Rect editor = layout_rect(big, ID_EDITOR), preview = layout_rect(big, ID_PREVIEW);
    const Rect log = layout_rect(big, ID_LOG), render = layout_rect(big, ID_RENDER_BUTTON);
    const Rect width = layout_rect(big, ID_WIDTH);
    EXPECT_EQ(editor.w, layout_rect(base, ID_EDITOR).w + dw / 2);
    EXPECT_EQ(editor.h, layout_rect(base, ID_EDITOR).h + dh * 2 / 3);
    // The preview takes what the editor's half leaves: 150 each for 300 extra, and with an odd
    // number no pixel is lost to rounding. Both also grow by two thirds of the extra height, 100
    // of 150.
    EXPECT_EQ(preview.w, layout_rect(base, ID_PREVIEW).w + dw - dw / 2);
    EXPECT_EQ(preview.h, layout_rect(base, ID_PREVIEW).h + dh * 2 / 3);
    EXPECT_EQ(log.w, layout_rect(base, ID_LOG).w + dw);
    // This comes down to the old bottom edge plus dh, so the log keeps its distance from the
    // window's bottom.
    EXPECT_EQ(log.y + log.h, main_window_height() + dh - (main_window_height() - (layout_rect(base, ID_LOG).y +
                                                                                 layout_rect(base, ID_LOG).h)));
    // Buttons stay at the right edge, fields under the preview, and the
    // progress bar between the preview and the fields.
    EXPECT_EQ(render.x, layout_rect(base, ID_RENDER_BUTTON).x + dw);
    EXPECT_EQ(width.x, preview.x);
    EXPECT_GT(width.y, preview.y + preview.h);
    EXPECT_EQ(big.progress.x, preview.x);
    EXPECT_EQ(big.progress.w, preview.w);
    EXPECT_GT(big.progress.y, preview.y + preview.h);
    EXPECT_LT(big.progress.y + big.progress.h, width.y);
    EXPECT_EQ(big.menu.w, main_window_width() + dw);
    // Nothing overlaps the editor or leaves the window.
    for (size_t i = 0; i < controls.size(); ++i) {
        const Rect r = big.controls[i];
        EXPECT_LE(r.x + r.w, main_window_width() + dw) << controls[i].text;
        EXPECT_LE(r.y + r.h, main_window_height() + dh) << controls[i].text;
        // A control is clear of the editor when it starts beyond its right edge or below its
        // bottom edge. Labels are exempt.
        if (controls[i].id != ID_EDITOR && controls[i].kind != ControlKind::Label)
            EXPECT_TRUE(r.x >= editor.x + editor.w || r.y >= editor.y + editor.h) << controls[i].text;
    }
}

TEST(MainLayout, SizeFieldsHoldFiveDigitsBesideEachOther) {
    const Rect width = main_control_rect(ID_WIDTH), height = main_control_rect(ID_HEIGHT), hq = main_control_rect(ID_HQ);
    // Five digits of the 12-pixel field font are at most 5 x 7 pixels, and
    // the field's frame and margins take 6 more.
    for (const Rect& r : {width, height}) EXPECT_GE(r.w, 5 * 7 + 6);
    EXPECT_LT(width.x + width.w, height.x);
    EXPECT_LT(height.x + height.w, hq.x);
    EXPECT_LT(hq.x + hq.w, main_control_rect(ID_RENDER_BUTTON).x);
}

TEST(WindowPlace, StartsAtASizeThatSuitsTheScreenOrWhereItWasLeft) {
    FrontEndSettings fresh;
    const Rect laptop{0, 0, 1280, 770};  // a 1280 x 800 screen less its panel
    const Rect r = initial_window_rect(fresh, laptop);
    EXPECT_EQ(r.w, DEFAULT_WINDOW_W);
    EXPECT_EQ(r.h, 710);
    EXPECT_EQ(r.x, (1280 - r.w) / 2);
    EXPECT_EQ(r.y, (770 - r.h) / 2);
    EXPECT_EQ(initial_window_rect(fresh, {0, 0, 2560, 1440}).w, DEFAULT_WINDOW_W);
    EXPECT_EQ(initial_window_rect(fresh, {0, 0, 2560, 1440}).h, DEFAULT_WINDOW_H);
    // A small screen still gets the smallest window.
    const Rect small = initial_window_rect(fresh, {0, 0, 500, 400});
    EXPECT_EQ(small.w, main_window_width());
    EXPECT_EQ(small.h, main_window_height());
    EXPECT_EQ(small.x, 0);

    struct Case {
        int x, y, w, h;
        Rect want;
    };
    const Case cases[] = {
        {100, 50, 900, 600, {100, 50, 900, 600}},           // as it was left
        {900, 500, 900, 600, {380, 170, 900, 600}},         // pulled back onto the screen
        {-300, -20, 900, 600, {0, 0, 900, 600}},
        {0, 0, 5000, 3000, {0, 0, 1280, 770}},              // no larger than the screen
        {10, 10, 100, 100, {10, 10, main_window_width(), main_window_height()}},  // no smaller than the default
    };
    for (const Case& c : cases) {
        FrontEndSettings s;
        s.window_x = c.x, s.window_y = c.y, s.window_w = c.w, s.window_h = c.h;
        const Rect got = initial_window_rect(s, laptop);
        EXPECT_TRUE(got.x == c.want.x && got.y == c.want.y && got.w == c.want.w && got.h == c.want.h)
            << c.x << "," << c.y << " " << c.w << "x" << c.h << " gave " << got.x << "," << got.y << " " << got.w
            << "x" << got.h;
    }
}

TEST(MainLayout, DialogUnitsScaleToPixelsBelowTheMenuBar) {
    EXPECT_EQ(main_window_width(), 594);
    EXPECT_EQ(main_window_height(), 445 + MENU_BAR_HEIGHT);
    const Rect preview = main_control_rect(ID_PREVIEW);
    EXPECT_EQ(preview.x, 366);
    EXPECT_EQ(preview.y, 45 + MENU_BAR_HEIGHT);
    EXPECT_EQ(preview.w, 216);
    EXPECT_EQ(preview.h, 167);
    // Every control lies inside the window.
    for (const DialogControl& c : main_dialog_controls()) {
        // dialog_rect leaves out the menu bar, so its height is added below; main_control_rect,
        // used above, already includes it.
        const Rect r = dialog_rect(c.units.x, c.units.y, c.units.w, c.units.h);
        EXPECT_LE(r.x + r.w, main_window_width()) << c.text;
        EXPECT_LE(r.y + r.h + MENU_BAR_HEIGHT, main_window_height()) << c.text;
    }
    // An unknown id throws, so a mistyped one cannot pass for an empty rectangle.
    EXPECT_THROW(main_control_rect(999), std::out_of_range);
}

TEST(CellReveal, ShowsEveryCellExactlyOnce) {
    CellReveal reveal;
    // The fixed seed makes every run draw the same numbers, and the mask below keeps them from 0
    // to 32767.
    std::minstd_rand rng(7);
    std::set<std::pair<int, int>> seen;
    CellReveal::Cell cell{};
    while (reveal.next([&] { return static_cast<int>(rng() & 0x7FFF); }, cell)) {
        EXPECT_TRUE(reveal.shown(cell.column, cell.row));
        // insert reports false for a pair already in the set, so a cell revealed twice fails here.
        EXPECT_TRUE(seen.insert({cell.column, cell.row}).second);
    }
    EXPECT_EQ(seen.size(), 64u);
    EXPECT_TRUE(reveal.done());
}

TEST(CellReveal, AGeneratorStuckOnOneNumberStillEnds) {
    // A constant number points to the same place each time, so next() itself has to move on to a
    // cell not yet shown, or the loop would not end after 64.
    CellReveal reveal;
    CellReveal::Cell cell{};
    int count = 0;
    while (reveal.next([] { return 3; }, cell)) ++count;
    EXPECT_EQ(count, 64);
}

TEST(RefusedCommands, MessageNamesTheCommand) {
    EXPECT_EQ(refused_message("Open"), "A render is in progress: Open is refused until it ends.\n");
}

}  // namespace
}  // namespace orv
