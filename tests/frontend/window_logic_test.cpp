#include "frontend/window_logic.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "driver/messages.h"

namespace orv {
namespace {

TEST(RenderArguments, SevenWordsFromScenePathAndSettings) {
    FrontEndSettings s;
    s.xres = 320;
    s.yres = 200;
    s.render_to = "pic.tga";
    const std::vector<std::string> expected = {"orv.exe", "+L./include", "+I/scenes/a b.orv", "+Opic.tga",
                                               "+W320",   "+H200",       "+D"};
    EXPECT_EQ(render_arguments("/scenes/a b.orv", s), expected);
}

TEST(RenderArguments, BeforeAnyOpenTheInputWordIsEmptyAndHqIsNotPassed) {
    FrontEndSettings s;
    const std::vector<std::string> plain = render_arguments("", s);
    EXPECT_EQ(plain[2], "+I");
    s.hq = 1;
    EXPECT_EQ(render_arguments("", s), plain);
}

TEST(NumberField, ReadsUnsignedDecimalsOrZero) {
    const std::pair<const char*, int> cases[] = {
        {"640", 640}, {"  32 ", 32}, {"0", 0},         {"", 0},          {"-5", 0},
        {"12a", 0},   {"0x10", 0},   {"2147483647", 2147483647}, {"2147483648", 0}, {"99999999999999999999", 0},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(read_number_field(text), value) << text;
}

TEST(ReportErrors, DecliningSuppressesEveryLaterWarning) {
    std::vector<std::string> asked;
    bool answer = true;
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
    EXPECT_EQ(asked.size(), 2u);
}

TEST(PreviewArea, ControlLessSixPixelMarginWithTheWindowImageSize) {
    FrontEndSettings s;
    s.xres = 320;
    s.yres = 200;
    const PreviewArea a = preview_area_for({10, 20, 166, 106}, s, 64, 48);
    EXPECT_EQ(a.left, 10);
    EXPECT_EQ(a.top, 20);
    EXPECT_EQ(a.right, 170);
    EXPECT_EQ(a.bottom, 120);
    EXPECT_EQ(a.image_width, 320);
    EXPECT_EQ(a.image_height, 200);
    // The last image pixel lands on the area's last pixel.
    const PreviewPoint last = scale_preview_pixel(319, 199, a.left, a.top, a.right, a.bottom, a.image_width,
                                                  a.image_height);
    EXPECT_EQ(last.x, 10 + 159);
    EXPECT_EQ(last.y, 20 + 99);
    const PreviewPoint first = scale_preview_pixel(0, 0, a.left, a.top, a.right, a.bottom, a.image_width,
                                                   a.image_height);
    EXPECT_EQ(first.x, 10);
    EXPECT_EQ(first.y, 20);
}

TEST(PreviewArea, UnusableSizeSettingsScaleFromTheTracerImage) {
    FrontEndSettings s;
    s.xres = 0;
    s.yres = -3;
    const PreviewArea a = preview_area_for({0, 0, 100, 100}, s, 64, 48);
    EXPECT_EQ(a.image_width, 64);
    EXPECT_EQ(a.image_height, 48);
    EXPECT_EQ(preview_area_for({0, 0, 100, 100}, s, 0, 0).image_width, 1);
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
        const Rect r = dialog_rect(c.units.x, c.units.y, c.units.w, c.units.h);
        EXPECT_LE(r.x + r.w, main_window_width()) << c.text;
        EXPECT_LE(r.y + r.h + MENU_BAR_HEIGHT, main_window_height()) << c.text;
    }
    EXPECT_THROW(main_control_rect(999), std::out_of_range);
}

TEST(CellReveal, ShowsEveryCellExactlyOnce) {
    CellReveal reveal;
    std::minstd_rand rng(7);
    std::set<std::pair<int, int>> seen;
    CellReveal::Cell cell{};
    while (reveal.next([&] { return static_cast<int>(rng() & 0x7FFF); }, cell)) {
        EXPECT_TRUE(reveal.shown(cell.column, cell.row));
        EXPECT_TRUE(seen.insert({cell.column, cell.row}).second);
    }
    EXPECT_EQ(seen.size(), 64u);
    EXPECT_TRUE(reveal.done());
}

TEST(CellReveal, AGeneratorStuckOnOneNumberStillEnds) {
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
