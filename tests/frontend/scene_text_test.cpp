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
    EXPECT_EQ(normalise_line_ends("abc\nd", 4), "abc");
    EXPECT_EQ(normalise_line_ends("abc\nd", 5), "abc\r\n");
    EXPECT_EQ(normalise_line_ends("abcdef", 4), "abcd");
    // A file of line feeds only doubles in size and stops at the limit.
    const std::string text = normalise_line_ends(std::string(SCENE_TEXT_LIMIT, '\n'));
    EXPECT_EQ(text.size(), SCENE_TEXT_LIMIT);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

TEST(SceneText, LoadingCutsLongFilesAt65536Bytes) {
    TempDir dir;
    std::string big(70000, 'x');
    big[SCENE_TEXT_LIMIT - 1] = 'y';
    write_file(dir.file("big.orv"), big);
    const std::optional<std::string> text = load_scene_file(dir.file("big.orv"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->size(), SCENE_TEXT_LIMIT);
    EXPECT_EQ(text->back(), 'y');
}

TEST(SceneText, LoadingAShortFileNormalisesIt) {
    TempDir dir;
    write_file(dir.file("s.orv"), "sphere {\n <0, 0, 0>, 1\r\n}\n");
    EXPECT_EQ(load_scene_file(dir.file("s.orv")), "sphere {\r\n <0, 0, 0>, 1\r\n}\r\n");
    write_file(dir.file("empty.orv"), "");
    EXPECT_EQ(load_scene_file(dir.file("empty.orv")), "");
}

TEST(SceneText, FilesThatCannotBeReadLoadNothing) {
    TempDir dir;
    EXPECT_FALSE(load_scene_file(dir.file("missing.orv")));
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
    // Replaces an existing file; keeps at most 65,535 characters.
    ASSERT_TRUE(save_scene_file(dir.file("a.orv"), std::string(SAVE_TEXT_LIMIT + 10, 'z')));
    EXPECT_EQ(read_file(dir.file("a.orv")).size(), SAVE_TEXT_LIMIT);
}

TEST(SceneText, SaveFailsForAnEmptyEditorOrAnUnwritableName) {
    TempDir dir;
    EXPECT_FALSE(save_scene_file(dir.file("e.orv"), ""));
    EXPECT_FALSE(std::filesystem::exists(dir.file("e.orv")));
    EXPECT_FALSE(save_scene_file(dir.file("no/such/folder/x.orv"), "text"));
    EXPECT_FALSE(save_scene_file(dir.path().string(), "text"));
    EXPECT_FALSE(save_scene_file("/dev/full", "text"));  // every byte refused
}

TEST(SceneText, EditorShowsLinesWithoutCarriageReturns) {
    EXPECT_EQ(without_carriage_returns("a\r\nb\r\r\n"), "a\nb\n");
}

}  // namespace
}  // namespace orv
