#include "frontend/scene_text.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace orv {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

TEST(SceneText, LineEndsBecomeCarriageReturnLineFeed) {
    struct Case {
        std::string raw, shown;
    };
    // The result is as if all carriage returns were removed first and each line feed then became a
    // pair, so text that already has pairs is not doubled.
    const Case cases[] = {
        {"a\nb\n", "a\r\nb\r\n"},
        {"a\r\nb", "a\r\nb"},
        {"a\rb\r\r\n", "ab\r\n"},  // carriage returns are dropped
        {"\n\n", "\r\n\r\n"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(normalise_line_ends(c.raw), c.shown) << c.raw;
}

TEST(SceneText, NormalisedTextIsCutWithoutSplittingALineEnd) {
    // The limit counts output bytes. After "abc" a limit of 4 leaves one byte for a two-byte line
    // end, which is dropped whole; with 5 it fits and "d" is cut.
    EXPECT_EQ(normalise_line_ends("abc\nd", 4), "abc");
    EXPECT_EQ(normalise_line_ends("abc\nd", 5), "abc\r\n");
    EXPECT_EQ(normalise_line_ends("abcdef", 4), "abcd");
    // Without a limit a file of line feeds only doubles in size.
    EXPECT_EQ(normalise_line_ends(std::string(70000, '\n')).size(), 140000u);
}

TEST(SceneText, FilesLargerThan64KBAreLoadedWhole) {
    TempDir dir;
    std::string big(200000, 'x');
    // Index 65535 is the last byte of the first 64 KB. The text has no line feeds, so normalising
    // must not shift the markers.
    big[65535] = 'y';
    big.back() = 'z';
    write_file(dir.file("big.orv"), big);
    const std::optional<std::string> text = load_scene_file(dir.file("big.orv"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->size(), big.size());
    EXPECT_EQ((*text)[65535], 'y');
    EXPECT_EQ(text->back(), 'z');
    // As the editor shows it: line ends without carriage returns.
    write_file(dir.file("crlf.orv"), "a\r\nb\n");
    EXPECT_EQ(scene_file_as_shown(dir.file("crlf.orv")), "a\nb\n");
    EXPECT_FALSE(scene_file_as_shown(dir.file("missing.orv")));
    EXPECT_FALSE(scene_file_as_shown(""));
}

TEST(SceneText, LoadingAShortFileNormalisesIt) {
    TempDir dir;
    write_file(dir.file("s.orv"), "sphere {\n <0, 0, 0>, 1\r\n}\n");
    EXPECT_EQ(load_scene_file(dir.file("s.orv")), "sphere {\r\n <0, 0, 0>, 1\r\n}\r\n");
    write_file(dir.file("empty.orv"), "");
    // An empty file is a successful load of empty text, distinct from the missing value of a
    // failed one.
    EXPECT_EQ(load_scene_file(dir.file("empty.orv")), "");
}

TEST(SceneText, FilesThatCannotBeReadLoadNothing) {
    TempDir dir;
    EXPECT_FALSE(load_scene_file(dir.file("missing.orv")));
    // On Linux a folder can be opened for reading and fails only when read, so a successful open
    // is not proof enough.
    EXPECT_FALSE(load_scene_file(dir.path().string()));  // a folder
    EXPECT_FALSE(load_scene_file(""));
}

TEST(SceneText, SaveAsAppendsOrvOnlyWhenTheNameHasNoDot) {
    const std::pair<const char*, const char*> cases[] = {
        {"/home/u/scene", "/home/u/scene.orv"},
        {"/home/u/scene.txt", "/home/u/scene.txt"},
        {"/home/u/my.dir/scene", "/home/u/my.dir/scene"},  // a dot in a folder counts
        {"scene.", "scene."},
    };
    for (const auto& [chosen, written] : cases) EXPECT_EQ(save_as_name(chosen), written);
}

TEST(SceneText, SaveWritesTheWholeEditorText) {
    TempDir dir;
    ASSERT_TRUE(save_scene_file(dir.file("a.orv"), "camera { }\n"));
    EXPECT_EQ(read_file(dir.file("a.orv")), "camera { }\n");
    // Replaces an existing file, however long the text.
    ASSERT_TRUE(save_scene_file(dir.file("a.orv"), std::string(100000, 'z')));
    EXPECT_EQ(read_file(dir.file("a.orv")), std::string(100000, 'z'));
}

TEST(SceneText, SaveReplacesTheFileSoThatAReaderKeepsTheOldText) {
    TempDir dir;
    const std::string path = dir.file("a.orv");
    write_file(path, "old text\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                           std::filesystem::perms::group_read);
    std::FILE* reading = std::fopen(path.c_str(), "rb");  // as a render reads the scene
    ASSERT_TRUE(reading);
    ASSERT_TRUE(save_scene_file(path, "new text\n"));
    char got[32] = {};
    EXPECT_EQ(std::fread(got, 1, sizeof got - 1, reading), 9u);
    std::fclose(reading);
    EXPECT_STREQ(got, "old text\n");
    EXPECT_EQ(read_file(path), "new text\n");
    // The file keeps its permissions, and no temporary file is left.
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write | std::filesystem::perms::group_read);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
    // Saved through a link, the linked file gets the text and the link stays.
    std::filesystem::create_symlink(path, dir.file("link.orv"));
    ASSERT_TRUE(save_scene_file(dir.file("link.orv"), "linked\n"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.orv")));
    EXPECT_EQ(read_file(path), "linked\n");
}

TEST(SceneText, SaveFailsForAnEmptyEditorOrAnUnwritableName) {
    TempDir dir;
    EXPECT_FALSE(save_scene_file(dir.file("e.orv"), ""));
    EXPECT_FALSE(std::filesystem::exists(dir.file("e.orv")));
    EXPECT_FALSE(save_scene_file(dir.file("no/such/folder/x.orv"), "text"));
    EXPECT_FALSE(save_scene_file(dir.path().string(), "text"));
    // Opening /dev/full succeeds and the writes fail, which buffered output may notice only when
    // flushed.
    EXPECT_FALSE(save_scene_file("/dev/full", "text"));  // every byte refused
}

TEST(SceneText, EditorShowsLinesWithoutCarriageReturns) {
    EXPECT_EQ(without_carriage_returns("a\r\nb\r\r\n"), "a\nb\n");
}

}  // namespace
}  // namespace orv
