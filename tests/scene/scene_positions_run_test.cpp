// Whole runs over scenes whose faults are reported at their scene file and
// line, and scenes in the forms editors write that must read as written.
#include <gtest/gtest.h>

#include <string>

#include "driver/driver_fixtures.h"

namespace orv::testing {
namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string with_line_ends(std::string text, const std::string& end) {
    std::string out;
    for (char c : text) out += c == '\n' ? end : std::string(1, c);
    return out;
}

using ScenePositions = DriverTest;

TEST_F(ScenePositions, MarkedSceneRendersTheSamePictureWithoutMessages) {
    write_file("plain.orv", one_sphere_scene());
    ASSERT_EQ(run_words(rec, {"+Iplain.orv", "-D", "+W8", "+H6", "+Oplain.tga"}), 0);
    // A UTF-8 byte-order mark in front and a DOS end-of-file mark at the end,
    // in the scene and in an include file.
    write_file("part.inc", "\xef\xbb\xbf" + one_sphere_scene() + "\x1a");
    write_file("marked.orv", "\xef\xbb\xbf#include \"part.inc\"\r\n\x1a");
    rec.clear_records();
    ASSERT_EQ(run_words(rec, {"+Imarked.orv", "-D", "+W8", "+H6", "+Omarked.tga"}), 0) << rec.log;
    EXPECT_FALSE(contains(rec.log + rec.err, "Illegal character")) << rec.log;
    EXPECT_EQ(read_file("marked.tga"), read_file("plain.tga"));
}

TEST_F(ScenePositions, ErrorsAreAtTheirLineWhateverTheLineEnds) {
    for (const std::string end : {"\n", "\r", "\r\n"}) {
        SCOPED_TRACE(::testing::PrintToString(end));
        write_file("scene.orv", with_line_ends(one_sphere_scene() + "box { 1 }\n", end));
        rec.clear_records();
        EXPECT_EQ(run_words(rec, {"+Iscene.orv", "-D", "+W8", "+H6"}), 1);
        EXPECT_TRUE(contains(rec.log, "\nError in file scene.orv line 5 column 9\n")) << rec.log;
    }
}

TEST_F(ScenePositions, DivisionByZeroRendersAfterAWarningAtItsLine) {
    write_file("scene.orv", one_sphere_scene() + "sphere { <0, 0, 0>,\n  1/0 }\n");
    EXPECT_EQ(run_words(rec, {"+Iscene.orv", "-D", "+W8", "+H6", "+Odiv.tga"}), 0);
    EXPECT_TRUE(contains(rec.out, "\nWarning in file scene.orv line 6\nDivision by zero\n")) << rec.out;
    EXPECT_EQ(read_file("div.tga").size(), 18u + 8 * 6 * 3);
}

TEST_F(ScenePositions, IntersectionStacksNoMachineHoldsNameTheirStatement) {
    write_file("scene.orv", "\nmax_intersections 2e9\n" + one_sphere_scene());
    for (const char* threads : {"+MT1", "+MT4"}) {
        SCOPED_TRACE(threads);
        rec.clear_records();
        EXPECT_EQ(run_words(rec, {"+Iscene.orv", "-D", "+W8", "+H6", threads}), 1);
        EXPECT_TRUE(contains(rec.log, "\nError in file scene.orv line 2 column 1\n\nOut of memory. Cannot allocate istack entries"))
            << rec.log;
    }
}

TEST_F(ScenePositions, DamagedPictureNamesTheSceneLineAndThePicture) {
    write_file("cut.tga", std::string("\0\0\2\0\0\0\0\0\0\0\0\0\4\0\4\0\x18\0", 18) + "abc");
    write_file("scene.orv", one_sphere_scene() + "sphere { <0, 0, 0>, 1\n  pigment { image_map { tga \"cut.tga\" } } }\n");
    EXPECT_EQ(run_words(rec, {"+Iscene.orv", "-D", "+W8", "+H6", "+Opic.tga"}), 1);
    EXPECT_TRUE(contains(rec.log, "\nError in file scene.orv line 6 column 29\nPicture file: cut.tga\n")) << rec.log;
    EXPECT_EQ(rec.err, "Premature EOF in image file: cut.tga\n");
    EXPECT_FALSE(file_exists("pic.tga"));
}

}  // namespace
}  // namespace orv::testing
