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
    parse_option(run, "+Lmissing");
    parse_option(run, "+Lone");
    parse_option(run, "+Ltwo/");
    EXPECT_EQ(contents(run.file_search().open("colours.inc", "r")), "as written");
    std::filesystem::remove("colours.inc");
    EXPECT_EQ(contents(run.file_search().open("colours.inc", "r")), "first path");
    EXPECT_EQ(contents(run.file_search().open("shapes.inc", "r")), "second");
    EXPECT_FALSE(run.file_search().open("nothing.inc", "r"));
}

TEST_F(LibraryPath, BackslashesSeparateDirectoriesToo) {
    std::filesystem::create_directories("lib/sub");
    write_file("lib/sub/stones.inc", "stones");
    parse_option(run, "+Llib\\sub");
    EXPECT_EQ(contents(run.file_search().open("stones.inc", "r")), "stones");
    options().library_paths.clear();
    EXPECT_EQ(contents(run.file_search().open("lib\\sub\\stones.inc", "r")), "stones");
}

// A candidate of the wrong kind counts as not there: the search goes on
// along the paths.
TEST_F(LibraryPath, ACandidateOfTheWrongKindIsPassedOver) {
    std::filesystem::create_directories("shapes.inc");
    std::filesystem::create_directories("lib");
    write_file("lib/shapes.inc", "from the path");
    parse_option(run, "+Llib");
    EXPECT_EQ(contents(run.file_search().open("shapes.inc", "r", FileKind::regular)), "from the path");
    EXPECT_EQ(contents(run.file_search().open("shapes.inc", "r", FileKind::not_directory_or_device)), "from the path");
    EXPECT_TRUE(run.file_search().open("shapes.inc", "r"));  // any kind: the directory as written
    EXPECT_FALSE(run.file_search().open("/dev/zero", "r", FileKind::regular));
    EXPECT_FALSE(run.file_search().open("/dev/zero", "r", FileKind::not_directory_or_device));
    ASSERT_EQ(::mkfifo("pipe.opt", 0600), 0);
    // A pipe is no scene; looking at it must not wait for a writer.
    EXPECT_FALSE(run.file_search().open("pipe.opt", "r", FileKind::regular));
}

TEST(LibraryPathWithoutPaths, OnlyTheNameAsWritten) {
    const FileSearch none;
    EXPECT_FALSE(none.open("/no/such/file/anywhere.inc", "r"));
    EXPECT_TRUE(none.open(ORVANE_SOURCE_DIR "/CMakeLists.txt", "r"));
}

}  // namespace
}  // namespace orv::testing
