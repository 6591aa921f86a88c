#include "frontend/scene_style.h"

#include <gtest/gtest.h>

#include "platform/fltk_canvas.h"

namespace orv {
namespace {

TEST(SceneStyle, KeywordsCommentsStringsAndNumbersAreColoured) {
    struct Case {
        std::string text, styles;
    };
    // A plain, B keyword, C comment, D string, E number, F directive.
    const Case cases[] = {
        {"sphere { <0, 1.5, -2e3>, 1 }", "BBBBBBAAAAEAAEEEAAAEEEAAAEAA"},
        {"box1 // box\nbox", "AAAAACCCCCCABBB"},
        {"/* a /* nested */ still */q", "CCCCCCCCCCCCCCCCCCCCCCCCCCA"},
        {"/* never closed", "CCCCCCCCCCCCCCC"},
        {"#declare R = \"a.gif\" .5", "FFFFFFFFAAAAADDDDDDDAEE"},
        {"\"open string\nred", "DDDDDDDDDDDDABBB"},
        {"Sphere", "AAAAAA"},  // keywords are matched exactly
        {"", ""},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.styles.size(), c.text.size()) << c.text;
        EXPECT_EQ(scene_styles(c.text), c.styles) << c.text;
    }
}

TEST(PreviewFit, PictureKeepsItsAspectRatioCentredInTheArea) {
    struct Case {
        CanvasBox area;
        int w, h;
        CanvasBox fitted;
    };
    const Case cases[] = {
        {{0, 0, 200, 100}, 64, 48, {33, 0, 133, 100}},   // taller than the area: height-limited
        {{10, 20, 200, 200}, 64, 32, {10, 70, 200, 100}},  // wider: width-limited
        {{0, 0, 64, 48}, 64, 48, {0, 0, 64, 48}},        // exactly the size
        {{0, 0, 300, 10}, 1, 1000, {149, 0, 1, 10}},     // never thinner than a pixel
        {{5, 5, 0, 10}, 64, 48, {5, 5, 0, 0}},
        {{5, 5, 10, 10}, 0, 48, {5, 5, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(fit_picture(c.area, c.w, c.h), c.fitted) << c.w << "x" << c.h;
}

}  // namespace
}  // namespace orv
