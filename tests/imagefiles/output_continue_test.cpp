// "+FD" and "+FR" runs, and continuing them with "+C": the rows already in
// the files stay, a broken last row is cut off and rendered again.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "imagefiles/dump_output.h"
#include "imagefiles/raw_output.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

using namespace testing;
using Bytes = std::vector<unsigned char>;

// Every pixel is the background: red 255, green 0, blue 127.
constexpr const char* SCENE =
    "background { color red 1 blue 0.5 }\n"
    "sphere { <0, 0, -10>, 1 pigment { color red 1 } }\n";

class FormatRun : public ::testing::Test {
protected:
    RecordingProgram rec;
    TempDir dir;
    std::string scene = dir.file("scene.orv");
    std::string picture = dir.file("out");

    void SetUp() override { write_text(scene, SCENE); }

    int render(std::vector<std::string> words) {
        words.push_back("+I" + scene);
        words.push_back("+O" + picture);
        return run_words(rec, words);
    }

    static Bytes dump_record(int number, int width, unsigned char r, unsigned char g, unsigned char b) {
        Bytes out = {static_cast<unsigned char>(number & 0xFF), static_cast<unsigned char>(number >> 8)};
        out.insert(out.end(), width, r);
        out.insert(out.end(), width, g);
        out.insert(out.end(), width, b);
        return out;
    }
};

TEST_F(FormatRun, DumpRunWritesNumberedRecords) {
    ASSERT_EQ(render({"+FD", "+W2", "+H3"}), 0) << rec.log;
    Bytes expected = {2, 0, 3, 0};
    for (int row = 0; row < 3; ++row) {
        const Bytes r = dump_record(row, 2, 255, 0, 127);
        expected.insert(expected.end(), r.begin(), r.end());
    }
    EXPECT_EQ(read_bytes(picture), expected);
}

TEST_F(FormatRun, DumpContinuesAfterItsLastCompleteRecord) {
    // Rows 0 to 5 written in grey, the seventh record broken.
    DumpOutput dump;
    int w = 3, h = 12;
    ASSERT_EQ(dump.open(picture, w, h, 0, OUTPUT_WRITE), 1);
    const std::vector<Colour> line(3, Colour(0x22 / 255.0, 0x22 / 255.0, 0x22 / 255.0));
    for (int row = 0; row < 7; ++row) dump.write_line(line.data(), row);
    dump.close();
    std::filesystem::resize_file(picture, 4 + 6 * 11 + 4);

    ASSERT_EQ(render({"+FD", "+W3", "+H12", "+C"}), 0);
    EXPECT_NE(rec.log.find("Error reading aborted data file\n"), std::string::npos);
    const Bytes file = read_bytes(picture);
    ASSERT_EQ(file.size(), 4u + 12u * 11u);
    for (int row = 0; row < 12; ++row) {
        const Bytes expected = row < 6 ? dump_record(row, 3, 0x22, 0x22, 0x22) : dump_record(row, 3, 255, 0, 127);
        EXPECT_EQ(Bytes(file.begin() + 4 + row * 11, file.begin() + 4 + (row + 1) * 11), expected) << row;
    }
}

TEST_F(FormatRun, RawRunWritesThreePlaneFiles) {
    ASSERT_EQ(render({"+FR", "+W3", "+H2"}), 0) << rec.log;
    EXPECT_EQ(read_bytes(picture + ".r8"), Bytes(6, 255));
    EXPECT_EQ(read_bytes(picture + ".g8"), Bytes(6, 0));
    EXPECT_EQ(read_bytes(picture + ".b8"), Bytes(6, 127));
}

TEST_F(FormatRun, RawContinuesWithThePlanesInStep) {
    // Five lines of red, four and a half of green and blue.
    write_bytes(picture + ".r8", Bytes(5 * 4, 0x11));
    write_bytes(picture + ".g8", Bytes(4 * 4 + 2, 0x11));
    write_bytes(picture + ".b8", Bytes(4 * 4 + 2, 0x11));
    ASSERT_EQ(render({"+FR", "+W4", "+H8", "+C"}), 0);
    EXPECT_NE(rec.log.find("Error reading aborted data file\n"), std::string::npos);
    const std::pair<const char*, unsigned char> planes[] = {{".r8", 255}, {".g8", 0}, {".b8", 127}};
    for (const auto& [ext, value] : planes) {
        Bytes expected(4 * 4, 0x11);
        expected.insert(expected.end(), 4 * 4, value);
        EXPECT_EQ(read_bytes(picture + ext), expected) << ext;
    }
}

// The plane files record no rows: a continued sub-rectangle numbers its
// lines from the first row the options give, as the first run did.
TEST_F(FormatRun, RawSubRectangleContinuesAfterItsLastRow) {
    ASSERT_EQ(render({"+FR", "+W2", "+H100", "+SR11", "+ER13"}), 0);
    EXPECT_EQ(read_bytes(picture + ".r8").size(), 3u * 2u);
    ASSERT_EQ(render({"+FR", "+W2", "+H100", "+SR11", "+ER20", "+C"}), 0);
    EXPECT_EQ(read_bytes(picture + ".r8"), Bytes(10 * 2, 255));
    EXPECT_NE(rec.out.find("# Pixels Calculated   :          14"), std::string::npos) << rec.out;
}

}  // namespace
}  // namespace orv
