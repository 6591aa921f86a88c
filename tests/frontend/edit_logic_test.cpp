#include "frontend/edit_logic.h"

#include <gtest/gtest.h>

#include <functional>

namespace orv {
namespace {

// A text and its undo history, changed the way the editor's buffer
// reports changes.
struct Edited {
    std::string text;
    UndoStack undo;
    void change(size_t pos, size_t remove, std::string insert) {
        TextEdit e{pos, text.substr(pos, remove), insert};
        text.replace(pos, remove, insert);
        undo.record(std::move(e));
    }
    void type(size_t pos, std::string_view chars) {
        for (char c : chars) change(pos++, 0, std::string(1, c));
    }
    bool undo_once() {
        auto step = undo.undo();
        if (step) text = apply_undo(text, *step);
        return step.has_value();
    }
    bool redo_once() {
        auto step = undo.redo();
        if (step) text = apply_redo(text, *step);
        return step.has_value();
    }
};

TEST(UndoStack, UndoesAndRedoesToAnyDepth) {
    Edited e;
    std::vector<std::string> versions{""};
    for (int i = 0; i < 50; ++i) {
        e.change(e.text.size(), 0, "line " + std::to_string(i) + "\n");
        versions.push_back(e.text);
    }
    for (int i = 49; i >= 0; --i) {
        ASSERT_TRUE(e.undo_once());
        EXPECT_EQ(e.text, versions[static_cast<size_t>(i)]);
    }
    EXPECT_FALSE(e.undo_once());
    for (int i = 1; i <= 50; ++i) {
        ASSERT_TRUE(e.redo_once());
        EXPECT_EQ(e.text, versions[static_cast<size_t>(i)]);
    }
    EXPECT_FALSE(e.redo_once());
}

TEST(UndoStack, ThreeEditsUndoneAndTwoRedone) {
    Edited e;
    e.text = "sphere { <0, 0, 3>, 1 }\n";
    e.type(0, "// a ");  // typed: one step
    e.undo.break_run();
    e.change(e.text.size(), 0, "plane { y, 0 }\n");  // pasted
    e.change(0, 2, "");  // a selection cut
    const std::string after_three = e.text;
    ASSERT_EQ(after_three, " a sphere { <0, 0, 3>, 1 }\nplane { y, 0 }\n");
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(e.undo_once());
    EXPECT_EQ(e.text, "sphere { <0, 0, 3>, 1 }\n");
    ASSERT_TRUE(e.redo_once());
    ASSERT_TRUE(e.redo_once());
    EXPECT_EQ(e.text, "// a sphere { <0, 0, 3>, 1 }\nplane { y, 0 }\n");
    // A new change drops the step that could still be redone.
    e.type(0, "x");
    EXPECT_FALSE(e.undo.can_redo());
}

TEST(UndoStack, TypingIsOneStepPerRunAndANewLineEndsTheRun) {
    struct Case {
        const char* what;
        std::function<void(Edited&)> edit;
        std::vector<std::string> after_each_undo;
    };
    const std::vector<Case> cases = {
        {"a typed word", [](Edited& e) { e.type(0, "box"); }, {""}},
        {"two lines", [](Edited& e) { e.type(0, "ab\ncd"); }, {"ab\n", "ab", ""}},
        {"backspaces", [](Edited& e) { e.type(0, "abcd"); e.undo.break_run();
             for (size_t at = 4; at > 1; --at) e.change(at - 1, 1, ""); }, {"abcd", ""}},
        {"deletes", [](Edited& e) { e.type(0, "abcd"); e.undo.break_run();
             for (int i = 0; i < 3; ++i) e.change(0, 1, ""); }, {"abcd", ""}},
        {"a moved cursor", [](Edited& e) { e.type(0, "ab"); e.undo.break_run(); e.type(0, "c"); }, {"ab", ""}},
        {"typing elsewhere", [](Edited& e) { e.type(0, "ab"); e.type(0, "c"); }, {"ab", ""}},
    };
    for (const Case& c : cases) {
        Edited e;
        c.edit(e);
        for (const std::string& want : c.after_each_undo) {
            ASSERT_TRUE(e.undo_once()) << c.what;
            EXPECT_EQ(e.text, want) << c.what;
        }
        EXPECT_FALSE(e.undo.can_undo()) << c.what;
    }
}

TEST(UndoStack, ACompoundIsOneStep) {
    Edited e;
    e.text = "a a a";
    e.undo.begin_compound();
    for (size_t at : {4u, 2u, 0u}) e.change(at, 1, "bb");
    e.undo.end_compound();
    EXPECT_EQ(e.text, "bb bb bb");
    ASSERT_TRUE(e.undo_once());
    EXPECT_EQ(e.text, "a a a");
    EXPECT_FALSE(e.undo.can_undo());
    ASSERT_TRUE(e.redo_once());
    EXPECT_EQ(e.text, "bb bb bb");
    // An empty compound leaves no step behind.
    e.undo.begin_compound();
    e.undo.end_compound();
    ASSERT_TRUE(e.undo_once());
    EXPECT_EQ(e.text, "a a a");
}

TEST(FindText, ForwardAndBackwardWithWrapAndCase) {
    const std::string text = "Sphere sphere SPHERE box";
    struct Case {
        size_t from;
        bool forward, match_case;
        std::optional<size_t> want;
    };
    const Case cases[] = {
        {0, true, false, 0},   {1, true, false, 7},   {8, true, false, 14},
        {15, true, false, 0},  // wraps to the start
        {15, true, true, 7},   // only the lower-case one matches, found after wrapping
        {14, false, false, 7}, {7, false, false, 0},
        {0, false, false, 14},  // wraps to the end
        {0, false, true, 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(find_text(text, "sphere", c.from, c.forward, c.match_case), c.want)
            << "from " << c.from << (c.forward ? " forward" : " backward") << (c.match_case ? " matching case" : "");
    EXPECT_EQ(find_text(text, "", 0, true, false), std::nullopt);
    EXPECT_EQ(find_text(text, "cone", 0, true, false), std::nullopt);
    EXPECT_EQ(find_text("ab", "abc", 0, true, false), std::nullopt);
}

TEST(FindText, ReplaceAllReplacesEveryMatchOnce) {
    size_t count = 0;
    EXPECT_EQ(replace_all("red Red reddish", "red", "green", false, &count), "green green greendish");
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(replace_all("red Red reddish", "red", "green", true, &count), "green Red greendish");
    EXPECT_EQ(count, 2u);
    // The replacement holding the needle is not replaced again.
    EXPECT_EQ(replace_all("aa", "a", "aa", true, &count), "aaaa");
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(find_all("aaaa", "aa", true), (std::vector<size_t>{0, 2}));
}

TEST(Braces, ThePartnerOfTheBraceBesideTheCursor) {
    const std::string text = "union { sphere { <0, 0, 0>, 1 } }";
    struct Case {
        size_t cursor;
        std::optional<size_t> brace, match;
    };
    const Case cases[] = {
        {7, 6, 32},   // after the outer "{"
        {6, 6, 32},   // before it
        {33, 32, 6},  // after the last "}"
        {17, 17, 25}, // before "<"
        {26, 25, 17}, // after ">"
        {3, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<BracePair> got = brace_at_cursor(text, c.cursor);
        ASSERT_EQ(got.has_value(), c.brace.has_value()) << "cursor " << c.cursor;
        if (!got) continue;
        EXPECT_EQ(got->brace, *c.brace) << "cursor " << c.cursor;
        EXPECT_EQ(got->match, c.match) << "cursor " << c.cursor;
    }
    // A brace without a partner, and braces inside a comment not counted.
    EXPECT_EQ(brace_at_cursor("box { ", 5)->match, std::nullopt);
    const std::string commented = "a { // }\n}";
    const std::string styles = "AAAACCCCAA";
    EXPECT_EQ(brace_at_cursor(commented, 3, styles, "C")->match, 9u);
    EXPECT_EQ(brace_at_cursor(commented, 8, styles, "C"), std::nullopt);
}

TEST(Indent, ReturnKeepsTheIndentAndDeepensAfterABrace) {
    EXPECT_EQ(new_line_indent(""), "");
    EXPECT_EQ(new_line_indent("sphere {"), "  ");
    EXPECT_EQ(new_line_indent("  sphere {  "), "    ");
    EXPECT_EQ(new_line_indent("    <0, 0, 3>, 1"), "    ");
    EXPECT_EQ(new_line_indent("\tpigment { red 1 }"), "\t");
    EXPECT_EQ(closing_brace_outdent("    "), 2u);
    EXPECT_EQ(closing_brace_outdent(" "), 1u);
    EXPECT_EQ(closing_brace_outdent("  x"), 0u);
    EXPECT_EQ(closing_brace_outdent(""), 0u);
}

TEST(ErrorMark, FollowsItsLineAndGoesWhenTheLineIsEdited) {
    struct Case {
        int first_line, removed, inserted, want;
    };
    const Case cases[] = {
        {5, 0, 0, 0},  // typed on the marked line
        {2, 0, 1, 6},  // a new line above
        {2, 1, 0, 4},  // a line joined above
        {3, 2, 0, 0},  // a deletion that takes the marked line with it
        {7, 0, 3, 5},  // below: no change
    };
    for (const Case& c : cases)
        EXPECT_EQ(error_line_after_edit(5, c.first_line, c.removed, c.inserted), c.want)
            << "edit on line " << c.first_line;
    EXPECT_EQ(error_line_after_edit(0, 1, 0, 1), 0);
}

TEST(TextPosition, LineAndColumnStayInsideTheLine) {
    const std::string text = "ab\ncdef\n\nxyz";
    EXPECT_EQ(text_position(text, 1, 0), 0u);
    EXPECT_EQ(text_position(text, 2, 0), 3u);
    EXPECT_EQ(text_position(text, 2, 3), 5u);
    EXPECT_EQ(text_position(text, 2, 99), 7u);  // the line's end
    EXPECT_EQ(text_position(text, 3, 2), 8u);   // an empty line
    EXPECT_EQ(text_position(text, 4, 1), 9u);
    EXPECT_EQ(text_position(text, 40, 0), 9u);  // past the end: the last line
}

}  // namespace
}  // namespace orv
