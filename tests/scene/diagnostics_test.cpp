#include "scene/diagnostics.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/run_exit.h"
#include "driver/messages.h"
#include "driver/run_context.h"
#include "driver/settings.h"
#include "scene/keywords.h"
#include "scene/parser.h"
#include "scene/tokenizer.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

// A run whose tokenizer reads a scene written to a scratch file.
class DiagnosticsTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = settings();
        run_.run().tokenizer = std::make_unique<Tokenizer>();
    }

    Tokenizer& open(const std::string& content) {
        testing::write_text(path_, content);
        Tokenizer& t = *run_.run().tokenizer;
        t.open_scene_file(path_);
        host_.clear_records();
        return t;
    }
    // Reads tokens up to and including the first with this id.
    void read_to(int id) {
        Tokenizer& t = *run_.run().tokenizer;
        while (t.get_token().id != id && t.token().id != TOKEN_END_OF_FILE) {
        }
    }
    const std::string& file() const { return path_; }

    template <typename F>
    int exit_code_of(F f) {
        try {
            f();
        } catch (const RunEnded& e) {
            return e.code;
        }
        return -1;
    }

    testing::RecordingProgram host_;
    RunScope run_;
    PersistentSettings saved_;
    testing::TempDir dir_;
    std::string path_ = dir_.file("scene.orv");
};

TEST_F(DiagnosticsTest, ErrorHeaderNamesTheTokensFileAndOneBasedLine) {
    open("\n\nsphere\n");
    read_to(TOKEN_SPHERE);
    error_header();
    EXPECT_EQ(host_.log, "\nError in file " + file() + " line 3\n");
}

TEST_F(DiagnosticsTest, ExpectedTokenNamesWhatWasFound) {
    open("sphere box ");
    read_to(TOKEN_BOX);
    EXPECT_EQ(exit_code_of([] { expected_token(TOKEN_COLOUR); }), 1);
    EXPECT_EQ(host_.log, "\nError in file " + file() + " line 1\ncolor expected but box found instead.\n");
}

TEST_F(DiagnosticsTest, ExpectedTextQuotesAnUndeclaredIdentifier) {
    open("\nmy_shape ");
    read_to(TOKEN_UNDECLARED_ID);
    EXPECT_EQ(exit_code_of([] { expected_text("object or directive"); }), 1);
    EXPECT_EQ(host_.log, "\nError in file " + file() +
                             " line 2\nobject or directive expected but undeclared identifier 'my_shape' found "
                             "instead.\n");
}

TEST_F(DiagnosticsTest, ParseErrorWritesTheTextToStandardError) {
    open("camera ");
    read_to(TOKEN_CAMERA);
    EXPECT_EQ(exit_code_of([] { parse_error("No objects in scene"); }), 1);
    EXPECT_EQ(host_.log, "\nError in file " + file() + " line 1\n");
    EXPECT_EQ(host_.err, "No objects in scene");
}

TEST(DiagnosticsWithoutTokenizer, ReportEmptyFileAndLineOne) {
    testing::RecordingProgram host;
    RunScope run;
    EXPECT_EQ(current_tokenizer(), nullptr);
    try {
        parse_error("Illegal +Q switch setting");
        FAIL();
    } catch (const RunEnded& e) {
        EXPECT_EQ(e.code, 1);
    }
    EXPECT_EQ(host.log, "\nError in file  line 1\n");
    EXPECT_EQ(host.err, "Illegal +Q switch setting");
    host.clear_records();
    EXPECT_THROW(tokenizer_error("No end quote for string"), RunEnded);
    EXPECT_EQ(host.err, "Error in  line 1\nNo end quote for string\n\n");
    host.clear_records();
    EXPECT_THROW(open_brace(), RunEnded);
    EXPECT_EQ(host.log, "\nError in file  line 1\nMissing { after End of File,  End of File found instead.\n");
}

TEST_F(DiagnosticsTest, OutOfMemoryNamesTheThing) {
    open("box ");
    read_to(TOKEN_BOX);
    EXPECT_EQ(exit_code_of([] { out_of_memory("vector"); }), 1);
    EXPECT_EQ(host_.log, "\nError in file " + file() + " line 1\nOut of memory.  Cannot allocate vector.\n");
}

TEST_F(DiagnosticsTest, WarningsAreGatedByLanguageVersion) {
    open("\nagate_turb ");
    read_to(TOKEN_AGATE_TURB);
    settings().Language_Version = 1.0;
    warning("old keyword\n", 1.5);
    statement_warning(TOKEN_AGATE_TURB, TOKEN_PIGMENT);
    EXPECT_EQ(host_.out, "");
    EXPECT_EQ(host_.log, "");
    settings().Language_Version = 1.5;
    warning("old keyword\n", 1.5);
    statement_warning(TOKEN_AGATE_TURB, TOKEN_PIGMENT);
    EXPECT_EQ(host_.out, "\nWarning in file " + file() + " line 2\nold keyword\n");
    EXPECT_EQ(host_.log, "\nWarning in file " + file() +
                             " line 2\nFound agate_turb that should be in pigment statement");
}

// A warning's text keeps its words; a line it leaves open is ended on its
// own channel before the next text that does not start a line itself.
TEST_F(DiagnosticsTest, AWarningsOpenLineIsEndedBeforeTheNextText) {
    open("\nagate_turb ");
    read_to(TOKEN_AGATE_TURB);
    statement_warning(TOKEN_AGATE_TURB, TOKEN_PIGMENT);
    print_stderr("Error in %s line %d\n", "x.orv", 3);
    EXPECT_EQ(host_.log, "\nWarning in file " + file() +
                             " line 2\nFound agate_turb that should be in pigment statement\n");
    EXPECT_EQ(host_.err, "Error in x.orv line 3\n");

    host_.clear_records();
    warning("No pigment type given", 1.5);
    warning("Previous color overwritten.", 1.5);  // starts with its own line end
    show_message("Parsing...");
    EXPECT_EQ(host_.out, "\nWarning in file " + file() + " line 2\nNo pigment type given" + "\nWarning in file " +
                             file() + " line 2\nPrevious color overwritten.\n");
    EXPECT_EQ(host_.log, "Parsing...");

    host_.clear_records();
    warning("Illegal Value: Scale X by 0.0. Changed to 1.0\n", 0.0);  // ends its own line
    show_message("Parsing...");
    EXPECT_EQ(host_.out, "\nWarning in file " + file() + " line 2\nIllegal Value: Scale X by 0.0. Changed to 1.0\n");
}

TEST_F(DiagnosticsTest, TokenizerErrorReportsTheFileBeingRead) {
    open("a\n\nb ");
    read_to(TOKEN_UNDECLARED_ID);
    read_to(TOKEN_UNDECLARED_ID);
    EXPECT_EQ(exit_code_of([] { tokenizer_error("Error in decimal number"); }), 1);
    EXPECT_EQ(host_.err, "Error in " + file() + " line 3\nError in decimal number\n\n");
}

// Braces

TEST_F(DiagnosticsTest, BracesPairWithTheirKeyword) {
    Tokenizer& t = open("sphere { box { } } , x ");
    read_to(TOKEN_SPHERE);
    open_brace();
    read_to(TOKEN_BOX);
    open_brace();
    EXPECT_EQ(t.brace_depth(), 2);
    EXPECT_EQ(t.brace_top_id(), TOKEN_BOX);
    close_brace();
    close_brace();
    EXPECT_EQ(t.brace_depth(), 0);
    optional_comma();
    optional_comma();  // "x" is not a comma and is pushed back
    EXPECT_EQ(t.get_token().id, TOKEN_X);
}

TEST_F(DiagnosticsTest, MissingOpeningBraceNamesTheKeyword) {
    open("sphere <");
    read_to(TOKEN_SPHERE);
    EXPECT_EQ(exit_code_of([] { open_brace(); }), 1);
    EXPECT_EQ(host_.log, "\nError in file " + file() + " line 1\nMissing { after sphere,  < found instead.\n");
}

TEST_F(DiagnosticsTest, MissingClosingBraceNamesTheOpenBlock) {
    open("plane { 1 ");
    read_to(TOKEN_PLANE);
    open_brace();
    EXPECT_EQ(exit_code_of([] { close_brace(); }), 1);
    EXPECT_EQ(host_.log, "\nError in file " + file() + " line 1\nNo matching } in plane, float constant found instead.\n");
}

TEST_F(DiagnosticsTest, BraceStackHolds199BlocksAndRefusesTheNext) {
    std::string scene;
    for (int i = 0; i < 200; ++i) scene += "union {\n";
    Tokenizer& t = open(scene);
    for (int i = 0; i < 199; ++i) {
        read_to(TOKEN_UNION);
        open_brace();
    }
    EXPECT_EQ(t.brace_depth(), 199);
    read_to(TOKEN_UNION);
    EXPECT_EQ(exit_code_of([] { open_brace(); }), 1);
    EXPECT_EQ(host_.log, "\nError in file " + file() + " line 200\nToo many nested blocks in union.\n");
}

TEST_F(DiagnosticsTest, ParseSessionTokenizerComesFirst) {
    Tokenizer own;
    {
        ParseSession session(own, nullptr);
        EXPECT_EQ(current_tokenizer(), &own);
    }
    EXPECT_EQ(current_tokenizer(), run_.run().tokenizer.get());
}

}  // namespace
}  // namespace orv
