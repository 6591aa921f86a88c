#include "frontend/scene_document.h"

#include <gtest/gtest.h>

#include "orvane/renderer.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

using testing::TempDir;
using testing::write_file;

TEST(SceneDocument, TitleShowsTheNameAndAnUnsavedMark) {
    SceneDocument d;
    EXPECT_EQ(window_title(d, false, "Orvane"), "Untitled - Orvane");
    d.loaded("/home/u/scenes/ball.orv", "sphere { <0,0,3>, 1 }\n");
    EXPECT_EQ(d.display_name(), "ball.orv");
    EXPECT_FALSE(d.modified("sphere { <0,0,3>, 1 }\n"));
    EXPECT_TRUE(d.modified("sphere { <0,0,3>, 2 }\n"));
    EXPECT_EQ(window_title(d, true, "Orvane"), "*ball.orv - Orvane");
    // Saving replaces both the path and the remembered text, so "x" counts as unmodified although
    // it was never loaded.
    d.saved("/tmp/new.orv", "x");
    EXPECT_EQ(d.path(), "/tmp/new.orv");
    EXPECT_FALSE(d.modified("x"));
}

TEST(SceneDocument, RenderStepComparesTheEditorWithTheFile) {
    SceneDocument untitled;
    EXPECT_EQ(render_step(untitled, "", std::nullopt), RenderStep::Nothing);
    EXPECT_EQ(render_step(untitled, "sphere {}", std::nullopt), RenderStep::SaveAsFirst);

    SceneDocument d;
    d.loaded("/s/a.orv", "old");
    // The third argument is the text now on disk. Rendering goes ahead only when disk and editor
    // agree.
    EXPECT_EQ(render_step(d, "old", std::string("old")), RenderStep::Render);
    EXPECT_EQ(render_step(d, "new", std::string("old")), RenderStep::AskToSave);
    // The file changed on disk, or is gone: the editor is what the user sees.
    EXPECT_EQ(render_step(d, "old", std::string("changed elsewhere")), RenderStep::AskToSave);
    EXPECT_EQ(render_step(d, "old", std::nullopt), RenderStep::AskToSave);
    EXPECT_EQ(render_save_question(d), "Save changes to a.orv before rendering?");
    EXPECT_EQ(discard_question(d), "Save changes to a.orv?");
}

TEST(SceneDocument, ErrorPlacesAreFoundInTheLog) {
    const std::string log =
        "Parsing...\n"
        "Error in file /s/a.orv line 3\n"
        "No matching } in sphere, end of file found instead.\n"
        "\nError in file /s/my file.orv line 12\r\n"
        "Expected number\n";
    const std::optional<ErrorPlace> p = last_error_place(log);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->file, "/s/my file.orv");
    EXPECT_EQ(p->line, 12);
    struct Case {
        const char* line;
        bool found;
    };
    const Case cases[] = {
        {"Error in file a.orv line 1", true},
        {"Error in file a.orv line 0", false},
        {"Error in file a.orv line x", false},
        {"Error in file a.orv line ", false},
        {"  Error in file a.orv line 4", false},
        {"Error in file line 4", false},  // no file name
        {"Error in file a.orv line 99999999999", false},
        {"Error in a.orv line 2", true},            // the tokenizer's own header
        {"Parsing...Error in a.orv line 2", true},  // after the progress dots
        {"Parsing Error in a.orv line 2", false},
        {"Error in option +Q3", false},
    };
    for (const Case& c : cases) EXPECT_EQ(error_place_of_line(c.line).has_value(), c.found) << c.line;
    EXPECT_FALSE(last_error_place("Parsing...\nDone\n"));
    const std::optional<ErrorPlace> short_form = last_error_place("Parsing...Error in /s/a.orv line 3\nUnexpected end of file\n");
    ASSERT_TRUE(short_form);
    EXPECT_EQ(short_form->file, "/s/a.orv");
    EXPECT_EQ(short_form->line, 3);
    EXPECT_EQ(p->column, 0);
}

TEST(SceneDocument, AnErrorHeaderMayNameTheColumn) {
    const std::optional<ErrorPlace> p = error_place_of_line("Error in file /s/a b.orv line 7 column 12");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->file, "/s/a b.orv");
    EXPECT_EQ(p->line, 7);
    EXPECT_EQ(p->column, 12);
    // A damaged column is no column: the rest is read as before.
    EXPECT_FALSE(error_place_of_line("Error in file a.orv line 7 column x"));
    EXPECT_EQ(error_place_of_line("Error in file a.orv line 7 column 0"), std::nullopt);
}

// The headers the scene reader writes are read back with their column: a
// parse error, the tokenizer's own error and a missing include file.
TEST(SceneDocument, TheSceneReadersErrorHeadersGiveTheirColumn) {
    const struct {
        std::string scene;
        int line, column;
    } cases[] = {
        {"sphere { <0, 0, 0>, 1 }\n  box { oops }\n", 2, 9},
        {"sphere { <0, 0, 0>, 1 }\n\n  \"open", 3, 3},
        {"sphere { <0, 0, 0>, 1 }\n #include \"gone.inc\"\n", 2, 11},
    };
    for (const auto& c : cases) {
        orvane::RenderSettings settings;
        settings.preview = false;
        settings.option_words = {"-F"};
        settings.scene_text = orvane::SceneText{"bad.orv", "", c.scene};
        orvane::Renderer renderer;
        const orvane::RenderResult result = renderer.render_with(settings);
        ASSERT_EQ(result.status, 1) << c.scene;
        const std::optional<ErrorPlace> p = last_error_place(result.messages + result.standard_error);
        ASSERT_TRUE(p) << result.messages << result.standard_error;
        EXPECT_EQ(p->file, "bad.orv");
        EXPECT_EQ(p->line, c.line) << c.scene;
        EXPECT_EQ(p->column, c.column) << c.scene;
    }
}

TEST(SceneDocument, NothingToRenderIsSaidInWords) {
    SceneDocument untitled;
    EXPECT_EQ(render_step(untitled, "", std::nullopt), RenderStep::Nothing);
    const std::string message = nothing_to_render_message();
    EXPECT_NE(message.find("Nothing to render"), std::string::npos);
    EXPECT_EQ(message.back(), '\n');
}

TEST(SceneDocument, SameFileHoweverNamed) {
    TempDir dir;
    write_file(dir.file("a.orv"), "x");
    EXPECT_TRUE(same_file(dir.file("a.orv"), dir.path().string() + "/./a.orv"));
    // b.orv is never created, so a missing file has to compare as different.
    EXPECT_FALSE(same_file(dir.file("a.orv"), dir.file("b.orv")));
    EXPECT_FALSE(same_file("", dir.file("a.orv")));
}

TEST(SceneDocument, DroppedFilesComeAsUriListsOrPaths) {
    TempDir dir;
    write_file(dir.file("a b.orv"), "x");
    EXPECT_EQ(dropped_file("file:///home/u/a%20b.orv\r\nfile:///other.orv\r\n"), "/home/u/a b.orv");
    EXPECT_EQ(dropped_file("file://host/home/u/x.orv"), "/home/u/x.orv");
    // "%zz" is no hexadecimal escape and stays as written, unlike "%20" above.
    EXPECT_EQ(dropped_file("file:///bad%zzescape.orv"), "/bad%zzescape.orv");
    // A plain path counts only if the file exists, while the URIs above are accepted without one.
    EXPECT_EQ(dropped_file(dir.file("a b.orv")), dir.file("a b.orv"));
    EXPECT_FALSE(dropped_file("sphere { <0, 0, 3>, 1 }"));
    EXPECT_FALSE(dropped_file("/no/such/file.orv"));
    EXPECT_FALSE(dropped_file("http://example.org/a.orv"));
    EXPECT_FALSE(dropped_file(""));
}

}  // namespace
}  // namespace orv
