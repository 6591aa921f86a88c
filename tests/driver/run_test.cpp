// Whole runs of the tracer in this process, with a recording host.
#include "driver/tracer_main.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "driver/driver_fixtures.h"
#include "driver/options.h"

namespace orv::testing {
namespace {

// Size in bytes of the fixed header of a Targa file.
constexpr size_t TARGA_HEADER = 18;

// Three bytes per pixel follow the header: 4 x 2 pixels give 18 + 24 = 42. The argument rows is
// the number of rows present in the file, which for a stopped or partial picture is less than its
// height. The cast makes the product a size_t before it can overflow an int.
size_t targa_size(int width, int rows) { return TARGA_HEADER + static_cast<size_t>(width) * rows * 3; }

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Puts a scene on disk before each test. The aliases below give groups of tests their own suite
// names while sharing this fixture.
class WholeRun : public DriverTest {
protected:
    void SetUp() override { write_file("scene.orv", one_sphere_scene()); }
};

using RunPhases = WholeRun;

TEST_F(RunPhases, NoArgumentsPrintsTheUsageOnStandardErrorWithoutWaiting) {
    EXPECT_EQ(run_words(rec, {}), 1);
    EXPECT_EQ(rec.err, usage_text());
    EXPECT_EQ(rec.out, "");
    EXPECT_EQ(rec.keys_read, 0);
    EXPECT_FALSE(contains(rec.log, "Parsing"));
}

// The help and version words answer on standard output wherever they stand,
// before any other word is looked at, and the run ends without rendering.
TEST_F(RunPhases, HelpAndVersionWordsInAnyPlaceAnswerAndRenderNothing) {
    const std::vector<std::vector<std::string>> lists{
        {"--help"}, {"-?"}, {"-h"}, {"+h"}, {"+H"}, {"+Iscene.orv", "--help"}, {"+Wabc", "-h", "+Iscene.orv"},
        {"--version"}, {"+Iscene.orv", "+W4", "--version"}, {"nosuch.opt", "--version"}};
    for (const auto& words : lists) {
        rec.clear_records();
        EXPECT_EQ(run_words(rec, words), 0) << words.back();
        const bool version = std::find(words.begin(), words.end(), "--version") != words.end();
        EXPECT_EQ(rec.out, version ? version_text() : usage_text()) << words.back();
        EXPECT_EQ(rec.log, "") << words.back();
        EXPECT_FALSE(file_exists("data.tga")) << words.back();
    }
}

TEST_F(RunPhases, UsageFitsEightyColumnsAndNamesEveryOptionWord) {
    const std::string text = usage_text();
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        EXPECT_LT(end - start, 80u) << text.substr(start, end - start);
        start = end + 1;
    }
    for (const char* word : {"+I", "+O", "+F", "+L", "+C", "+B", "+@", "+W", "+H", "+SR", "+ER", "+SC", "+EC", "+Q",
                             "+A", "+R", "+J", "+K", "+MV", "+T", "+MS", "+MT", "+MB", "+MA", "+Y", "+Z", "+V", "+D",
                             "+X", "+P", "+VP", "+O-", "+KFI", "+KFF", "+KI", "+KF", "+SF", "+EF", "--help",
                             "--version"})
        EXPECT_TRUE(contains(text, std::string(" ") + word)) << word;
    EXPECT_TRUE(contains(version_text(), "Orvane 2.2\n"));
}

TEST_F(RunPhases, UnknownOutputFormatEndsTheRunBeforeParsing) {
    EXPECT_EQ(run_words(rec, {"+Iscene.orv", "+FX"}), 1);
    EXPECT_TRUE(contains(rec.log, "+FX: +F takes a format letter: t (Targa), p (PNG), d (dump) or r (raw)\n"));
    EXPECT_FALSE(contains(rec.log, "Parsing..."));
    EXPECT_FALSE(contains(rec.out, "Options in effect"));
}

TEST_F(RunPhases, MissingSceneFileEndsTheRun) {
    EXPECT_EQ(run_words(rec, {"+Inowhere.orv"}), 1);
    EXPECT_TRUE(contains(rec.log, "Cannot open input file nowhere.orv: No such file or directory\n"));
    EXPECT_FALSE(file_exists("data.tga"));
}

TEST_F(RunPhases, DefaultOutputNameIsTheFormatsOwnAndShownInTheOptionsLine) {
    EXPECT_EQ(run_words(rec, {"+Iscene.orv", "+W4", "+H2"}), 0);
    EXPECT_TRUE(contains(rec.out, " -odata.tga \n"));
    EXPECT_EQ(read_file("data.tga").size(), targa_size(4, 2));
    EXPECT_TRUE(contains(rec.log, "Parsing..."));
    EXPECT_FALSE(contains(rec.out, "Partial Image Rendered"));
    EXPECT_TRUE(contains(rec.out, " # Pixels Calculated   :           8"));
}

TEST_F(RunPhases, WithoutOutputFileTheSceneIsStillRenderedAndPreviewed) {
    EXPECT_EQ(run_words(rec, {"+Iscene.orv", "+W8", "+H4", "-F", "+D"}), 0);
    EXPECT_FALSE(file_exists("data.tga"));
    EXPECT_TRUE(contains(rec.log, "Displaying...\n"));
    EXPECT_EQ(rec.pixel_writes, 32);
    EXPECT_EQ(rec.preview_opens, 1);
    EXPECT_EQ(rec.preview_closes, 1);
    EXPECT_TRUE(contains(rec.out, " # Pixels Calculated   :          32"));
    EXPECT_FALSE(contains(rec.out, "-o"));
}

TEST_F(RunPhases, PreviewAndFileHoldTheSamePicture) {
    EXPECT_EQ(run_words(rec, {"+Iscene.orv", "+W20", "+H10", "+D", "+Opic.tga"}), 0);
    const std::string file = read_file("pic.tga");
    ASSERT_EQ(file.size(), targa_size(20, 10));
    ASSERT_EQ(rec.pixels.size(), 200u);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) {
            const size_t at = TARGA_HEADER + (static_cast<size_t>(y) * 20 + x) * 3;
            const Rgb from_file{static_cast<uint8_t>(file[at + 2]), static_cast<uint8_t>(file[at + 1]),
                                static_cast<uint8_t>(file[at])};
            EXPECT_EQ(rec.pixel(x, y), from_file) << x << "," << y;
        }
    // A corner sees the background: blue 0.2 gives the byte floor(0.2 x 255) = 51.
    EXPECT_EQ(rec.pixel(0, 0), (Rgb{0, 0, 51}));
}

TEST_F(RunPhases, OutputFileThatCannotBeCreatedEndsTheRun) {
    EXPECT_EQ(run_words(rec, {"+Iscene.orv", "+W4", "+H2", "+Ono/such/dir/x.tga", "+D"}), 1);
    EXPECT_TRUE(contains(rec.log, "Error opening output file no/such/dir/x.tga: No such file or directory\n"));
    EXPECT_EQ(rec.preview_closes, 1);
    EXPECT_FALSE(contains(rec.out, "statistics"));
}

TEST_F(RunPhases, OptionFileAmongTheArgumentsIsAppliedInPlace) {
    write_file("small.opt", "+W3 +H2\n+Osmall.tga\n");
    EXPECT_EQ(run_words(rec, {"+W50", "small.opt", "+H1", "+Iscene.orv"}), 0);
    EXPECT_EQ(read_file("small.tga").size(), targa_size(3, 1));
}

// Keeps the status file as it is when the run waits for a key.
class StatusAtPauseHost : public RecordingProgram {
public:
    int read_key() override {
        // Read before the key is handed on, since the statistics replace this content before the
        // run returns.
        status_at_pause = read_file("run.sta");
        return RecordingHost::read_key();
    }
    std::string status_at_pause;
};

using StatusFile = WholeRun;

TEST_F(StatusFile, HoldsTheLastPhaseOrRowAndEndsWithDoneTracing) {
    StatusAtPauseHost host;
    EXPECT_EQ(run_words(host, {"+Iscene.orv", "+W5", "+H4", "+@run.sta", "+P"}), 0);
    EXPECT_EQ(host.status_at_pause, "Line    3.\n");
    // Continuing the finished picture renders no row.
    EXPECT_EQ(run_words(host, {"+Iscene.orv", "+W5", "+H4", "+@run.sta", "+P", "+C"}), 0);
    EXPECT_EQ(host.status_at_pause, "Parsed ok. Now rendering scene.orv to data.tga :\n");

    const std::string status = read_file("run.sta");
    const std::string done = "Done Tracing\n";
    ASSERT_GT(status.size(), done.size());
    EXPECT_EQ(status.substr(status.size() - done.size()), done);
    EXPECT_EQ(status.substr(0, 2), "\n\xC9");
    EXPECT_TRUE(contains(status, "  scene.orv statistics"));
    EXPECT_FALSE(contains(host.out, "statistics"));
}

TEST_F(StatusFile, AfterAParseErrorHoldsParsing) {
    write_file("broken.orv", "sphere { \"no end quote");
    EXPECT_EQ(run_words(rec, {"+Ibroken.orv", "+@run.sta"}), 1);
    EXPECT_EQ(read_file("run.sta"), "Parsing...\n");
    EXPECT_TRUE(contains(rec.err, "No end quote for string"));
}

using ContinuedRun = WholeRun;

TEST_F(ContinuedRun, MissingFileIsReportedAndANewOneWritten) {
    EXPECT_EQ(run_words(rec, {"+Iscene.orv", "+W6", "+H5", "+Onew.tga", "+C"}), 0);
    EXPECT_TRUE(contains(rec.log, "Error opening continue trace output file\nOpening new output file new.tga.\n"));
    EXPECT_EQ(read_file("new.tga").size(), targa_size(6, 5));
}

TEST_F(ContinuedRun, AppendsTheMissingRowsOnly) {
    const std::vector<std::string> base{"+Iscene.orv", "+W10", "+H100"};
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> w = base;
        w.insert(w.end(), more.begin(), more.end());
        return w;
    };
    ASSERT_EQ(run_words(rec, with({"+Ofull.tga"})), 0);
    ASSERT_EQ(run_words(rec, with({"+Opart.tga", "+ER40"})), 0);
    ASSERT_EQ(read_file("part.tga").size(), targa_size(10, 40));
    rec.clear_records();
    ASSERT_EQ(run_words(rec, with({"+Opart.tga", "+C"})), 0);
    EXPECT_TRUE(contains(rec.out, "+c "));
    EXPECT_TRUE(contains(rec.out, " # Pixels Calculated   :         600"));
    // The picture is whole now: the report does not call it partial.
    EXPECT_FALSE(contains(rec.out, "  Partial Image Rendered"));
    EXPECT_EQ(read_file("part.tga"), read_file("full.tga"));
}

TEST_F(ContinuedRun, TheFileSizeWinsOverTheOptions) {
    ASSERT_EQ(run_words(rec, {"+Iscene.orv", "+W10", "+H20", "+Ofull.tga"}), 0);
    ASSERT_EQ(run_words(rec, {"+Iscene.orv", "+W10", "+H20", "+Opart.tga", "+ER5"}), 0);
    // Wider and shorter than the file: the picture is finished at the file's size.
    rec.clear_records();
    ASSERT_EQ(run_words(rec, {"+Iscene.orv", "+W40", "+H8", "+Opart.tga", "+C"}), 0);
    EXPECT_EQ(read_file("part.tga"), read_file("full.tga"));
    EXPECT_TRUE(contains(rec.out, " Image Resolution 10 pixels wide x 20 pixels high"));
    EXPECT_TRUE(contains(rec.out, " # Pixels Calculated   :         150"));
}

using UserStop = WholeRun;

// One thread looks for a stop before every pixel.
TEST_F(UserStop, KeyWithXStopsBeforeTheNextPixelAndTheFileContinues) {
    ASSERT_EQ(run_words(rec, {"+Iscene.orv", "+W10", "+H10", "+Ofull.tga"}), 0);
    rec.clear_records();
    rec.press_key('q', 25);
    EXPECT_EQ(run_words(rec, {"+Iscene.orv", "+W10", "+H10", "+Ostop.tga", "+X", "+D", "+MT1"}), 2);
    EXPECT_EQ(rec.keys_read, 1);
    EXPECT_TRUE(contains(rec.out, "  Partial Image Rendered"));
    EXPECT_TRUE(contains(rec.out, " # Pixels Calculated   :          25"));
    EXPECT_EQ(rec.preview_closes, 1);
    EXPECT_EQ(read_file("stop.tga").size(), targa_size(10, 1));

    EXPECT_EQ(run_words(rec, {"+Iscene.orv", "+W10", "+H10", "+Ostop.tga", "+C"}), 0);
    EXPECT_EQ(read_file("stop.tga"), read_file("full.tga"));
}

TEST_F(UserStop, InterruptStopsEvenWithoutX) {
    rec.request_interrupt(3);
    EXPECT_EQ(run_words(rec, {"+Iscene.orv", "+W10", "+H10", "+Ostop.tga", "+MT1"}), 2);
    EXPECT_TRUE(contains(rec.out, " # Pixels Calculated   :           3"));
    EXPECT_TRUE(contains(rec.out, "  Partial Image Rendered"));
}

TEST_F(UserStop, WithoutXKeysAreNotLookedAt) {
    rec.press_key('q');
    EXPECT_EQ(run_words(rec, {"+Iscene.orv", "+W4", "+H4"}), 0);
    EXPECT_EQ(rec.key_polls, 0);
    EXPECT_EQ(rec.keys_read, 0);
}

}  // namespace
}  // namespace orv::testing
