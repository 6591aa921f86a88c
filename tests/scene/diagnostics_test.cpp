#include "scene/diagnostics.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/run_exit.h"
#include "platform/reporter.h"
#include "scene/keywords.h"
#include "scene/tokenizer.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

// Diagnostics over a tokenizer that reads a scene written to a scratch file.
class DiagnosticsTest : public ::testing::Test {
protected:
    Tokenizer& open(const std::string& content) {
        testing::write_text(path_, content);
        tokenizer_.open_scene_file(path_);
        host_.clear_records();
        return tokenizer_;
    }
    // Reads tokens up to and including the first with this id.
    void read_to(int id) {
        Tokenizer& t = tokenizer_;
        while (t.get_token().id != id && t.token().id != TOKEN_END_OF_FILE) {
        }
    }
    const std::string& file() const { return path_; }

    // Fatal diagnostics throw RunEnded instead of returning. The result is its code, or -1 if f
    // came back normally; any other exception passes through and fails the test.
    template <typename F>
    int exit_code_of(F f) {
        try {
            f();
        } catch (const RunEnded& e) {
            return e.code;
        }
        return -1;
    }

    testing::RecordingHost host_;
    Reporter reporter_{host_};
    SceneSettings settings_;
    Tokenizer tokenizer_{settings_, reporter_};
    Diagnostics d{&tokenizer_, reporter_, settings_};
    testing::TempDir dir_;
    // Must be declared after dir_, because members are initialised in declaration order and this
    // one asks dir_ for its path.
    std::string path_ = dir_.file("scene.orv");
};

TEST_F(DiagnosticsTest, ErrorHeaderNamesTheTokensFileAndOneBasedLine) {
    open("\n\nsphere\n");
    read_to(TOKEN_SPHERE);
    d.error_header();
    EXPECT_EQ(host_.log, "\nError in file " + file() + " line 3 column 1\n");
}

TEST_F(DiagnosticsTest, ExpectedTokenNamesWhatWasFound) {
    open("sphere box ");
    read_to(TOKEN_BOX);
    EXPECT_EQ(exit_code_of([&] { d.expected_token(TOKEN_COLOUR); }), 1);
    EXPECT_EQ(host_.log, "\nError in file " + file() + " line 1 column 8\ncolor expected but box found instead.\n");
}

TEST_F(DiagnosticsTest, ExpectedTextQuotesAnUndeclaredIdentifier) {
    open("\nmy_shape ");
    read_to(TOKEN_UNDECLARED_ID);
    EXPECT_EQ(exit_code_of([&] { d.expected_text("object or directive"); }), 1);
    EXPECT_EQ(host_.log, "\nError in file " + file() +
                             " line 2 column 1\nobject or directive expected but undeclared identifier 'my_shape' found "
                             "instead.\n");
}

TEST_F(DiagnosticsTest, ParseErrorWritesTheTextToStandardError) {
    open("camera ");
    read_to(TOKEN_CAMERA);
    EXPECT_EQ(exit_code_of([&] { d.parse_error("No objects in scene"); }), 1);
    EXPECT_EQ(host_.log, "\nError in file " + file() + " line 1 column 1\n");
    EXPECT_EQ(host_.err, "No objects in scene");
}

TEST(DiagnosticsWithoutTokenizer, ReportEmptyFileAndLineOne) {
    testing::RecordingHost host;
    Reporter reporter(host);
    SceneSettings settings;
    Diagnostics d(nullptr, reporter, settings);
    try {
        d.parse_error("Illegal +Q switch setting");
        FAIL();
    } catch (const RunEnded& e) {
        EXPECT_EQ(e.code, 1);
    }
    EXPECT_EQ(host.log, "\nError in file  line 1\n");
    EXPECT_EQ(host.err, "Illegal +Q switch setting");
    host.clear_records();
    EXPECT_THROW(d.open_brace(), RunEnded);
    EXPECT_EQ(host.log, "\nError in file  line 1\nMissing { after End of File,  End of File found instead.\n");
}

TEST_F(DiagnosticsTest, OutOfMemoryNamesTheThing) {
    open("box ");
    read_to(TOKEN_BOX);
    try {
        out_of_memory("vector");
        FAIL();
    } catch (const RunFailure& failure) {
        EXPECT_EQ(failure.code, 1);
        EXPECT_EQ(failure.kind, RunFailure::Kind::out_of_memory);
        d.show_out_of_memory(failure.text.c_str());
    }
    EXPECT_EQ(host_.log, "\nError in file " + file() + " line 1 column 1\nOut of memory.  Cannot allocate vector.\n");
}

TEST_F(DiagnosticsTest, WarningsAreGatedByLanguageVersion) {
    open("\nagate_turb ");
    read_to(TOKEN_AGATE_TURB);
    settings_.language_version = 1.0;
    d.warning("old keyword\n", 1.5);
    d.statement_warning(TOKEN_AGATE_TURB, TOKEN_PIGMENT);
    EXPECT_EQ(host_.out, "");
    EXPECT_EQ(host_.log, "");
    settings_.language_version = 1.5;
    d.warning("old keyword\n", 1.5);
    d.statement_warning(TOKEN_AGATE_TURB, TOKEN_PIGMENT);
    EXPECT_EQ(host_.out, "\nWarning in file " + file() + " line 2\nold keyword\n");
    EXPECT_EQ(host_.log, "\nWarning in file " + file() +
                             " line 2\nFound agate_turb that should be in pigment statement");
}

// A warning's text keeps its words; a line it leaves open is ended on its
// own channel before the next text that does not start a line itself.
TEST_F(DiagnosticsTest, AWarningsOpenLineIsEndedBeforeTheNextText) {
    open("\nagate_turb ");
    read_to(TOKEN_AGATE_TURB);
    d.statement_warning(TOKEN_AGATE_TURB, TOKEN_PIGMENT);
    reporter_.err("Error in %s line %d\n", "x.orv", 3);
    EXPECT_EQ(host_.log, "\nWarning in file " + file() +
                             " line 2\nFound agate_turb that should be in pigment statement\n");
    EXPECT_EQ(host_.err, "Error in x.orv line 3\n");

    host_.clear_records();
    d.warning("No pigment type given", 1.5);
    d.warning("Previous color overwritten.", 1.5);  // starts with its own line end
    reporter_.message("Parsing...");
    EXPECT_EQ(host_.out, "\nWarning in file " + file() + " line 2\nNo pigment type given" + "\nWarning in file " +
                             file() + " line 2\nPrevious color overwritten.\n");
    EXPECT_EQ(host_.log, "Parsing...");

    host_.clear_records();
    d.warning("Illegal Value: Scale X by 0.0. Changed to 1.0\n", 0.0);  // ends its own line
    reporter_.message("Parsing...");
    EXPECT_EQ(host_.out, "\nWarning in file " + file() + " line 2\nIllegal Value: Scale X by 0.0. Changed to 1.0\n");
}

TEST_F(DiagnosticsTest, TokenizerErrorReportsTheFileBeingRead) {
    open("a\n\nb ");
    read_to(TOKEN_UNDECLARED_ID);
    read_to(TOKEN_UNDECLARED_ID);
    EXPECT_EQ(exit_code_of([&] { tokenizer_.fail("Error in decimal number"); }), 1);
    EXPECT_EQ(host_.err, "Error in " + file() + " line 3 column 2\nError in decimal number\n\n");
}

// Braces

TEST_F(DiagnosticsTest, BracesPairWithTheirKeyword) {
    Tokenizer& t = open("sphere { box { } } , x ");
    read_to(TOKEN_SPHERE);
    d.open_brace();
    read_to(TOKEN_BOX);
    d.open_brace();
    EXPECT_EQ(t.brace_depth(), 2);
    EXPECT_EQ(t.brace_top_id(), TOKEN_BOX);
    d.close_brace();
    d.close_brace();
    EXPECT_EQ(t.brace_depth(), 0);
    d.optional_comma();
    d.optional_comma();  // "x" is not a comma and is pushed back
    EXPECT_EQ(t.get_token().id, TOKEN_X);
}

TEST_F(DiagnosticsTest, MissingOpeningBraceNamesTheKeyword) {
    open("sphere <");
    read_to(TOKEN_SPHERE);
    EXPECT_EQ(exit_code_of([&] { d.open_brace(); }), 1);
    EXPECT_EQ(host_.log, "\nError in file " + file() + " line 1 column 8\nMissing { after sphere,  < found instead.\n");
}

TEST_F(DiagnosticsTest, MissingClosingBraceNamesTheOpenBlock) {
    open("plane { 1 ");
    read_to(TOKEN_PLANE);
    d.open_brace();
    EXPECT_EQ(exit_code_of([&] { d.close_brace(); }), 1);
    EXPECT_EQ(host_.log, "\nError in file " + file() + " line 1 column 9\nNo matching } in plane, float constant found instead.\n");
}

TEST_F(DiagnosticsTest, BraceStackHolds199BlocksAndRefusesTheNext) {
    std::string scene;
    for (int i = 0; i < 200; ++i) scene += "union {\n";
    Tokenizer& t = open(scene);
    for (int i = 0; i < 199; ++i) {
        read_to(TOKEN_UNION);
        d.open_brace();
    }
    EXPECT_EQ(t.brace_depth(), 199);
    read_to(TOKEN_UNION);
    EXPECT_EQ(exit_code_of([&] { d.open_brace(); }), 1);
    EXPECT_EQ(host_.log, "\nError in file " + file() + " line 200 column 1\nToo many nested blocks in union.\n");
}

}  // namespace
}  // namespace orv
