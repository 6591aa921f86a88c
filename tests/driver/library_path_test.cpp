#include "platform/library_path.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "driver/driver_fixtures.h"
#include "driver/options.h"

namespace orv::testing {
namespace {

using LibraryPath = OptionWords;

std::string contents(const FilePtr& f) {
    std::string text;
    int c;
    while ((c = std::fgetc(f.get())) != EOF) text += static_cast<char>(c);
    return text;
}

TEST_F(LibraryPath, NameAsWrittenFirstThenEachPathInOrder) {
    std::filesystem::create_directories("one");
    std::filesystem::create_directories("two");
    write_file("two/shapes.inc", "second");
    write_file("one/colours.inc", "first path");
    write_file("colours.inc", "as written");
    // This directory does not exist; the search has to go on past it to "one" and "two".
    parse_option("+Lmissing");
    parse_option("+Lone");
    // One path ends in a slash and the other does not, so joining must work for both forms.
    parse_option("+Ltwo/");
    EXPECT_EQ(contents(open_library_file("colours.inc", "r")), "as written");
    // With the copy in the working directory gone, the same name now falls through to "one".
    std::filesystem::remove("colours.inc");
    EXPECT_EQ(contents(open_library_file("colours.inc", "r")), "first path");
    EXPECT_EQ(contents(open_library_file("shapes.inc", "r")), "second");
    EXPECT_FALSE(open_library_file("nothing.inc", "r"));
}

TEST_F(LibraryPath, BackslashesSeparateDirectoriesToo) {
    std::filesystem::create_directories("lib/sub");
    write_file("lib/sub/stones.inc", "stones");
    parse_option("+Llib\\sub");
    EXPECT_EQ(contents(open_library_file("stones.inc", "r")), "stones");
    // With no paths left, the file can be reached through its own backslashes alone.
    options().Library_Paths.clear();
    EXPECT_EQ(contents(open_library_file("lib\\sub\\stones.inc", "r")), "stones");
}

// A candidate of the wrong kind counts as not there: the search goes on
// along the paths.
TEST_F(LibraryPath, ACandidateOfTheWrongKindIsPassedOver) {
    std::filesystem::create_directories("shapes.inc");
    std::filesystem::create_directories("lib");
    write_file("lib/shapes.inc", "from the path");
    parse_option("+Llib");
    EXPECT_EQ(contents(open_library_file("shapes.inc", "r", FileKind::regular)), "from the path");
    EXPECT_EQ(contents(open_library_file("shapes.inc", "r", FileKind::not_directory_or_device)), "from the path");
    EXPECT_TRUE(open_library_file("shapes.inc", "r"));  // any kind: the directory as written
    EXPECT_FALSE(open_library_file("/dev/zero", "r", FileKind::regular));
    EXPECT_FALSE(open_library_file("/dev/zero", "r", FileKind::not_directory_or_device));
    // Nothing opens this pipe for writing, so an ordinary blocking open for reading would hang the
    // test.
    ASSERT_EQ(::mkfifo("pipe.opt", 0600), 0);
    // A pipe is no scene; looking at it must not wait for a writer.
    EXPECT_FALSE(open_library_file("pipe.opt", "r", FileKind::regular));
}

TEST(LibraryPathOutsideARun, OnlyTheNameAsWritten) {
    EXPECT_FALSE(open_library_file("/no/such/file/anywhere.inc", "r"));
    EXPECT_TRUE(open_library_file(ORVANE_SOURCE_DIR "/CMakeLists.txt", "r"));
}

}  // namespace
}  // namespace orv::testing
