#include "scene/tokenizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/run_exit.h"
#include "driver/run_context.h"
#include "driver/settings.h"
#include "driver/options.h"
#include "scene/keywords.h"
#include "support/recording_host.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// A copy of one token with its strings owned here, so that earlier tokens can still be compared
// after later reads have moved the tokenizer on.
struct Seen {
    int id;
    std::string text;
    int line;
    std::string file;
};

// A run with a recording host, a tokenizer and a scratch directory for
// scene files: the tokenizer of a run, made as the driver makes it.
class TokenizerTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("orvane_tokenizer_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        previous_dir_ = fs::current_path();
        fs::current_path(dir_);
    }
    void TearDown() override {
        fs::current_path(previous_dir_);
        fs::remove_all(dir_);
    }

    void write(const std::string& name, const std::string& content) {
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before the tokenizer opens it. Binary mode keeps bytes such as "\r\n" and 0x1a
        // exactly as the test wrote them.
        std::ofstream(dir_ / name, std::ios::binary) << content;
    }

    // Opens a scene with the given content as "scene.orv".
    Tokenizer& open(const std::string& content) {
        write("scene.orv", content);
        tokenizer().open_scene_file("scene.orv");
        return tokenizer();
    }

    Tokenizer& tokenizer() { return tokenizer_; }

    // Every token up to and including "End of File".
    std::vector<Seen> read_all() {
        std::vector<Seen> seen;
        for (;;) {
            const Token& t = tokenizer_.get_token();
            // A null text or file name is stored as an empty string, since building a std::string
            // from a null pointer is undefined.
            seen.push_back({t.id, t.text ? t.text : "", t.line, t.file_name ? t.file_name : ""});
            // The end token is stored before returning, so sizes compared by the tests are one
            // more than the number of real tokens.
            if (t.id == TOKEN_END_OF_FILE) return seen;
        }
    }
    std::vector<int> ids(const std::string& content) {
        open(content);
        std::vector<int> out;
        for (const Seen& s : read_all()) out.push_back(s.id);
        return out;
    }

    // Reads to the end and returns the exit code of the run's end, or -1
    // when the scene was read without one.
    int read_expecting_end(const std::string& content) {
        // Opening is inside the try as well, because a scene can end the run there, before a token
        // is read.
        try {
            open(content);
            read_all();
        } catch (const RunEnded& e) {
            return e.code;
        }
        return -1;
    }

    testing::RecordingProgram host_;
    RunContext run_{host_, host_.settings};
    Tokenizer tokenizer_{host_.settings.scene, run_.reporter, run_.file_search(),
                         [this] { run_.check_user_stop(false); }};
    fs::path dir_;
    fs::path previous_dir_;
};

// Keyword table

TEST(KeywordTable, KeepsTheTellingIdsAndSharedNames) {
    // This counts words, not ids: 193 distinct ids plus a second word for four of them gives 197.
    EXPECT_EQ(keyword_table().size(), 197u);
    EXPECT_STREQ(token_name(55), "End of File");
    EXPECT_STREQ(token_name(63), "float constant");
    EXPECT_STREQ(token_name(74), "undeclared identifier");
    EXPECT_STREQ(token_name(156), "string");
    EXPECT_STREQ(token_name(77), "include");
    EXPECT_STREQ(token_name(35), "color_map");
    EXPECT_STREQ(token_name(36), "color");
    EXPECT_STREQ(token_name(127), "quick_color");
    EXPECT_STREQ(token_name(179), "use_color");
    EXPECT_EQ(TOKEN_END_OF_FILE, 55);
    EXPECT_EQ(TOKEN_FLOAT, 63);
    EXPECT_EQ(TOKEN_UNDECLARED_ID, 74);
    EXPECT_EQ(TOKEN_STRING, 156);
    EXPECT_EQ(TOKEN_INCLUDE, 77);
    EXPECT_EQ(FIRST_IDENTIFIER_ID, 197);
    // Four gaps inside the range and three values outside it. EXPECT_STREQ tells "" from a null
    // pointer, so an unknown id must still yield a real, empty string.
    for (int unused : {31, 32, 126, 178, -1, 197, 500}) EXPECT_STREQ(token_name(unused), "") << unused;
}

TEST(KeywordTable, UsesEveryIdBelow197ExceptFourOnce) {
    // The multiset keeps repeats so that shared ids can be counted; the set below drops them.
    std::multiset<int> ids;
    for (const KeywordEntry& e : keyword_table()) ids.insert(e.id);
    std::set<int> distinct(ids.begin(), ids.end());
    // 193 distinct ids between 0 and 196 leave exactly four of the 197 values unused. With 197
    // words in the table and four ids used twice, the other 189 ids occur once.
    EXPECT_EQ(distinct.size(), 193u);
    EXPECT_EQ(*distinct.begin(), 0);
    EXPECT_EQ(*distinct.rbegin(), 196);
    for (int shared : {TOKEN_COLOUR, TOKEN_COLOUR_MAP, TOKEN_QUICK_COLOUR, TOKEN_USE_COLOUR})
        EXPECT_EQ(ids.count(shared), 2u) << shared;
    EXPECT_EQ(TOKEN_BACKGROUND, 192);
    EXPECT_EQ(TOKEN_OPEN, 193);
    EXPECT_EQ(TOKEN_FILTER, 194);
    EXPECT_EQ(TOKEN_AGATE_TURB, 195);
    EXPECT_EQ(TOKEN_PNG, 196);
    // Apart from those five, ids rise in table order.
    int last = -1;
    for (const KeywordEntry& e : keyword_table()) {
        if (e.id >= 192) continue;
        // Greater or equal, not strictly greater, because two words that share an id may stand
        // next to each other.
        EXPECT_GE(e.id, last) << e.word;
        last = e.id;
    }
}

TEST(KeywordTable, LookupFindsFirstEntryExactlyOrIgnoringCase) {
    for (const KeywordEntry& e : keyword_table()) {
        // This holds for the whole table only if no word appears twice with different ids, and the
        // upper-case lookup below asks the same when case is ignored.
        EXPECT_EQ(find_keyword(e.word, false), e.id) << e.word;
        std::string upper(e.word);
        // std::toupper is undefined for negative values other than EOF, which a plain char can
        // hold, hence the cast to unsigned char first.
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(find_keyword(upper, true), e.id) << e.word;
    }
    // -1 means not found. The last check shows that whole words are compared: "spheres" does not
    // match on its prefix "sphere".
    EXPECT_EQ(find_keyword("Sphere", false), -1);
    EXPECT_EQ(find_keyword("colour", false), TOKEN_COLOUR);
    EXPECT_EQ(find_keyword("spheres", true), -1);
}

// Numbers

struct NumberCase {
    const char* scene;
    // Expected ids without the end token, which the test appends itself.
    std::vector<int> ids;
    double value;  // of the first float constant
    // Spelling of the first float constant as the token holds it, which can differ from the scene:
    // ".5" becomes "0.5".
    const char* text;
};

TEST_F(TokenizerTest, ReadsNumbersWithoutSigns) {
    // A sign is a token of its own, so "-3" gives a dash and the value 3. An exponent without
    // digits stays in the text but adds nothing: "2e" is 2. A value too large for a double becomes
    // HUGE_VAL. The scenes end in a blank or in punctuation because a number that touches the end
    // of the file is an error.
    const NumberCase cases[] = {
        {".5 ", {TOKEN_FLOAT}, 0.5, "0.5"},
        {"5. ", {TOKEN_FLOAT}, 5.0, "5."},
        {"1.5e+3 ", {TOKEN_FLOAT}, 1500.0, "1.5e+3"},
        {"25E-2 ", {TOKEN_FLOAT}, 0.25, "25E-2"},
        {"-3 ", {TOKEN_DASH, TOKEN_FLOAT}, 3.0, "3"},
        {"+2.5 ", {TOKEN_PLUS, TOKEN_FLOAT}, 2.5, "2.5"},
        {"2e ", {TOKEN_FLOAT}, 2.0, "2e"},
        {"7e- ", {TOKEN_FLOAT}, 7.0, "7e-"},
        {"1e999 ", {TOKEN_FLOAT}, HUGE_VAL, "1e999"},
        {"3<", {TOKEN_FLOAT, TOKEN_LEFT_ANGLE}, 3.0, "3"},
        {"1.2.3 ", {TOKEN_FLOAT, TOKEN_FLOAT}, 1.2, "1.2"},
    };
    for (const NumberCase& c : cases) {
        open(c.scene);
        std::vector<Seen> seen = read_all();
        std::vector<int> got;
        for (const Seen& s : seen) got.push_back(s.id);
        std::vector<int> want = c.ids;
        want.push_back(TOKEN_END_OF_FILE);
        EXPECT_EQ(got, want) << c.scene;
        auto number = std::find_if(seen.begin(), seen.end(), [](const Seen& s) { return s.id == TOKEN_FLOAT; });
        // Stops the test here when there is no float, before the iterator is dereferenced and
        // before the loop below searches for one.
        ASSERT_NE(number, seen.end());
        EXPECT_EQ(number->text, c.text) << c.scene;
        // The scene is read a second time because the copies in Seen do not carry the numeric
        // value.
        open(c.scene);
        const Token* t = &tokenizer().get_token();
        while (t->id != TOKEN_FLOAT) t = &tokenizer().get_token();
        EXPECT_DOUBLE_EQ(t->value, c.value) << c.scene;
    }
}

// Words, numbers, blanks and a CR LF that straddle the end of a read (the
// file is read 64 KiB at a time) give the tokens they give anywhere else.
TEST_F(TokenizerTest, TokensAcrossTheEndOfAReadAreWhole) {
    constexpr size_t READ = 64 * 1024;
    const std::string tail = "sphere 12.5e+3 \t\r\n.75 radius\n";
    for (size_t before = 1; before <= 18; ++before) {
        SCOPED_TRACE(before);
        open(std::string(READ - before, ' ') + tail);
        std::vector<Seen> seen = read_all();
        ASSERT_EQ(seen.size(), 5u);
        EXPECT_EQ(seen[0].id, TOKEN_SPHERE);
        EXPECT_EQ(seen[1].text, "12.5e+3");
        EXPECT_EQ(seen[2].text, "0.75");
        EXPECT_EQ(seen[2].line, 1);
        EXPECT_EQ(seen[3].id, TOKEN_RADIUS);
        open(std::string(READ - before, ' ') + tail);
        const Token* t = &tokenizer().get_token();
        t = &tokenizer().get_token();
        EXPECT_EQ(t->value, 12500.0);
    }
}

TEST_F(TokenizerTest, SecondNumberOfPointSeparatedDigitsStartsAtThePoint) {
    open("1.2.3 ");
    tokenizer().get_token();
    // The first number is "1.2" and ends before the second point. What is left is ".3", which gets
    // a leading zero like any number that starts with a point.
    EXPECT_STREQ(tokenizer().get_token().text, "0.3");
    EXPECT_DOUBLE_EQ(tokenizer().token().value, 0.3);
}

// Strings, words and punctuation

TEST_F(TokenizerTest, StringsKeepEverythingUpToTheQuoteAndCountNoLines) {
    open("\"two\nlines; # /* */\" x\n");
    std::vector<Seen> seen = read_all();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].id, TOKEN_STRING);
    // Between quotes the semicolon, the hash and the comment marks lose their special meaning and
    // are kept as text.
    EXPECT_EQ(seen[0].text, "two\nlines; # /* */");
    EXPECT_EQ(seen[1].id, TOKEN_X);
    EXPECT_EQ(seen[1].line, 0);  // the newline in the string is not counted
}

TEST_F(TokenizerTest, BareWordStringIsTheStringToken) {
    // The keyword "string" has the same id as a quoted string, and here the same text too, so the
    // token's id and text do not tell the two apart.
    open("string \"string\" ");
    EXPECT_EQ(tokenizer().get_token().id, TOKEN_STRING);
    EXPECT_STREQ(tokenizer().token().text, "string");
    EXPECT_EQ(tokenizer().get_token().id, TOKEN_STRING);
    EXPECT_STREQ(tokenizer().token().text, "string");
}

TEST_F(TokenizerTest, EverySingleCharacterMakesItsNamedToken) {
    // The slash comes last, followed by the blank added below, so that no pair in the list opens a
    // comment. Hash and semicolon are left out because they produce no token.
    const std::string singles = "!$%&'()*+,-:<=>?@[\\]^`{|}~/";
    open(singles + " ");
    for (char c : singles) {
        const Token& t = tokenizer().get_token();
        EXPECT_EQ(std::string(token_name(t.id)), std::string(1, c));
    }
    EXPECT_EQ(tokenizer().get_token().id, TOKEN_END_OF_FILE);
}

TEST_F(TokenizerTest, HashSemicolonAndControlBytesAreSkipped) {
    std::vector<int> plain = ids("declare w = 1 ");
    EXPECT_EQ(ids("#declare w = 1; "), plain);
    // The length is passed explicitly because the literal contains a NUL byte, at which
    // construction from a C string would stop. That NUL also separates "declare" from what
    // follows.
    EXPECT_EQ(ids(std::string("\t\r\x1a#declare\0 w;;=;1\r\n", 21)), plain);
    EXPECT_EQ(plain, (std::vector<int>{TOKEN_DECLARE, TOKEN_UNDECLARED_ID, TOKEN_EQUALS, TOKEN_FLOAT,
                                       TOKEN_END_OF_FILE}));
}

TEST_F(TokenizerTest, UngetReturnsTheSameTokenOnce) {
    open("sphere box ");
    EXPECT_EQ(tokenizer().get_token().id, TOKEN_SPHERE);
    // Puts the current token back for one repeat: the next call gives the sphere again and the one
    // after it moves on to the box.
    tokenizer().unget_token();
    EXPECT_EQ(tokenizer().get_token().id, TOKEN_SPHERE);
    EXPECT_EQ(tokenizer().get_token().id, TOKEN_BOX);
}

// Comments

TEST_F(TokenizerTest, CommentsProduceNoTokensAndCountLines) {
    open("// line comment\n/* block\n comment */ a /* outer /* inner */ still comment */ b\n/**/c/ d\n");
    std::vector<Seen> seen = read_all();
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen[0].text, "a");
    // Two newlines come before "a", one ending the line comment and one inside the block comment,
    // and both count.
    EXPECT_EQ(seen[0].line, 2);
    EXPECT_EQ(seen[1].text, "b");
    EXPECT_EQ(seen[2].text, "c");
    EXPECT_EQ(seen[2].line, 3);
    EXPECT_EQ(seen[3].id, TOKEN_SLASH);
    EXPECT_EQ(seen[4].text, "d");
}

TEST_F(TokenizerTest, StarsAndSlashesInsideCommentsNeedTheirPartner) {
    // "**/" closes; "/ *" opens nothing; "//*" opens an inner comment;
    // "*/*/" closes and leaves "*" and "/" as tokens.
    EXPECT_EQ(ids("/* a **/ x "), (std::vector<int>{TOKEN_X, TOKEN_END_OF_FILE}));
    EXPECT_EQ(ids("/* / * */ y "), (std::vector<int>{TOKEN_Y, TOKEN_END_OF_FILE}));
    EXPECT_EQ(ids("/* //* */ */ z "), (std::vector<int>{TOKEN_Z, TOKEN_END_OF_FILE}));
    EXPECT_EQ(ids("/* a */*/ z "), (std::vector<int>{TOKEN_STAR, TOKEN_SLASH, TOKEN_Z, TOKEN_END_OF_FILE}));
}

TEST_F(TokenizerTest, NestedCommentNeedsBothClosingPairs) {
    EXPECT_EQ(read_expecting_end("/* outer /* inner */ still open\n"), 1);
    EXPECT_EQ(host_.err, "Error in scene.orv line 2 column 1\nNo */ closing comment found\n\n");
}

// Errors of the scanner

struct FatalCase {
    const char* name;
    std::string scene;
    // The complete expected content of host_.err, not a part of it.
    const char* err;
};

TEST_F(TokenizerTest, FatalScannerErrorsNameFileAndLine) {
    const std::string id39(39, 'a');
    const std::string id40(40, 'a');
    const FatalCase cases[] = {
        {"identifier of 40", "\n" + id40 + " ", "Error in scene.orv line 2 column 1\nString too long\n\n"},
        {"string of 40", "\"" + id40 + "\"", "Error in scene.orv line 1 column 1\nString too long\n\n"},
        {"number of 40", std::string(40, '7') + " ", "Error in scene.orv line 1 column 1\nString too long\n\n"},
        {"point number of 40", " ." + std::string(39, '7') + " ", "Error in scene.orv line 1 column 2\nString too long\n\n"},
        {"number at end", "x\n\n12", "Error in scene.orv line 3 column 3\nUnexpected end of file\n\n"},
        {"identifier at end", "x " + id39, "Error in scene.orv line 1 column 42\nUnexpected end of file\n\n"},
        {"open string", "\n  \"abc\n", "Error in scene.orv line 2 column 3\nNo end quote for string\n\n"},
        {"include without name", "include foo ", "Error in scene.orv line 1 column 9\nExpecting a string after INCLUDE\n\n\n"},
        {"include at end", "include \n", "Error in scene.orv line 2 column 1\nExpecting a string after INCLUDE\n\n\n"},
    };
    for (const FatalCase& c : cases) {
        host_.clear_records();
        EXPECT_EQ(read_expecting_end(c.scene), 1) << c.name;
        EXPECT_EQ(host_.err, c.err) << c.name;
    }
}

TEST_F(TokenizerTest, LongestTokensOf39CharactersAreAccepted) {
    const std::string id39(39, 'q');
    // Two characters and 37 digits make 39, and the point counts towards the limit.
    const std::string number = "1." + std::string(37, '5');
    open(id39 + " \"" + id39 + "\" " + number + " ");
    std::vector<Seen> seen = read_all();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].text, id39);
    EXPECT_EQ(seen[1].text, id39);
    EXPECT_EQ(seen[2].text, number);
}

TEST_F(TokenizerTest, SingleCharacterTokenMayEndTheFile) {
    // Punctuation is complete after one character and may be the last byte of a file, whereas a
    // word or number needs a character after it to show where it ends.
    EXPECT_EQ(ids("sphere{}"), (std::vector<int>{TOKEN_SPHERE, TOKEN_LEFT_CURLY, TOKEN_RIGHT_CURLY,
                                                   TOKEN_END_OF_FILE}));
}

TEST_F(TokenizerTest, IllegalCharacterIsReportedAndSkipped) {
    open("a\n b \xe9 \x01 c ");
    std::vector<Seen> seen = read_all();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[2].text, "c");
    EXPECT_NE(host_.log.find("Error in scene.orv line 2 column 4\nIllegal character in input file, value is e9\n"),
              std::string::npos);
    EXPECT_NE(host_.log.find("Error in scene.orv line 2 column 6\nIllegal character in input file, value is 01\n"),
              std::string::npos);
}

TEST_F(TokenizerTest, MissingSceneFileEndsTheRun) {
    try {
        tokenizer().open_scene_file("no_such_scene.orv");
        FAIL() << "the run went on";
    } catch (const RunEnded& e) {
        EXPECT_EQ(e.code, 1);
    }
    EXPECT_EQ(host_.log, "Cannot open input file no_such_scene.orv: No such file or directory\n");
}

// End of file

TEST_F(TokenizerTest, EndOfFileRepeatsAfterTheEnd) {
    open("sphere\n");
    EXPECT_EQ(tokenizer().get_token().id, TOKEN_SPHERE);
    // Asking again after the end is allowed and gives the end token again instead of an error.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(tokenizer().get_token().id, TOKEN_END_OF_FILE);
        EXPECT_TRUE(tokenizer().token().at_end);
    }
    EXPECT_EQ(host_.log, "\n");  // the line of progress dots is ended once
}

TEST_F(TokenizerTest, LinesAreCountedFromZeroPerFile) {
    open("a\nb\n\n  c\r\n d");
    std::vector<Seen> seen;
    // Stops after "c" on purpose: the "d" that follows touches the end of the file and would end
    // the run with an error.
    for (int i = 0; i < 3; ++i) {
        const Token& t = tokenizer().get_token();
        seen.push_back({t.id, t.text, t.line, t.file_name});
    }
    EXPECT_EQ(seen[0].line, 0);
    EXPECT_EQ(seen[1].line, 1);
    // Three newlines come before "c", and the empty line is counted like the others.
    EXPECT_EQ(seen[2].line, 3);
    EXPECT_EQ(seen[2].file, "scene.orv");
}

// The column of a token's first byte, from 1 on its line: after blanks,
// tabs, comments and every kind of line end, after a byte-order mark, in
// an include file, and past the first read buffer of a long line.
TEST_F(TokenizerTest, ColumnsCountBytesFromTheStartOfTheLine) {
    write("part.inc", "\n   box\n");
    const struct {
        std::string text;
        int line, column;  // of the last token before the end
    } cases[] = {
        {"sphere", 0, 1},
        {"a  b", 0, 4},
        {"\tbox", 0, 2},
        {"/* c */ z", 0, 9},
        {"x // c\n  y", 1, 3},
        {"x\r\n  y", 1, 3},
        {"x\r  y", 1, 3},
        {"\xef\xbb\xbfsphere 7.5", 0, 8},
        {"\"a b\" c", 0, 7},
        {"include \"part.inc\"", 1, 4},
        {std::string(70000, ' ') + "q", 0, 70001},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 24));
        open(c.text + " ");
        int line = -1, column = -1;
        while (tokenizer().get_token().id != TOKEN_END_OF_FILE) {
            line = tokenizer().token().line;
            column = tokenizer().token().column;
        }
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(column, c.column);
    }
}

// Line ends and marks editors write

TEST_F(TokenizerTest, CarriageReturnNewlineAndBothTogetherEachEndOneLine) {
    // Tokens after line ends in blanks, after a line comment, inside a block
    // comment and before an illegal byte.
    for (const std::string end : {"\n", "\r", "\r\n"}) {
        SCOPED_TRACE(::testing::PrintToString(end));
        open("a" + end + end + "b // note" + end + "c /*" + end + "*/ d" + end + "\x01 e" + end);
        std::vector<Seen> seen = read_all();
        ASSERT_EQ(seen.size(), 6u);
        std::vector<int> lines;
        for (const Seen& s : seen) lines.push_back(s.line);
        EXPECT_EQ(lines, (std::vector<int>{0, 2, 3, 4, 5, 5}));
        EXPECT_EQ(host_.log, "Error in scene.orv line 6 column 1\nIllegal character in input file, value is 01\n\n");
        host_.clear_records();
    }
    // A newline then a carriage return are two line ends.
    open("a\n\rb\r\r\nc ");
    std::vector<Seen> seen = read_all();
    EXPECT_EQ(seen[1].line, 2);
    EXPECT_EQ(seen[2].line, 4);
}

TEST_F(TokenizerTest, CarriageReturnLinesEndLineCommentsAndNameTheLineOfAnError) {
    EXPECT_EQ(read_expecting_end("// one\r// two\r\"three\r"), 1);
    EXPECT_EQ(host_.err, "Error in scene.orv line 3 column 1\nNo end quote for string\n\n");
}

TEST_F(TokenizerTest, ByteOrderMarkStartingASceneOrIncludeFileIsSkipped) {
    const std::string mark = "\xef\xbb\xbf";
    write("part.inc", mark + "box\n");
    write("mark_only.inc", mark);
    open(mark + "sphere\ninclude \"part.inc\" include \"mark_only.inc\" torus\n");
    std::vector<Seen> seen = read_all();
    std::vector<int> got;
    for (const Seen& s : seen) got.push_back(s.id);
    EXPECT_EQ(got, (std::vector<int>{TOKEN_SPHERE, TOKEN_BOX, TOKEN_TORUS, TOKEN_END_OF_FILE}));
    EXPECT_EQ(seen[0].line, 0);
    EXPECT_EQ(seen[1].line, 0);
    EXPECT_EQ(host_.log, "\n");  // only the end of the progress line
}

TEST_F(TokenizerTest, ByteOrderMarkElsewhereOrCutShortIsIllegal) {
    const struct {
        std::string text;
        std::string log;
    } cases[] = {
        {"a\n\xef\xbb\xbf b", "Error in scene.orv line 2 column 1\nIllegal character in input file, value is ef\n"
                              "Error in scene.orv line 2 column 2\nIllegal character in input file, value is bb\n"
                              "Error in scene.orv line 2 column 3\nIllegal character in input file, value is bf\n"},
        {"\xef\xbb" "a b", "Error in scene.orv line 1 column 1\nIllegal character in input file, value is ef\n"
                           "Error in scene.orv line 1 column 2\nIllegal character in input file, value is bb\n"},
    };
    for (const auto& c : cases) {
        open(c.text + " ");
        std::vector<Seen> seen = read_all();
        ASSERT_EQ(seen.size(), 3u);
        EXPECT_EQ(seen[1].text, "b");
        EXPECT_EQ(host_.log, c.log + "\n");
        host_.clear_records();
    }
}

TEST_F(TokenizerTest, DosEndOfFileMarkEndingTheSceneIsSilent) {
    EXPECT_EQ(ids("sphere\r\n\x1a"), (std::vector<int>{TOKEN_SPHERE, TOKEN_END_OF_FILE}));
    EXPECT_EQ(host_.log, "\n");
}

// Include files

TEST_F(TokenizerTest, IncludeFileContinuesTheStatementOfTheIncludingFile) {
    write("head.inc", "sphere {\n  <0, 1, 0>,");
    open("include \"head.inc\" 2\n}\n");
    std::vector<Seen> seen = read_all();
    std::vector<int> got;
    for (const Seen& s : seen) got.push_back(s.id);
    // The include directive leaves no token of its own, and the end of head.inc is not reported
    // either: the 2 from the scene follows directly on the comma from the included file.
    EXPECT_EQ(got, (std::vector<int>{TOKEN_SPHERE, TOKEN_LEFT_CURLY, TOKEN_LEFT_ANGLE, TOKEN_FLOAT, TOKEN_COMMA,
                                     TOKEN_FLOAT, TOKEN_COMMA, TOKEN_FLOAT, TOKEN_RIGHT_ANGLE, TOKEN_COMMA,
                                     TOKEN_FLOAT, TOKEN_RIGHT_CURLY, TOKEN_END_OF_FILE}));
    EXPECT_EQ(seen[0].file, "head.inc");
    EXPECT_EQ(seen[2].line, 1);
    EXPECT_EQ(seen[10].file, "scene.orv");
    // The scene's own line count resumes where it stood at the include, unaffected by the newline
    // in head.inc.
    EXPECT_EQ(seen[10].line, 0);
    EXPECT_EQ(seen[11].line, 1);
}

TEST_F(TokenizerTest, NineNestedIncludeFilesAreRead) {
    for (int i = 1; i <= 9; ++i)
        write("f" + std::to_string(i) + ".inc",
              i < 9 ? "include \"f" + std::to_string(i + 1) + ".inc\" " : std::string("box "));
    // f1 to f8 hold nothing but the include of the next file, so the first token comes from f9,
    // nine levels down.
    open("include \"f1.inc\" sphere ");
    EXPECT_EQ(tokenizer().get_token().id, TOKEN_BOX);
    EXPECT_EQ(tokenizer().include_depth(), 9);
    EXPECT_STREQ(tokenizer().token().file_name, "f9.inc");
    // One call leaves all nine files, since none of them has anything left, and reads on in the
    // scene.
    EXPECT_EQ(tokenizer().get_token().id, TOKEN_SPHERE);
    EXPECT_EQ(tokenizer().include_depth(), 0);
}

TEST_F(TokenizerTest, TenthNestedIncludeFileIsAnError) {
    for (int i = 1; i <= 10; ++i)
        write("f" + std::to_string(i) + ".inc", "\ninclude \"f" + std::to_string(i + 1) + ".inc\" ");
    EXPECT_EQ(read_expecting_end("include \"f1.inc\" "), 1);
    EXPECT_EQ(host_.err, "Error in f9.inc line 2 column 9\nToo many nested include files\n\n\n");
}

TEST_F(TokenizerTest, MissingIncludeFileEndsTheRun) {
    EXPECT_EQ(read_expecting_end("sphere\ninclude \"absent.inc\" "), 1);
    EXPECT_NE(host_.log.find("Cannot open include file absent.inc: No such file or directory\n"), std::string::npos);
}

TEST_F(TokenizerTest, IncludeFileThatCannotBeOpenedNamesTheLineThatIncludesIt) {
    write("outer.inc", "box\n\n include \"/dev/zero\"\n");
    const struct {
        std::string scene;
        std::string log;
    } cases[] = {
        {"sphere\n\ninclude \"absent.inc\" ", "\nError in file scene.orv line 3 column 9\nCannot open include file absent.inc: No such file or directory\n"},
        {"sphere\rinclude \"/dev/zero\" ", "\nError in file scene.orv line 2 column 9\nCannot open include file /dev/zero: Is a device, not a file\n"},
        {"sphere\ninclude \"outer.inc\" ", "\nError in file outer.inc line 3 column 10\nCannot open include file /dev/zero: Is a device, not a file\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read_expecting_end(c.scene), 1) << c.scene;
        EXPECT_EQ(host_.log, c.log);
        host_.clear_records();
    }
}

TEST_F(TokenizerTest, IncludeFileIsFoundAlongTheLibraryPath) {
    fs::create_directories(dir_ / "lib");
    write("lib/shapes.inc", "torus ");
    run_.options.library_paths = {"missing", (dir_ / "lib").string()};
    EXPECT_EQ(ids("include \"shapes.inc\" "), (std::vector<int>{TOKEN_TORUS, TOKEN_END_OF_FILE}));
}

// Identifiers and the case modes

TEST_F(TokenizerTest, IdentifiersAreInternedInOrderOfFirstAppearance) {
    open("alpha_ beta alpha_ _x9 ");
    std::vector<int> index;
    for (int i = 0; i < 4; ++i) {
        const Token& t = tokenizer().get_token();
        EXPECT_EQ(t.id, TOKEN_UNDECLARED_ID);
        index.push_back(t.symbol_index);
    }
    // Indices start at 1, and a repeated name gets the index of its first appearance.
    EXPECT_EQ(index, (std::vector<int>{1, 2, 1, 3}));
    EXPECT_EQ(tokenizer().name_count(), 3);
    EXPECT_STREQ(tokenizer().symbol_name(3), "_x9");
}

struct CaseModeCase {
    // Word that switches the mode when it is met in a scene. It yields no token itself.
    const char* mode_word;
    // Value that settings().Case_Sensitive must hold once the word has been read.
    int mode;
    bool capital_keyword_is_keyword;
    bool capitalised_name_is_same_name;
};

TEST_F(TokenizerTest, CaseModesDecideHowWordsAreCompared) {
    const CaseModeCase cases[] = {
        {"case_sensitive_yes", 0, false, false},
        {"CASE_SENSITIVE_NO", 1, true, true},
        {"Case_Sensitive_Opt", 2, true, false},
    };
    for (const CaseModeCase& c : cases) {
        host_.settings.scene.case_sensitivity = c.mode == 0 ? CaseSensitivity::no : CaseSensitivity::yes;  // start from another mode
        open(std::string(c.mode_word) + " SPHERE name Name ");
        const Token& first = tokenizer().get_token();
        EXPECT_EQ(static_cast<int>(host_.settings.scene.case_sensitivity), c.mode) << c.mode_word;
        EXPECT_EQ(first.id == TOKEN_SPHERE, c.capital_keyword_is_keyword) << c.mode_word;
        int name = tokenizer().get_token().symbol_index;
        int capitalised = tokenizer().get_token().symbol_index;
        EXPECT_EQ(name == capitalised, c.capitalised_name_is_same_name) << c.mode_word;
    }
}

TEST_F(TokenizerTest, CaseModeChangesTakeEffectMidFileAndPersist) {
    host_.settings.scene.case_sensitivity = CaseSensitivity::yes;
    open("Foo foo case_sensitive_no FOO ");
    EXPECT_EQ(tokenizer().get_token().symbol_index, 1);
    EXPECT_EQ(tokenizer().get_token().symbol_index, 2);
    // "FOO" matches the first name spelled so in any case.
    EXPECT_EQ(tokenizer().get_token().symbol_index, 1);
    EXPECT_EQ(host_.settings.scene.case_sensitivity, CaseSensitivity::no);
    EXPECT_EQ(tokenizer().get_token().id, TOKEN_END_OF_FILE);
}

TEST_F(TokenizerTest, TooManySymbolsEndsTheRun) {
    host_.settings.scene.max_symbols = 3;
    open("a b a b c ");
    for (int i = 0; i < 4; ++i) tokenizer().get_token();
    EXPECT_THROW(tokenizer().get_token(), RunEnded);
    EXPECT_NE(host_.log.find("\nToo many symbols. Use +ms### option to raise Max_Symbols\n"), std::string::npos);
}

TEST_F(TokenizerTest, TooManySymbolsNamesTheFileAndLineOfTheNameTooMany) {
    host_.settings.scene.max_symbols = 3;
    write("names.inc", "b\r\n\r\nc ");
    EXPECT_EQ(read_expecting_end("a\ninclude \"names.inc\" "), 1);
    EXPECT_EQ(host_.log, "\nError in file names.inc line 3 column 1\n\nToo many symbols. Use +ms### option to raise Max_Symbols\n");
}

TEST_F(TokenizerTest, NegativeMaxSymbolsIsATableThatCannotBeAllocated) {
    run_.tokenizer = std::make_unique<Tokenizer>(host_.settings.scene, run_.reporter);
    host_.settings.scene.max_symbols = -1;
    write("scene.orv", "a ");
    try {
        run_.tokenizer->open_scene_file("scene.orv");
        FAIL();
    } catch (const RunFailure& failure) {
        run_.show_failure(failure);  // as the run shows it
    }
    EXPECT_EQ(host_.log, "\nError in file scene.orv line 1\nOut of memory.  Cannot allocate symbol table.\n");
}

// Classification by the declared-value table

class FakeDeclarations : public DeclaredValues {
public:
    // Number of names that count as declared. The test raises it between reads to declare names
    // while the scene is in progress.
    int count = 0;
    double value = 4.5;
    int declared_count() const override { return count; }
    int token_for(int index, void*& data) const override {
        // The interface hands out an untyped, writable pointer, hence the cast. The test compares
        // the address and does not write through it.
        data = const_cast<double*>(&value);
        return index == 1 ? TOKEN_FLOAT_ID : TOKEN_OBJECT_ID;
    }
};

TEST_F(TokenizerTest, DeclaredTableClassifiesIdentifiers) {
    FakeDeclarations table;
    // The tokenizer gets the address of the table, so later changes to count affect the tokens
    // read after them.
    tokenizer().set_declared_values(&table);
    open("width ball width ball ");
    EXPECT_EQ(tokenizer().get_token().id, TOKEN_UNDECLARED_ID);
    EXPECT_STREQ(tokenizer().token().text, "width");
    // With a count of 0 no index is covered, so the name stays undeclared and carries no data.
    EXPECT_EQ(tokenizer().token().symbol_data, nullptr);
    table.count = 1;
    EXPECT_EQ(tokenizer().get_token().id, TOKEN_UNDECLARED_ID);  // index 2 is above the count
    EXPECT_EQ(tokenizer().token().symbol_index, 2);
    table.count = 2;
    const Token& width = tokenizer().get_token();
    EXPECT_EQ(width.id, TOKEN_FLOAT_ID);
    EXPECT_EQ(width.symbol_index, 1);
    EXPECT_EQ(width.symbol_data, &table.value);
    EXPECT_EQ(tokenizer().get_token().id, TOKEN_OBJECT_ID);
}

// Progress

TEST_F(TokenizerTest, ProgressDotEvery1001TokensAndLineBreakAfter69Dots) {
    std::string scene;
    for (int i = 0; i < 1001 * 69; ++i) scene += "x ";
    open(scene);
    // Stops one token short. 1001 * 69 - 1 tokens give 68 dots, and the next token brings both the
    // 69th dot and the line break.
    for (int i = 0; i < 1001 * 69 - 1; ++i) tokenizer().get_token();
    EXPECT_EQ(host_.err, std::string(68, '.'));
    // Dots go to the error stream and the line break to the log, which is why the two are checked
    // separately.
    EXPECT_TRUE(host_.log.empty());
    tokenizer().get_token();
    EXPECT_EQ(host_.err, std::string(69, '.'));
    EXPECT_EQ(host_.log, "\n");
}

TEST_F(TokenizerTest, LaterProgressLinesBreakAfter79Dots) {
    std::string scene;
    for (int i = 0; i < 1001 * (69 + 79); ++i) scene += "x ";
    open(scene);
    // The first progress line holds 69 dots and the second 79, so the second break comes with dot
    // 148, at token 148148.
    for (int i = 0; i < 1001 * (69 + 79) - 1; ++i) tokenizer().get_token();
    EXPECT_EQ(host_.err, std::string(69 + 78, '.'));
    EXPECT_EQ(host_.log, "\n");
    tokenizer().get_token();
    EXPECT_EQ(host_.err, std::string(69 + 79, '.'));
    EXPECT_EQ(host_.log, "\n\n");
}

TEST_F(TokenizerTest, UserStopIsPolledWhileReading) {
    run_.options.option_flags |= OptionFlag::key_stop;
    host_.press_key('q');
    std::string scene;
    for (int i = 0; i < 1001; ++i) scene += "x ";
    open(scene);
    for (int i = 0; i < 1000; ++i) tokenizer().get_token();
    try {
        tokenizer().get_token();
        FAIL() << "no stop";
    } catch (const RunEnded& e) {
        EXPECT_EQ(e.code, EXIT_USER_STOP);
    }
}

// Bytes that make no token (NUL bytes, blanks, a long comment) are read
// with the stop polled every megabyte: an interrupt ends the run before the
// first token after them.
TEST_F(TokenizerTest, UserStopIsPolledWhileBytesAreSkipped) {
    // Three megabytes of filler leave room for several polls before the sphere, although one is
    // enough for the test.
    const std::string fillers[] = {std::string(3 << 20, '\0'), std::string(3 << 20, ' '),
                                   "/*" + std::string(3 << 20, 'x') + "*/"};
    for (const std::string& filler : fillers) {
        host_.clear_records();
        host_.request_interrupt(0);
        // Outside the try, so the pending interrupt must not end the run during opening but in
        // get_token(), while the filler is skipped.
        open(filler + "sphere ");
        try {
            tokenizer().get_token();
            FAIL() << "no stop";
        } catch (const RunEnded& e) {
            EXPECT_EQ(e.code, EXIT_USER_STOP);
        }
        EXPECT_GE(host_.interrupt_polls, 1);
    }
}

TEST_F(TokenizerTest, SceneOrIncludeThatIsNotARegularFileIsNotOpened) {
    fs::create_directories(dir_ / "folder");
    EXPECT_THROW(tokenizer().open_scene_file("folder"), RunEnded);
    EXPECT_EQ(host_.log, "Cannot open input file folder: Is a directory\n");
    host_.clear_records();
    EXPECT_EQ(read_expecting_end("sphere\ninclude \"folder\" "), 1);
    EXPECT_NE(host_.log.find("Cannot open include file folder: Is a directory\n"), std::string::npos);
}

TEST_F(TokenizerTest, ErrorBeforeTheFirstTokenNamesTheScene) {
    open("");
    // The name is set by opening alone, so a message issued before the first token can already say
    // which file it concerns.
    EXPECT_STREQ(tokenizer().token().file_name, "scene.orv");
    // An empty scene is valid and gives the end token at once, unlike a file that stops in the
    // middle of a word.
    EXPECT_EQ(tokenizer().get_token().id, TOKEN_END_OF_FILE);
    EXPECT_STREQ(tokenizer().token().file_name, "scene.orv");
}

}  // namespace
}  // namespace orv
