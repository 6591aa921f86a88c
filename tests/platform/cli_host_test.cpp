/*
 * Tests two duties of the command-line host: turning the single-byte borders of the statistics box
 * into Unicode, and passing preview pixels to a window surface. The preview tests install an
 * opener that returns either nothing or a fake surface, so they need no display. The fake records
 * into variables owned by the test, and standard error is redirected to a temporary file to count
 * the messages.
 */
#include "platform/box_text.h"
#include "platform/cli_host.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orv::testing {
namespace {

TEST(StatisticsBoxCharacters, BordersBecomeUnicodeAndTheTextStaysAsItIs) {
    const std::string top = "\xC9" + std::string(3, '\xCD') + "\xBB\n";
    // The literal is split after \xBA because a hex escape takes in all hex digits that follow,
    // and the letter "a" is one. The inner \xBA is the second byte of a UTF-8 character and must
    // not turn into a border.
    const std::string text = "\xBA" "a \xC2\xBA b" "\xBA\n";  // a UTF-8 "º" inside
    const std::string heading = "\xBA   Ray -\xAF Shape\xBA\n";
    const std::string separator = "\xBA---\xBA\n";
    const std::string bottom = "\xC8" + std::string(3, '\xCD') + "\xBC\n";
    EXPECT_EQ(box_to_unicode("\n" + top + text + heading + separator + bottom),
              "\n\u2554\u2550\u2550\u2550\u2557\n"
              "\u2551a \xC2\xBA b\u2551\n"
              "\u2551   Ray -\u00BB Shape\u2551\n"
              "\u2551---\u2551\n"
              "\u255A\u2550\u2550\u2550\u255D\n");
}

TEST(StatisticsBoxCharacters, PlainTextIsLeftAlone) {
    EXPECT_EQ(box_to_unicode("Done Tracing\n"), "Done Tracing\n");
    // A border byte on its own, outside a box, is passed through unchanged.
    EXPECT_EQ(box_to_unicode("\xBA"), "\xBA");
}

// Standard error of this process into a file for the scope.
class CapturedStderr {
public:
    // Descriptor 2 is duplicated before it is replaced, so restore can put it back. The flush
    // sends text buffered earlier to the old target and not into the capture.
    CapturedStderr() : file_(std::tmpfile()), saved_(dup(2)) {
        std::fflush(stderr);
        dup2(fileno(file_), 2);
    }
    ~CapturedStderr() {
        restore();
        std::fclose(file_);
    }
    // Ends the capture, so later output goes to the real standard error. The rewind is needed
    // because descriptor 2 shared its file position with file_.
    std::string text() {
        restore();
        std::string t;
        std::rewind(file_);
        int c;
        while ((c = std::fgetc(file_)) != EOF) t += static_cast<char>(c);
        return t;
    }

private:
    // Runs from both text and the destructor; saved_ at -1 makes the second call do nothing. The
    // flush comes first so that pending text still reaches the file.
    void restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        saved_ = -1;
    }
    std::FILE* file_;
    int saved_;
};

struct Plot {
    int x, y;
    unsigned char r, g, b;
};

// plots and pumps are borrowed pointers: the host owns the surface and may destroy it, while the
// test still reads the records afterwards.
class FakeSurface : public PreviewSurface {
public:
    FakeSurface(int w, int h, std::vector<Plot>* plots, int* pumps) : w_(w), h_(h), plots_(plots), pumps_(pumps) {}
    int width() const override { return w_; }
    int height() const override { return h_; }
    void set_pixel(int x, int y, unsigned char r, unsigned char g, unsigned char b) override {
        plots_->push_back({x, y, r, g, b});
    }
    void pump_events() override { ++*pumps_; }

private:
    int w_, h_;
    std::vector<Plot>* plots_;
    int* pumps_;
};

TEST(CliPreview, WithoutADisplayRendersWithoutPreviewAndSaysSoOnce) {
    CapturedStderr captured;
    {
        // The host lives in an inner scope so that anything it prints up to and including its
        // destruction is part of the compared text. Two failed openings must give one message.
        CliHost cli;
        cli.set_preview_opener([](int, int) { return std::unique_ptr<PreviewSurface>(); });
        PreviewArea area;
        EXPECT_FALSE(cli.open_preview(320, 200, area));
        EXPECT_FALSE(cli.open_preview(320, 200, area));
        cli.set_preview_pixel(1, 1, 2, 3, 4);  // ignored
    }
    EXPECT_EQ(captured.text(), "No display for the preview; rendering without it.\n");
}

TEST(CliPreview, PixelsGoToTheOpenedSurfaceScaledToItsSize) {
    std::vector<Plot> plots;
    int pumps = 0;
    CliHost cli;
    // The opener grants half of what is asked, 160 x 100 for 320 x 200. The area then spans the
    // surface, while its image size stays that of the picture.
    cli.set_preview_opener([&](int w, int h) { return std::make_unique<FakeSurface>(w / 2, h / 2, &plots, &pumps); });
    PreviewArea area;
    ASSERT_TRUE(cli.open_preview(320, 200, area));
    EXPECT_EQ(area.right - area.left, 160);
    EXPECT_EQ(area.bottom - area.top, 100);
    EXPECT_EQ(area.image_width, 320);
    EXPECT_EQ(area.image_height, 200);
    // The last pixel in surface coordinates; it arrives at 159, 99 without further scaling.
    cli.set_preview_pixel(159, 99, 10, 20, 30);
    cli.drain_events();
    ASSERT_EQ(plots.size(), 1u);
    EXPECT_EQ(plots[0].x, 159);
    EXPECT_EQ(plots[0].b, 30);
    EXPECT_EQ(pumps, 1);
    cli.close_preview();
    // After closing, pixels are dropped, so the count of one plot must not change.
    cli.set_preview_pixel(0, 0, 1, 1, 1);
    cli.drain_events();
    EXPECT_EQ(plots.size(), 1u);
}

}  // namespace
}  // namespace orv::testing
